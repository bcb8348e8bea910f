// A message between threads: a dictionary of named values with a tag and an
// argument.
#pragma once
#include <cstdint>

#include "llk/containers/cDictionary.h"

namespace llk {

class cMessage : public cDictionary {
 public:
  static constexpr uint32_t kKind = 0x10;

  static cMessage* Create(uint32_t spareNodes, float balanceFactor);

  Status Init() override;  // no spare nodes, factor 0
  Status Init(uint32_t spareNodes, float balanceFactor);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cMessage"; }

  void SetTag(uint32_t tag) { tag_ = tag; }
  uint32_t Tag() const { return tag_; }
  void SetArgument(uint32_t argument) { argument_ = argument; }
  uint32_t Argument() const { return argument_; }
  // Tag and argument 0, every value removed (nodes kept for reuse).
  void Reset();

 private:
  uint32_t tag_ = 0;
  uint32_t argument_ = 0;
};

}  // namespace llk
