// cObjectList: spare cells, ordering, index access through the cursor, removal.
#include <gtest/gtest.h>

#include <vector>

#include "containers_test_support.h"
#include "llk/containers/cObjectList.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"

namespace {

using ktr_test::Item;
using ktr_test::MakeItem;
using ktr_test::ValueOf;
using llk::cObjectList;

// Checks a list built from cells, where removed members leave spare cells behind and access by
// index goes through a remembered position. ListOf builds a list from plain numbers and Values
// reads it back by index, so most tests change a list and compare it with a vector. The cursor
// tests first visit an index to set the remembered position, then change the list and read around
// that place. Ownership is checked through reference counts and the destroyed_ record.
class ObjectListTest : public ::testing::Test {
 protected:
  // A list holding items with the given values, in that order.
  cObjectList* ListOf(const std::vector<int>& values, bool retains = true) {
    cObjectList* list = cObjectList::Create(0, retains);
    // ASSERT_EQ cannot be used here: it returns without a value, which a function that returns a
    // pointer does not allow.
    for (int v : values) EXPECT_EQ(list->Add(MakeItem(v, &destroyed_), true), llk::kOk);
    return list;
  }
  // Reads from index 0 upwards, so it also moves the cursor through the whole list.
  static std::vector<int> Values(cObjectList* list) {
    std::vector<int> out;
    for (uint32_t i = 0; i < list->Count(); ++i) out.push_back(ValueOf(list->ObjectAt(i)));
    return out;
  }

  // Outlives pool_ because it is declared first; items released by the pool still append to it.
  std::vector<int> destroyed_;
  llk::ScopedPool pool_;
};

TEST_F(ObjectListTest, PlainCreation) {
  auto* list = llk::CreateAutoreleased<cObjectList>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->CellCount(), 16u);
  EXPECT_EQ(list->KindCode(), 0x17u);
  EXPECT_STREQ(list->ClassName(), "cObjectList");
}

TEST_F(ObjectListTest, WithoutGrowthOnlySpareCellsAreUsed) {
  // Two spare cells are made up front, and passing false to Add forbids making more.
  cObjectList* list = cObjectList::Create(2, true);
  EXPECT_EQ(list->Add(MakeItem(1), false), llk::kOk);
  EXPECT_EQ(list->Add(MakeItem(2), false), llk::kOk);
  EXPECT_EQ(list->Add(MakeItem(3), false), llk::kLimitReached);
  EXPECT_EQ(list->Count(), 2u);
  // A removed cell becomes a spare again.
  EXPECT_EQ(list->RemoveFirst(), llk::kOk);
  EXPECT_EQ(list->Add(MakeItem(4), false), llk::kOk);
  // Both cells are in use here, so kOk shows that a null object is dismissed before a cell is
  // looked for.
  EXPECT_EQ(list->Add(nullptr, false), llk::kOk);  // ignored
  EXPECT_EQ(Values(list), (std::vector<int>{2, 4}));
  // The null comparison is not reached, because the full list refuses first.
  EXPECT_EQ(list->InsertSorted(MakeItem(0), nullptr, false), llk::kLimitReached);
}

TEST_F(ObjectListTest, RetainingListOwnsItsMembersAndAPlainOneDoesNot) {
  Item* kept = MakeItem(1, &destroyed_);
  {
    cObjectList* list = ListOf({});
    list->Add(kept, true);
    // One reference is the pool's and the other the retaining list's.
    EXPECT_EQ(kept->RetainCount(), 2u);
    cObjectList* plain = cObjectList::Create(1, false);
    plain->Add(kept, true);
    EXPECT_EQ(kept->RetainCount(), 2u);
    // A list that never retained must not release either; doing so would bring the count down to
    // 1.
    plain->RemoveAll();
    EXPECT_EQ(kept->RetainCount(), 2u);
  }
  pool_.Drain();  // drops the pool's reference and the lists, which release it
  EXPECT_EQ(destroyed_, std::vector<int>{1});
}

TEST_F(ObjectListTest, IndexAccessAndBounds) {
  cObjectList* list = ListOf({10, 20, 30});
  EXPECT_EQ(list->ObjectAt(3), nullptr);
  EXPECT_EQ(ValueOf(list->First()), 10);
  EXPECT_EQ(ValueOf(list->Last()), 30);
  EXPECT_TRUE(list->Contains(list->ObjectAt(1)));
  // Membership goes by identity: a new item with the same value 20 is not in the list.
  EXPECT_FALSE(list->Contains(MakeItem(20)));
  EXPECT_EQ(list->RemoveAt(0), llk::kOk);
  EXPECT_EQ(ValueOf(list->ObjectAt(1)), 30);
  // Two members remain after the removal, so index 2 is already past the end.
  EXPECT_EQ(list->RemoveAt(2), llk::kNotFound);
  EXPECT_EQ(ListOf({})->First(), nullptr);
}

