/*
 * A doubly linked list with index access that recycles its cells. A cell is either linked between
 * first_ and last_ or kept on the spares_ stack. Taking out a member follows one order: unlink the
 * cell, recycle it, then release the object, so a destructor that runs finds the list already
 * consistent. CellAt leaves a cursor for the next index access, so code that shifts members must
 * correct or drop it.
 */
#include "llk/containers/cObjectList.h"

#include <cstdlib>

namespace llk {

struct cObjectList::Cell {
  pObject* object;
  Cell* previous;
  Cell* next;
};

cObjectList* cObjectList::Create(uint32_t spareCells, bool retainsMembers) {
  return CreateAutoreleased<cObjectList>(spareCells, retainsMembers);
}

Status cObjectList::Init() { return Init(16, true); }

Status cObjectList::Init(uint32_t spareCells, bool retainsMembers) {
  // Adding retains and ReleaseMember releases by this same flag, so it must not change while the
  // list has members.
  retains_ = retainsMembers;
  return SetSpareCount(spareCells);
}

cObjectList::~cObjectList() {
  RemoveAll();
  while (spares_) {
    Cell* next = spares_->next;
    std::free(spares_);
    spares_ = next;
  }
}

pObject* cObjectList::First() const { return first_ ? first_->object : nullptr; }
pObject* cObjectList::Last() const { return last_ ? last_->object : nullptr; }

bool cObjectList::Contains(const pObject* object) const {
  for (Cell* c = first_; c; c = c->next) {
    if (c->object == object) return true;
  }
  return false;
}

pObject* cObjectList::ObjectAt(uint32_t index) const {
  Cell* cell = CellAt(index);
  return cell ? cell->object : nullptr;
}

// With 100 members, index 60 is 60 steps from the first and 39 from the last, but a cursor at 58
// wins with 2. The first and last index are answered directly and leave the cursor alone.
cObjectList::Cell* cObjectList::CellAt(uint32_t index) const {
  if (index >= count_) return nullptr;
  if (index == 0) return first_;
  if (index == count_ - 1) return last_;
  // Start from whichever of first, last and cursor is nearest.
  Cell* cell = first_;
  uint32_t at = 0;
  uint32_t distance = index;
  if (count_ - 1 - index < distance) {
    cell = last_;
    at = count_ - 1;
    distance = count_ - 1 - index;
  }
  if (cursor_) {
    const uint32_t d = cursorIndex_ > index ? cursorIndex_ - index : index - cursorIndex_;
    if (d < distance) {
      cell = cursor_;
      at = cursorIndex_;
    }
  }
  while (at < index) {
    cell = cell->next;
    ++at;
  }
  while (at > index) {
    cell = cell->previous;
    --at;
  }
  cursor_ = cell;
  cursorIndex_ = index;
  return cell;
}

// Writes status only on failure. The cell comes back with stale or uninitialised fields, so the
// caller must set object, previous and next.
cObjectList::Cell* cObjectList::TakeCell(bool mayGrow, Status* status) {
  if (spares_) {
    Cell* cell = spares_;
    spares_ = cell->next;
    --spareCount_;
    return cell;
  }
  if (!mayGrow) {
    *status = kLimitReached;
    return nullptr;
  }
  auto* cell = static_cast<Cell*>(std::malloc(sizeof(Cell)));
  if (!cell) *status = kNoMemory;
  return cell;
}

void cObjectList::Recycle(Cell* cell) {
  cell->object = nullptr;
  cell->previous = nullptr;
  cell->next = spares_;
  spares_ = cell;
  ++spareCount_;
}

void cObjectList::ReleaseMember(pObject* object) {
  if (retains_ && object) object->Release();
}

Status cObjectList::Add(pObject* object, bool mayGrow) {
  if (!object) return kOk;
  Status status = kOk;
  Cell* cell = TakeCell(mayGrow, &status);
  if (!cell) return status;
  if (retains_) object->Retain();
  cell->object = object;
  cell->previous = last_;
  cell->next = nullptr;
  if (last_) {
    last_->next = cell;
  } else {
    first_ = cell;
  }
  last_ = cell;
  ++count_;
  return kOk;
}

// The list must already be ordered by the same compare. Adding a new 5 to 3, 5, 8 walks past the
// equal 5 and stops at 8, giving 3, 5, new 5, 8. Without a compare function the object is just
// appended.
Status cObjectList::InsertSorted(pObject* object, CompareFunction compare, bool mayGrow) {
  if (!object) return kOk;
  if (!compare || !first_) return Add(object, mayGrow);
  Cell* before = first_;
  if (compare(object, first_->object) >= 0) {
    if (compare(object, last_->object) >= 1) return Add(object, mayGrow);
    before = first_->next;
    while (before && compare(object, before->object) >= 0) before = before->next;
    if (!before) return Add(object, mayGrow);
  }
  Status status = kOk;
  Cell* cell = TakeCell(mayGrow, &status);
  if (!cell) return status;
  if (retains_) object->Retain();
  cell->object = object;
  cell->next = before;
  cell->previous = before->previous;
  if (before->previous) {
    before->previous->next = cell;
  } else {
    first_ = cell;
  }
  before->previous = cell;
  ++count_;
  cursor_ = nullptr;  // indices behind the new member have moved
  return kOk;
}

// Must run before Recycle, which overwrites the links read here. If the cursor's own cell at index
// 4 goes, its successor takes place 4 and the index stays; without a successor the cursor steps
// back to 3. Removing index 1 shifts a cursor at 4 to 3.
void cObjectList::Unlink(Cell* cell, uint32_t index) {
  // Keep the cursor on a valid cell with the right index.
  if (cursor_) {
    if (cursor_ == cell) {
      if (cell->next) {
        cursor_ = cell->next;
      } else {
        cursor_ = cell->previous;
        if (cursor_) --cursorIndex_;
      }
    } else if (index < cursorIndex_) {
      --cursorIndex_;
    }
  }
  if (cell->previous) {
    cell->previous->next = cell->next;
  } else {
    first_ = cell->next;
  }
  if (cell->next) {
    cell->next->previous = cell->previous;
  } else {
    last_ = cell->previous;
  }
  --count_;
}

Status cObjectList::Remove(pObject* object) {
  uint32_t index = 0;
  for (Cell* c = first_; c; c = c->next, ++index) {
    if (c->object == object) {
      Unlink(c, index);
      Recycle(c);
      ReleaseMember(object);
      return kOk;
    }
  }
  return kNotFound;
}

Status cObjectList::RemoveAt(uint32_t index) {
  if (index >= count_) return kNotFound;
  Cell* cell = CellAt(index);
  pObject* object = cell->object;
  Unlink(cell, index);
  Recycle(cell);
  ReleaseMember(object);
  return kOk;
}

Status cObjectList::RemoveFirst() { return RemoveAt(0); }

// The predicate gets places from before the walk, while Unlink needs present ones to correct the
// cursor. Removing A and B from A, B, C passes 0, then 1 to the predicate, but 0 to Unlink both
// times.
void cObjectList::RemoveIf(RemovePredicate predicate, void* context) {
  if (!predicate) return;
  uint32_t index = 0;    // place when the walk began
  uint32_t current = 0;  // place in the list as it is now
  for (Cell* c = first_; c; ++index) {
    Cell* next = c->next;
    pObject* object = c->object;
    if (predicate(object, context, index)) {
      Unlink(c, current);
      Recycle(c);
      ReleaseMember(object);
    } else {
      ++current;
    }
    c = next;
  }
}

void cObjectList::RemoveAll() {
  // Detach first: a member's destructor must not see a half-emptied list.
  Cell* c = first_;
  first_ = last_ = nullptr;
  count_ = 0;
  cursor_ = nullptr;
  while (c) {
    Cell* next = c->next;
    pObject* object = c->object;
    Recycle(c);
    ReleaseMember(object);
    c = next;
  }
}

// With 10 members and 4 spares, n = 12 frees 2 cells, while n = 8 frees all 4 and stops there.
// Spares made before a failed allocation are kept.
Status cObjectList::SetSpareCount(uint32_t n) {
  while (count_ + spareCount_ < n) {
    auto* cell = static_cast<Cell*>(std::malloc(sizeof(Cell)));
    if (!cell) return kNoMemory;
    Recycle(cell);
  }
  while (spares_ && count_ + spareCount_ > n) {
    Cell* cell = spares_;
    spares_ = cell->next;
    --spareCount_;
    std::free(cell);
  }
  return kOk;
}

}  // namespace llk
