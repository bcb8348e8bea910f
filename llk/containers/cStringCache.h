// One shared cString per distinct text. Interned strings stay in the cache
// until it is destroyed; callers must not change them. No locking: callers
// that share a cache between threads lock around it.
#pragma once
#include <cstdint>

#include "llk/containers/cObjectMap.h"

namespace llk {

class cString;

class cStringCache : public pObject {
 public:
  static constexpr uint32_t kKind = 0x23;

  static cStringCache* Create();

  cStringCache() = default;
  ~cStringCache() override;
  Status Init() override;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cStringCache"; }

  // The cache's string equal to the text (borrowed), made from a copy of the
  // text on first use. Null for a null text or when memory runs out.
  cString* Intern(const char* text);
  uint32_t Count() const { return map_->Count(); }

 private:
  cObjectMap* map_ = nullptr;  // owned, named mode
};

}  // namespace llk
