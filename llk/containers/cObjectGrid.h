// Objects under two keys: a text, then a number. Each text has an inner map
// keyed by number, made on first use and removed when it empties.
#pragma once
#include <cstdint>

#include "llk/containers/cObjectMap.h"

namespace llk {

class cObjectGrid : public pObject {
 public:
  static constexpr uint32_t kKind = 0x35;

  static cObjectGrid* Create(uint32_t outerSpareNodes, uint32_t innerSpareNodes);

  cObjectGrid() = default;
  ~cObjectGrid() override;
  Status Init() override;  // 16 outer, 4 inner spare nodes
  Status Init(uint32_t outerSpareNodes, uint32_t innerSpareNodes);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cObjectGrid"; }

  // kNoMemory for a null object or when memory runs out (a new inner map
  // that stays empty is removed again).
  Status SetObject(const char* text, uint64_t key, pObject* object);
  pObject* ObjectFor(const char* text, uint64_t key) const;
  // With release false the caller takes over the grid's reference.
  bool RemoveObject(const char* text, uint64_t key, bool release);
  bool HasObject(const char* text, uint64_t key) const;
  bool HasText(const char* text) const { return outer_->HasName(text); }
  uint32_t CountFor(const char* text) const;
  // The index-th object stored under the text, in insertion order.
  pObject* ObjectAt(const char* text, uint32_t index, uint64_t* key) const;
  uint32_t TotalCount() const;
  void RemoveAll();

 private:
  cObjectMap* Inner(const char* text) const;

  cObjectMap* outer_ = nullptr;  // owned; text -> cObjectMap
  uint32_t innerSpares_ = 0;
};

}  // namespace llk
