/*
 * A priority queue with 256 buckets, one per uint8_t priority, each a singly linked list served
 * first in, first out. The four words of occupied_ hold one bit per bucket, set by Push and
 * cleared by Unlink when the bucket empties, so Pop and Peek find the highest priority without
 * scanning buckets. Cells come from the spares_ stack or malloc and go back through Recycle. The
 * queue holds one reference per entry, and an object may be queued more than once.
 */
#include "llk/containers/cObjectQueue.h"

#include <bit>
#include <cstdlib>

namespace llk {

struct cObjectQueue::Cell {
  pObject* object;
  Cell* next;
};

cObjectQueue* cObjectQueue::Create(uint32_t spareCells) {
  return CreateAutoreleased<cObjectQueue>(spareCells);
}

Status cObjectQueue::Init() { return Init(0); }

Status cObjectQueue::Init(uint32_t spareCells) {
  for (uint32_t i = 0; i < spareCells; ++i) {
    auto* cell = static_cast<Cell*>(std::malloc(sizeof(Cell)));
    if (!cell) return kNoMemory;
    cell->next = spares_;
    spares_ = cell;
    ++spareCount_;
  }
  return kOk;
}

cObjectQueue::~cObjectQueue() {
  RemoveAll();
  while (spares_) {
    Cell* next = spares_->next;
    std::free(spares_);
    spares_ = next;
  }
}

// Priority 200 is bit 8 of word 3: if it is the highest, countl_zero gives 55, and 3 * 64 + 63 -
// 55 = 200. An empty queue gives -1.
int cObjectQueue::HighestBucket() const {
  for (int word = 3; word >= 0; --word) {
    if (occupied_[word]) return word * 64 + 63 - std::countl_zero(occupied_[word]);
  }
  return -1;
}

void cObjectQueue::Recycle(Cell* cell) {
  if (spareCount_ < kMaxKeptSpares) {
    cell->object = nullptr;
    cell->next = spares_;
    spares_ = cell;
    ++spareCount_;
  } else {
    std::free(cell);
  }
}

Status cObjectQueue::Push(pObject* object, uint8_t priority) {
  if (!object) return kNoMemory;
  // The cell is secured before the object is retained, so kNoMemory leaves both queue and object
  // untouched.
  Cell* cell = spares_;
  if (cell) {
    spares_ = cell->next;
    --spareCount_;
  } else {
    cell = static_cast<Cell*>(std::malloc(sizeof(Cell)));
    if (!cell) return kNoMemory;
  }
  object->Retain();
  cell->object = object;
  cell->next = nullptr;
  Bucket& b = buckets_[priority];
  if (b.last) {
    b.last->next = cell;
  } else {
    b.first = cell;
  }
  b.last = cell;
  ++b.count;
  ++total_;
  occupied_[priority / 64] |= uint64_t{1} << (priority % 64);
  return kOk;
}

// previous must be the cell before this one in the same bucket, or null for the first. When the
// last cell goes, last moves back to previous, so Push never appends to a recycled cell. Call this
// before Recycle, which overwrites next.
void cObjectQueue::Unlink(uint8_t priority, Cell* previous, Cell* cell) {
  Bucket& b = buckets_[priority];
  if (previous) {
    previous->next = cell->next;
  } else {
    b.first = cell->next;
  }
  if (b.last == cell) b.last = previous;
  --b.count;
  --total_;
  if (b.count == 0) occupied_[priority / 64] &= ~(uint64_t{1} << (priority % 64));
}

pObject* cObjectQueue::Pop(bool autorelease) {
  const int top = HighestBucket();
  if (top < 0) return nullptr;
  const auto priority = static_cast<uint8_t>(top);
  Cell* cell = buckets_[priority].first;
  pObject* object = cell->object;
  Unlink(priority, nullptr, cell);
  Recycle(cell);
  // The queue's reference is not dropped but passed on: to the autorelease, or to the caller, who
  // must then release it.
  if (autorelease) object->Autorelease();
  return object;
}

pObject* cObjectQueue::Peek(uint8_t* priority) const {
  const int top = HighestBucket();
  if (top < 0) return nullptr;
  if (priority) *priority = static_cast<uint8_t>(top);
  return buckets_[top].first->object;
}

pObject* cObjectQueue::PeekAt(uint8_t priority) const {
  const Cell* first = buckets_[priority].first;
  return first ? first->object : nullptr;
}

bool cObjectQueue::Contains(const pObject* object) const {
  for (const Bucket& b : buckets_) {
    for (const Cell* c = b.first; c; c = c->next) {
      if (c->object == object) return true;
    }
  }
  return false;
}

bool cObjectQueue::RemoveFrom(uint8_t priority, const pObject* object) {
  Cell* previous = nullptr;
  for (Cell* c = buckets_[priority].first; c; previous = c, c = c->next) {
    if (c->object == object) {
      pObject* member = c->object;
      Unlink(priority, previous, c);
      Recycle(c);
      // This may destroy the object, so its cell is already out of the bucket.
      member->Release();
      return true;
    }
  }
  return false;
}

Status cObjectQueue::Remove(pObject* object, uint8_t priority) {
  return object && RemoveFrom(priority, object) ? kOk : kNotFound;
}

Status cObjectQueue::RemoveAnywhere(pObject* object) {
  if (!object) return kNotFound;
  for (int priority = 0; priority < 256; ++priority) {
    if (RemoveFrom(static_cast<uint8_t>(priority), object)) return kOk;
  }
  return kNotFound;
}

void cObjectQueue::RemoveIf(RemovePredicate predicate, void* context) {
  if (!predicate) return;
  for (int p = 255; p >= 0; --p) {
    const auto priority = static_cast<uint8_t>(p);
    Cell* previous = nullptr;
    for (Cell* c = buckets_[priority].first; c;) {
      // Read early, since Recycle relinks or frees the cell. The predicate must not remove entries
      // itself, or next could be stale.
      Cell* next = c->next;
      pObject* object = c->object;
      if (predicate(object, priority, context)) {
        Unlink(priority, previous, c);
        Recycle(c);
        object->Release();
      } else {
        previous = c;
      }
      c = next;
    }
  }
}

void cObjectQueue::RemoveAll() {
  for (int p = 255; p >= 0; --p) {
    Bucket& b = buckets_[p];
    Cell* c = b.first;
    b = Bucket{};
    while (c) {
      Cell* next = c->next;
      pObject* object = c->object;
      Recycle(c);
      object->Release();
      c = next;
    }
  }
  total_ = 0;
  for (uint64_t& word : occupied_) word = 0;
}

}  // namespace llk
