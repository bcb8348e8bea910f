/*
 * Turns a status code into a short English text through a single switch. The results are string
 * literals, so they stay valid for the whole run and must not be freed.
 */
#include "gik/StatusText.h"

namespace gik {

const char* StatusText(Status status) {
  switch (status) {
    case 0: return "success";
    case 1: return "general failure";
    case 2: return "out of memory or formula not parsed";
    case 3: return "no system resources";
    case 4: return "document could not be rewritten";
    case 5: return "operand missing";
    case 6: return "timed out";
    case 7: return "no value";
    case 8: return "not supported";
    case 9: return "no room";
    case 10: return "nothing to take";
    case 11: return "closed or denied";
    case 12: return "no mapping";
    case 15: return "value refused";
    case 16: return "aborted";
    case 18: return "name could not be formed";
    case 21: return "address out of range";
    case 101: return "malformed description";
    case 102: return "unknown node";
    case 103: return "function without arguments";
    case 104: return "bad literal";
    case 105: return "no range or increment";
    case 106: return "access denied";
    // Catches the gaps in the numbering too, such as 13, 14 and 17. A newly added code also ends
    // here until it gets a case.
    default: return "unknown error";
  }
}

}  // namespace gik
