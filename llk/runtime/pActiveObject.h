// The base of objects that run only when the active scheduler activates them.
//
// The scheduler calls OnActivation once for every unit of work posted to the
// object, one unit at a time and never on two threads at once. What the three
// words mean is the object's own business.
#pragma once
#include <cstdint>

#include "llk/core/pObject.h"

namespace llk {

class pActiveObject : public pObject {
 public:
  Status Init() override { return kNotSupported; }
  // words points at three words; object came with them (may be null, borrowed).
  virtual Status OnActivation(const uint64_t* words, pObject* object) = 0;
};

}  // namespace llk
