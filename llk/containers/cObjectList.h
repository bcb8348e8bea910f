// An ordered list of objects with index access.
//
// The list keeps a stock of spare cells so that adding and removing in steady
// state does not allocate: every removed cell becomes a spare. Index access
// remembers the cell it reached last, so walking the list by increasing index
// costs one step per call. No locking: users guard shared lists themselves.
#pragma once
#include <cstdint>

#include "llk/core/pObject.h"

namespace llk {

class cObjectList : public pObject {
 public:
  static constexpr uint32_t kKind = 0x17;
  // compare(new, member): below 0 puts the new object before the member.
  using CompareFunction = int (*)(pObject* object, pObject* member);
  // True removes the member; index is its place when RemoveIf began.
  using RemovePredicate = bool (*)(pObject* member, void* context, uint32_t index);

  // Makes spareCells cells up front (a failed allocation fails the creation).
  static cObjectList* Create(uint32_t spareCells, bool retainsMembers);

  cObjectList() = default;
  ~cObjectList() override;
  Status Init() override;  // 16 spare cells, retaining
  Status Init(uint32_t spareCells, bool retainsMembers);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cObjectList"; }

  uint32_t Count() const { return count_; }
  // Null when index is not below Count().
  pObject* ObjectAt(uint32_t index) const;
  pObject* First() const;
  pObject* Last() const;
  bool Contains(const pObject* object) const;

  // Appends. Without a spare cell a new one is allocated only when mayGrow is
  // true, else kLimitReached. A null object is ignored (kOk, nothing added).
  Status Add(pObject* object, bool mayGrow);
  // Puts the object before the first member that compares greater; equal
  // members keep their order and the new one goes after them.
  Status InsertSorted(pObject* object, CompareFunction compare, bool mayGrow);

  // kNotFound when absent; removes the first occurrence.
  Status Remove(pObject* object);
  Status RemoveAt(uint32_t index);
  Status RemoveFirst();
  void RemoveIf(RemovePredicate predicate, void* context);
  void RemoveAll();

  // Allocates spares until members plus spares reach n, or frees spares so that
  // they do not exceed n; members are never removed. kNoMemory when an
  // allocation falls short.
  Status SetSpareCount(uint32_t n);
  uint32_t CellCount() const { return count_ + spareCount_; }

 private:
  struct Cell;

  Cell* CellAt(uint32_t index) const;
  Cell* TakeCell(bool mayGrow, Status* status);
  void Unlink(Cell* cell, uint32_t index);
  void Recycle(Cell* cell);
  void ReleaseMember(pObject* object);

  Cell* first_ = nullptr;
  Cell* last_ = nullptr;
  uint32_t count_ = 0;
  Cell* spares_ = nullptr;  // singly linked through next
  uint32_t spareCount_ = 0;
  // Index access moves the cursor, also through a const list.
  mutable Cell* cursor_ = nullptr;
  mutable uint32_t cursorIndex_ = 0;
  bool retains_ = true;
};

}  // namespace llk
