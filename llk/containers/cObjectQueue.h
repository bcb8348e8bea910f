// A queue of objects with 256 priority levels: higher numbers are served
// first, equal priorities in arrival order. The queue retains its members.
//
// Removed cells are kept for reuse while fewer than 64 spares are held, so a
// queue in steady use does not allocate. No locking: users guard it.
#pragma once
#include <cstdint>

#include "llk/core/pObject.h"

namespace llk {

class cObjectQueue : public pObject {
 public:
  static constexpr uint32_t kKind = 0x1c;
  static constexpr uint32_t kMaxKeptSpares = 64;
  // True removes the object.
  using RemovePredicate = bool (*)(pObject* object, uint8_t priority, void* context);

  static cObjectQueue* Create(uint32_t spareCells);

  cObjectQueue() = default;
  ~cObjectQueue() override;
  Status Init() override;  // no spare cells
  Status Init(uint32_t spareCells);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cObjectQueue"; }

  // Appends to the bucket of the priority and retains the object; kNoMemory
  // for a null object or when no cell can be had.
  Status Push(pObject* object, uint8_t priority);
  // The first object of the highest non-empty bucket, or null. With
  // autorelease the queue's reference goes to the calling thread's pool;
  // without it the caller receives that reference and must release it.
  pObject* Pop(bool autorelease);
  // What Pop would return (borrowed) and its priority.
  pObject* Peek(uint8_t* priority) const;
  pObject* PeekAt(uint8_t priority) const;

  uint32_t Count() const { return total_; }
  uint32_t CountAt(uint8_t priority) const { return buckets_[priority].count; }
  uint32_t SpareCount() const { return spareCount_; }
  bool Contains(const pObject* object) const;
  // kNotFound when the object is not in that bucket.
  Status Remove(pObject* object, uint8_t priority);
  // Searches buckets from priority 0 upward; kNotFound when absent.
  Status RemoveAnywhere(pObject* object);
  // Visits buckets from 255 down, each from its first object.
  void RemoveIf(RemovePredicate predicate, void* context);
  void RemoveAll();

 private:
  struct Cell;
  struct Bucket {
    uint32_t count;
    Cell* first;
    Cell* last;
  };

  int HighestBucket() const;
  bool RemoveFrom(uint8_t priority, const pObject* object);
  void Unlink(uint8_t priority, Cell* previous, Cell* cell);
  void Recycle(Cell* cell);

  Bucket buckets_[256] = {};
  uint64_t occupied_[4] = {};  // bit per non-empty bucket, so Pop needs no scan
  uint32_t total_ = 0;
  Cell* spares_ = nullptr;
  uint32_t spareCount_ = 0;
};

}  // namespace llk