// Removing at, before and after the cursor must keep index access right.
TEST_F(ObjectListTest, CursorStaysValidAcrossRemovals) {
  struct Case {
    uint32_t visit;   // index reached before the removal
    uint32_t remove;  // index removed
  };
  // Covers removal at the cursor, before it and after it, as well as at the front of the list.
  const Case cases[] = {{4, 4}, {4, 2}, {4, 6}, {8, 8}, {5, 0}, {3, 3}};
  for (const Case& c : cases) {
    cObjectList* list = ListOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    std::vector<int> expected = Values(list);
    // Only the side effect matters: it parks the cursor at the index under test.
    list->ObjectAt(c.visit);
    ASSERT_EQ(list->RemoveAt(c.remove), llk::kOk);
    // For {4, 2} index 4 must now give 5; a cursor that kept its index but not its cell would give
    // 4.
    expected.erase(expected.begin() + c.remove);
    // Probe around the cursor in both directions, then the whole list.
    for (uint32_t i : {c.visit > 0 ? c.visit - 1 : 0u, c.visit, c.visit + 1u}) {
      // After {8, 8} nine members remain, so the probe at index 9 is skipped.
      if (i < expected.size()) {
        EXPECT_EQ(ValueOf(list->ObjectAt(i)), expected[i]) << c.visit << '/' << c.remove;
      }
    }
    EXPECT_EQ(Values(list), expected);
  }
}

TEST_F(ObjectListTest, CursorSurvivesRemovingItsObjectAndLastMember) {
  cObjectList* list = ListOf({0, 1, 2, 3, 4});
  // Index 3 holds value 3, and the visit leaves the cursor on the very cell that is removed next.
  llk::pObject* third = list->ObjectAt(3);
  ASSERT_EQ(list->Remove(third), llk::kOk);
  EXPECT_EQ(ValueOf(list->ObjectAt(2)), 2);
  // Value 4 has moved down into the gap; reading it puts the cursor on the last cell.
  EXPECT_EQ(ValueOf(list->ObjectAt(3)), 4);
  ASSERT_EQ(list->Remove(list->Last()), llk::kOk);  // cursor sat on the last cell
  EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(list->Remove(MakeItem(9)), llk::kNotFound);
}

// Integer division drops the last digit, so 21 against 20 gives 0 and 5 against 10 gives -1.
int CompareValues(llk::pObject* a, llk::pObject* b) { return ValueOf(a) / 10 - ValueOf(b) / 10; }

TEST_F(ObjectListTest, InsertSortedPlacesAfterEqualMembers) {
  // Values compare by their tens, so 21 and 22 are equal to 20.
  cObjectList* list = ListOf({});
  // 21 and 22 arrive later than 20 and must end up behind it in order of arrival, as 41 does
  // behind 40.
  for (int v : {20, 40, 10, 21, 50, 41, 5, 22, 51}) {
    ASSERT_EQ(list->InsertSorted(MakeItem(v), CompareValues, true), llk::kOk);
  }
  EXPECT_EQ(Values(list), (std::vector<int>{5, 10, 20, 21, 22, 40, 41, 50, 51}));

  cObjectList* equal = ListOf({30, 31, 32});
  equal->ObjectAt(1);  // a cursor must not survive an insertion in front of it
  // 33 equals all three members and goes to the end, while 1 goes to the front and shifts every
  // index by one.
  equal->InsertSorted(MakeItem(33), CompareValues, true);
  equal->InsertSorted(MakeItem(1), CompareValues, true);
  EXPECT_EQ(Values(equal), (std::vector<int>{1, 30, 31, 32, 33}));
}

TEST_F(ObjectListTest, RemoveIfPassesTheOriginalIndexAndReleasesRemovedMembers) {
  llk::Ref<cObjectList> list = ListOf({0, 1, 2, 3, 4, 5});
  pool_.Drain();  // only the list holds the items now
  std::vector<uint32_t> indices;
  // The callback captures nothing; the vector reaches it through the context pointer.
  list->RemoveIf(
      [](llk::pObject* member, void* context, uint32_t index) {
        static_cast<std::vector<uint32_t>*>(context)->push_back(index);
        return ValueOf(member) % 2 == 0;
      },
      &indices);
  // Value 3 is passed with index 3 although two members before it have already been chosen for
  // removal.
  EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(destroyed_, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 5}));
  // Dropping the last reference releases the remaining members from front to back.
  list = nullptr;
  EXPECT_EQ(destroyed_, (std::vector<int>{0, 2, 4, 1, 3, 5}));
}

TEST_F(ObjectListTest, SetSpareCountNeverDropsMembers) {
  cObjectList* list = ListOf({1, 2, 3});
  EXPECT_EQ(list->CellCount(), 3u);
  // The count is a total that includes members: asking for 10 with 3 members gives 10 cells, not
  // 13.
  EXPECT_EQ(list->SetSpareCount(10), llk::kOk);
  EXPECT_EQ(list->CellCount(), 10u);
  EXPECT_EQ(list->SetSpareCount(5), llk::kOk);
  EXPECT_EQ(list->CellCount(), 5u);
  // Cells in use cannot be given up, so a request for 0 stops at the 3 members.
  EXPECT_EQ(list->SetSpareCount(0), llk::kOk);
  EXPECT_EQ(list->CellCount(), 3u);
  EXPECT_EQ(list->Count(), 3u);
  list->RemoveAll();
  EXPECT_EQ(list->Count(), 0u);
  EXPECT_EQ(list->CellCount(), 3u);  // freed cells are kept as spares
}

}  // namespace
