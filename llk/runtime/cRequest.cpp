/*
 * Hands out requests through CreateAutoreleased, their fields at the declared defaults.
 */
#include "llk/runtime/cRequest.h"

namespace llk {

cRequest* cRequest::Create() { return CreateAutoreleased<cRequest>(); }

}  // namespace llk
