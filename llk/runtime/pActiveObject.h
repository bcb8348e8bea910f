// The base of objects that run only when the active scheduler activates them.
//
// The scheduler calls OnActivation once for every unit of work posted to the
// object, one unit at a time and never on two threads at once. What the three
// words mean is the object's own business.
#pragma once
#include <atomic>
#include <cstdint>

#include "llk/core/pObject.h"

namespace llk {

class pActiveObject : public pObject {
 public:
  Status Init() override { return kNotSupported; }
  // words points at three words; object came with them (may be null, borrowed).
  virtual Status OnActivation(const uint64_t* words, pObject* object) = 0;

  // The scheduler's word about the object (open, scheduled, claimed by a
  // caller), kept here so that a claim needs no lookup and no lock. Only the
  // scheduler the object is registered on touches it; an object is
  // registered on one scheduler at a time.
  struct cScheduling {
    std::atomic<uint32_t> bits{0};
    std::atomic<const void*> claimant{nullptr};
  };
  cScheduling scheduling;
};

}  // namespace llk
