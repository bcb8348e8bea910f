// Objects under freshly drawn random keys: the handle table of the library.
//
// Keys are drawn as low + rand() mod (high - low + 1) from the C library's
// generator until one is found that is not in use, so handles are hard to
// guess and never repeat a live one. Members are retained.
#pragma once
#include <cstdint>

#include "llk/containers/cObjectMap.h"

namespace llk {

class cObjectHeap : public pObject {
 public:
  static constexpr uint32_t kKind = 0x2b;

  // Keys from 1 to the largest 64-bit number.
  static cObjectHeap* Create(uint32_t spareNodes);
  // Keys from lowKey to highKey inclusive; creation fails when low > high.
  static cObjectHeap* Create(uint32_t spareNodes, uint64_t lowKey, uint64_t highKey);

  cObjectHeap() = default;
  ~cObjectHeap() override;
  Status Init() override;  // 16 spare nodes, full range
  Status Init(uint32_t spareNodes, uint64_t lowKey, uint64_t highKey);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cObjectHeap"; }

  // Stores the object under a key not in use. kNoMemory for a null object or
  // when no node can be had; kLimitReached when every key of the range is used.
  Status Add(pObject* object, uint64_t* key);
  pObject* ObjectForKey(uint64_t key) const { return map_->ObjectForKey(key); }
  bool KeyOfObject(const pObject* object, uint64_t* key) const {
    return map_->KeyOfObject(object, key);
  }
  // With release false the caller takes over the heap's reference.
  bool Remove(uint64_t key, bool release) { return map_->RemoveKey(key, release); }
  // Removes the first entry holding the object.
  bool RemoveObject(pObject* object, bool release);
  uint32_t Count() const { return map_->Count(); }
  pObject* ObjectAt(uint32_t index, uint64_t* key) const { return map_->ObjectAt(index, key); }
  void RemoveAll() { map_->RemoveAll(); }

  uint64_t LowKey() const { return low_; }
  uint64_t HighKey() const { return high_; }

 private:
  uint64_t DrawKey() const;

  cObjectMap* map_ = nullptr;  // owned
  uint64_t low_ = 1;
  uint64_t high_ = UINT64_MAX;
};

}  // namespace llk
