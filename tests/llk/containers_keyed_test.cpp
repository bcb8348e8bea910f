// Containers built on the map: grid, pile, heap, string cache, tagged pool.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "containers_test_support.h"
#include "llk/containers/cObjectGrid.h"
#include "llk/containers/cObjectHeap.h"
#include "llk/containers/cObjectPile.h"
#include "llk/containers/cStringCache.h"
#include "llk/containers/cTaggedPool.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/text/cString.h"

namespace {

using ktr_test::Item;
using ktr_test::MakeItem;
using ktr_test::ValueOf;

// Checks five containers that hold objects by key, by identity or by tag. Most tests add items
// from MakeItem, look them up again and then remove them, comparing status codes and reference
// counts on the way. Where lifetime matters, the fixture pool is drained first so that the
// container is the last owner, and destroyed_ records the values of items in the order they die.
class KeyedTest : public ::testing::Test {
 protected:
  // Must come before pool_, since members are destroyed in reverse order and dying items append to
  // this vector.
  std::vector<int> destroyed_;
  llk::ScopedPool pool_;
};

TEST_F(KeyedTest, KindCodesAndNames) {
  struct {
    llk::pObject* object;
    uint32_t kind;
    const char* name;
  } const cases[] = {
      {llk::cObjectGrid::Create(1, 1), 0x35, "cObjectGrid"},
      {llk::cObjectPile::Create(1), 0x1a, "cObjectPile"},
      {llk::cObjectHeap::Create(1), 0x2b, "cObjectHeap"},
      {llk::cStringCache::Create(), 0x23, "cStringCache"},
      {llk::cTaggedPool::Create(), 0x33, "cTaggedPool"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.object, nullptr) << c.name;
    EXPECT_EQ(c.object->KindCode(), c.kind) << c.name;
    EXPECT_STREQ(c.object->ClassName(), c.name);
  }
}

TEST_F(KeyedTest, GridKeepsOneInnerMapPerTextWhileItHoldsObjects) {
  llk::Ref<llk::cObjectGrid> grid = llk::cObjectGrid::Create(4, 2);
  // A refused null object must not leave an empty inner map behind under its text.
  EXPECT_EQ(grid->SetObject("Width", 1, nullptr), llk::kNoMemory);
  EXPECT_FALSE(grid->HasText("Width"));
  ASSERT_EQ(grid->SetObject("Width", 1, MakeItem(11, &destroyed_)), llk::kOk);
  ASSERT_EQ(grid->SetObject("Width", 2, MakeItem(12, &destroyed_)), llk::kOk);
  ASSERT_EQ(grid->SetObject("Height", 1, MakeItem(21, &destroyed_)), llk::kOk);
  // From here on the grid alone owns the three items, so each removal shows up in destroyed_ at
  // once.
  pool_.Drain();
  EXPECT_EQ(grid->TotalCount(), 3u);
  EXPECT_EQ(grid->CountFor("Width"), 2u);
  EXPECT_EQ(grid->CountFor("Gain"), 0u);
  EXPECT_TRUE(grid->HasObject("Width", 2));
  EXPECT_FALSE(grid->HasObject("Height", 2));
  uint64_t key = 0;
  // Positions count within one text in insertion order: index 1 of "Width" is the second item
  // stored there, under key 2.
  EXPECT_EQ(ValueOf(grid->ObjectAt("Width", 1, &key)), 12);
  EXPECT_EQ(key, 2u);
  EXPECT_EQ(ValueOf(grid->ObjectFor("Height", 1)), 21);
  EXPECT_EQ(grid->ObjectAt("Gain", 0, &key), nullptr);

  // A miss in an existing inner map reports false and leaves that map alone.
  EXPECT_FALSE(grid->RemoveObject("Height", 2, true));
  EXPECT_TRUE(grid->RemoveObject("Height", 1, true));
  EXPECT_FALSE(grid->HasText("Height"));  // an emptied inner map goes
  EXPECT_EQ(destroyed_, std::vector<int>{21});
  // Releases the two "Width" items, which with item 21 makes three.
  grid->RemoveAll();
  EXPECT_EQ(grid->TotalCount(), 0u);
  EXPECT_FALSE(grid->HasText("Width"));
  EXPECT_EQ(destroyed_.size(), 3u);
}

TEST_F(KeyedTest, PileIsASetOfObjects) {
  llk::cObjectPile* pile = llk::cObjectPile::Create(2);
  Item* a = MakeItem(1);
  Item* b = MakeItem(2);
  EXPECT_EQ(pile->Add(a), llk::kOk);
  EXPECT_EQ(pile->Add(a), llk::kOk);  // already there
  EXPECT_EQ(pile->Count(), 1u);
  // One reference belongs to the pool and one to the pile; a second retain for the repeated Add
  // would make it 3.
  EXPECT_EQ(a->RetainCount(), 2u);
  EXPECT_TRUE(pile->Contains(a));
  EXPECT_FALSE(pile->Contains(b));
  // Removing an object that is not a member is reported and must not release it.
  EXPECT_EQ(pile->Remove(b, true), llk::kNotFound);
  EXPECT_EQ(pile->Add(nullptr), llk::kNoMemory);
  EXPECT_EQ(pile->Remove(a, true), llk::kOk);
  EXPECT_EQ(a->RetainCount(), 1u);
  EXPECT_FALSE(pile->Contains(a));
}

TEST_F(KeyedTest, HeapDrawsFreshKeysInItsRange) {
  // Both ends of the range are included, so 9901 keys are available for the 3000 items.
  llk::Ref<llk::cObjectHeap> heap = llk::cObjectHeap::Create(64, 100, 10000);
  std::set<uint64_t> keys;
  for (int i = 0; i < 3000; ++i) {
    uint64_t key = 0;
    ASSERT_EQ(heap->Add(MakeItem(i), &key), llk::kOk);
    ASSERT_GE(key, 100u);
    ASSERT_LE(key, 10000u);
    // insert reports false in second when the key was already in the set.
    ASSERT_TRUE(keys.insert(key).second) << "key " << key << " handed out twice";
    ASSERT_EQ(ValueOf(heap->ObjectForKey(key)), i);
  }
  EXPECT_EQ(heap->Count(), 3000u);
  uint64_t key = 0;
  llk::pObject* some = heap->ObjectAt(17, &key);
  uint64_t found = 0;
  EXPECT_TRUE(heap->KeyOfObject(some, &found));
  EXPECT_EQ(found, key);
  // The undrained pool still holds a reference, so the object outlives its removal and can be
  // passed in again.
  EXPECT_TRUE(heap->RemoveObject(some, true));
  EXPECT_FALSE(heap->RemoveObject(some, true));
  EXPECT_EQ(heap->ObjectForKey(key), nullptr);
  EXPECT_FALSE(heap->Remove(key, true));
  EXPECT_EQ(heap->Add(nullptr, &key), llk::kNoMemory);
  // A range whose lower end is above its upper end yields no heap.
  EXPECT_EQ(llk::cObjectHeap::Create(1, 5, 4), nullptr);
}

TEST_F(KeyedTest, HeapFillsEveryKeyOfASmallRangeThenRefuses) {
  llk::cObjectHeap* heap = llk::cObjectHeap::Create(0, 7, 11);
  std::set<uint64_t> keys;
  // Five keys for five items: each draw must find one of the keys still free, however few are
  // left.
  for (int i = 0; i < 5; ++i) {
    uint64_t key = 0;
    ASSERT_EQ(heap->Add(MakeItem(i), &key), llk::kOk);
    keys.insert(key);
  }
  EXPECT_EQ(keys, (std::set<uint64_t>{7, 8, 9, 10, 11}));
  uint64_t key = 0;
  // A full range must end in a refusal and not in an endless search for a free key.
  EXPECT_EQ(heap->Add(MakeItem(5), &key), llk::kLimitReached);
  // A freed key is handed out again.
  EXPECT_TRUE(heap->Remove(9, true));
  EXPECT_EQ(heap->Add(MakeItem(6), &key), llk::kOk);
  // 9 is the only free key, so the result is certain however keys are drawn.
  EXPECT_EQ(key, 9u);
  // Without a range keys start at 1.
  llk::cObjectHeap* wide = llk::CreateAutoreleased<llk::cObjectHeap>();
  ASSERT_EQ(wide->Add(MakeItem(1), &key), llk::kOk);
  EXPECT_GE(key, 1u);
}

TEST_F(KeyedTest, StringCacheInternsOneStringPerText) {
  llk::Ref<llk::cStringCache> cache = llk::cStringCache::Create();
  // A writable array, so that the test can change the caller's bytes after interning.
  char text[] = "PixelFormat";
  llk::cString* first = cache->Intern(text);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->Text(), text);  // a copy, not the caller's bytes
  // The text now reads "XixelFormat", a new key, while the cached string must keep its old
  // content.
  text[0] = 'X';
  EXPECT_EQ(cache->Intern("PixelFormat"), first);
  EXPECT_NE(cache->Intern(text), first);
  EXPECT_EQ(cache->Count(), 2u);
  pool_.Drain();  // interned strings belong to the cache, not to the pool
  EXPECT_STREQ(cache->Intern("PixelFormat")->Text(), "PixelFormat");
  EXPECT_EQ(cache->Intern(nullptr), nullptr);
  // Colliding checksums do not merge texts.
  EXPECT_NE(cache->Intern("Node29685295"), cache->Intern("Node32060020"));
}

