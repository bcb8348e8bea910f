/*
 * Boxes the value through the common creation path, null on failure.
 */
#include "llk/containers/cPointer.h"

namespace llk {

cPointer* cPointer::Create(uint64_t value) { return CreateAutoreleased<cPointer>(value); }

}  // namespace llk