TEST_F(KeyedTest, TaggedPoolKeepsOnePoolPerTag) {
  llk::Ref<llk::cTaggedPool> pools = llk::cTaggedPool::Create();
  EXPECT_EQ(pools->Take("cRequest"), nullptr);
  ASSERT_EQ(pools->Put("cRequest", MakeItem(1, &destroyed_)), llk::kOk);
  ASSERT_EQ(pools->Put("cRequest", MakeItem(2, &destroyed_)), llk::kOk);
  ASSERT_EQ(pools->Put("cMessage", MakeItem(3, &destroyed_)), llk::kOk);
  EXPECT_EQ(pools->Put("cMessage", nullptr), llk::kNoMemory);
  // Drops the references from MakeItem; items that survive are held by the tagged pool alone.
  pool_.Drain();
  EXPECT_TRUE(destroyed_.empty());
  EXPECT_EQ(pools->CountFor("cRequest"), 2u);
  // Objects come back in the order they were put in, so item 1 leaves before item 2.
  EXPECT_EQ(ValueOf(pools->Take("cRequest")), 1);
  EXPECT_EQ(ValueOf(pools->Take("cMessage")), 3);
  // A tag whose objects are all taken answers null, like a tag that was never used.
  EXPECT_EQ(pools->Take("cMessage"), nullptr);
  EXPECT_EQ(pools->Take("cFunction"), nullptr);
  pool_.Drain();  // taken objects were autoreleased
  EXPECT_EQ(destroyed_, (std::vector<int>{1, 3}));
  // Item 2 was never taken, so it dies with the container, after the two taken ones.
  pools = nullptr;
  EXPECT_EQ(destroyed_, (std::vector<int>{1, 3, 2}));
}

}  // namespace
