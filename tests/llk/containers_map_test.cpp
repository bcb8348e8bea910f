// cObjectMap: keys by number and by text, insertion order, replacement,
// removal and node reuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "containers_test_support.h"
#include "llk/containers/cObjectMap.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/system/Crc32.h"
#include "llk/text/cString.h"

namespace {

using ktr_test::Item;
using ktr_test::MakeItem;
using ktr_test::ValueOf;
using llk::cObjectMap;

// Two different texts with the same CRC-32.
constexpr const char* kCollisionA = "Node29685295";
constexpr const char* kCollisionB = "Node32060020";

// Shared by all map tests. Tests that watch lifetimes drain pool_ after filling the map, so that
// the map's references are the only ones left and every release shows in destroyed_.
class ObjectMapTest : public ::testing::Test {
 protected:
  // Lists the values by position, which is insertion order, and passes null because the keys are
  // not wanted.
  static std::vector<int> Values(cObjectMap* map) {
    std::vector<int> out;
    for (uint32_t i = 0; i < map->Count(); ++i) out.push_back(ValueOf(map->ObjectAt(i, nullptr)));
    return out;
  }

  // Has to outlive pool_, whose final drain may destroy items that write here, so it is declared
  // first.
  std::vector<int> destroyed_;
  llk::ScopedPool pool_;
};

TEST_F(ObjectMapTest, CreationClampsTheFactorAndMakesSpareNodes) {
  // Creation without arguments gives a hashed map, the mode that takes number and text keys.
  auto* plain = llk::CreateAutoreleased<cObjectMap>();
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->IsHashed());
  EXPECT_EQ(plain->KindCode(), 0x19u);
  EXPECT_STREQ(plain->ClassName(), "cObjectMap");
  EXPECT_EQ(cObjectMap::Create(0, 3.0f, true)->BalanceFactor(), 1.0f);
  EXPECT_EQ(cObjectMap::Create(0, -1.0f, true)->BalanceFactor(), 0.0f);
  EXPECT_EQ(cObjectMap::Create(0, 0.5f, true)->BalanceFactor(), 0.5f);
  // The spare nodes exist before anything is stored.
  EXPECT_EQ(cObjectMap::Create(8, 0, true)->FreeNodeCount(), 8u);
}

TEST_F(ObjectMapTest, ListsInInsertionOrderWithKeys) {
  cObjectMap* map = cObjectMap::Create(0, 0, true);
  // Deliberately unsorted and including both ends of the 64-bit range: a map listing by key would
  // start with 0 and not with 50.
  const uint64_t keys[] = {50, 7, UINT64_MAX, 0, 1000};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(map->SetObjectForKey(keys[i], MakeItem(i)), llk::kOk);
  ASSERT_EQ(map->Count(), 5u);
  for (uint32_t i = 0; i < 5; ++i) {
    // 1 is not among the stored keys, so an output that was never written would fail the
    // comparison.
    uint64_t key = 1;
    EXPECT_EQ(ValueOf(map->ObjectAt(i, &key)), static_cast<int>(i));
    EXPECT_EQ(key, keys[i]);
  }
  EXPECT_EQ(map->ObjectAt(5, nullptr), nullptr);
  EXPECT_EQ(ValueOf(map->ObjectForKey(UINT64_MAX)), 2);
  EXPECT_TRUE(map->HasKey(0));
  EXPECT_FALSE(map->HasKey(1));
  EXPECT_EQ(map->ObjectForKey(1), nullptr);
  // A null object is refused and must not create an entry for its key.
  EXPECT_EQ(map->SetObjectForKey(1, nullptr), llk::kNoMemory);
  EXPECT_FALSE(map->HasKey(1));
}

TEST_F(ObjectMapTest, ReplacingKeepsThePlaceAndReleasesTheOldObjectOnce) {
  llk::Ref<cObjectMap> map = cObjectMap::Create(0, 0, true);
  map->SetObjectForKey(1, MakeItem(10, &destroyed_));
  map->SetObjectForName("two", MakeItem(20, &destroyed_));
  map->SetObjectForKey(3, MakeItem(30, &destroyed_));
  // The map is now the only owner, so replacing a value destroys the old object right away.
  pool_.Drain();
  ASSERT_TRUE(destroyed_.empty());
  map->SetObjectForKey(1, MakeItem(11, &destroyed_));
  map->SetObjectForName("two", MakeItem(21, &destroyed_));
  EXPECT_EQ(destroyed_, (std::vector<int>{10, 20}));
  // New values stand where the old ones stood; removing and appending would have given 30, 11, 21.
  EXPECT_EQ(Values(map), (std::vector<int>{11, 21, 30}));
  // Storing the object already there must not destroy it.
  Item* same = static_cast<Item*>(map->ObjectForKey(3));
  // The map holds the only reference, so releasing the old object before retaining the new one
  // would destroy it.
  EXPECT_EQ(map->SetObjectForKey(3, same), llk::kOk);
  EXPECT_EQ(same->RetainCount(), 1u);
  pool_.Drain();
  EXPECT_EQ(destroyed_, (std::vector<int>{10, 20}));
  map = nullptr;
  // The two replaced items were counted before; the map's end adds 11, 21 and 30.
  EXPECT_EQ(destroyed_.size(), 5u);
}

// Checksums only pick the bucket: texts that collide stay separate keys.
TEST_F(ObjectMapTest, TextsWithTheSameChecksumAreDifferentKeys) {
  ASSERT_EQ(llk::Crc32Text(kCollisionA), llk::Crc32Text(kCollisionB));
  cObjectMap* map = cObjectMap::Create(0, 0, true);
  ASSERT_EQ(map->SetObjectForName(kCollisionA, MakeItem(1)), llk::kOk);
  // With only the first text stored, a lookup of the second reaches the same checksum and must
  // still fail.
  EXPECT_FALSE(map->HasName(kCollisionB));
  EXPECT_EQ(map->ObjectForName(kCollisionB), nullptr);
  ASSERT_EQ(map->SetObjectForName(kCollisionB, MakeItem(2)), llk::kOk);
  EXPECT_EQ(map->Count(), 2u);
  EXPECT_EQ(ValueOf(map->ObjectForName(kCollisionA)), 1);
  EXPECT_EQ(ValueOf(map->ObjectForName(kCollisionB)), 2);
  // Removing one of two colliding texts must leave the other one reachable.
  EXPECT_TRUE(map->RemoveName(kCollisionA, true));
  EXPECT_FALSE(map->HasName(kCollisionA));
  EXPECT_EQ(ValueOf(map->ObjectForName(kCollisionB)), 2);

  // The same holds in named mode.
  cObjectMap* named = cObjectMap::Create(4, 0, false);
  EXPECT_FALSE(named->IsHashed());
  llk::cString* a = llk::cString::WithText(kCollisionA, false);
  llk::cString* b = llk::cString::WithText(kCollisionB, false);
  // In this mode no key is passed: the object's own text serves as its name.
  ASSERT_EQ(named->AddNamed(a), llk::kOk);
  ASSERT_EQ(named->AddNamed(b), llk::kOk);
  EXPECT_EQ(named->ObjectForName(kCollisionA), a);
  EXPECT_EQ(named->ObjectForName(kCollisionB), b);
  EXPECT_EQ(named->AddNamed(nullptr), llk::kNoMemory);
}

TEST_F(ObjectMapTest, TextEntriesListTheirChecksumButAreNotFoundByNumber) {
  cObjectMap* map = cObjectMap::Create(0, 0, true);
  map->SetObjectForName("Width", MakeItem(1));
  // Text entries report this checksum as their key when listed, although it is not a number key.
  const uint64_t crc = llk::Crc32Text("Width");
  uint64_t key = 0;
  EXPECT_EQ(ValueOf(map->ObjectAt(0, &key)), 1);
  EXPECT_EQ(key, crc);
  EXPECT_STREQ(map->NameAt(0), "Width");
  EXPECT_FALSE(map->HasKey(crc));
  // Removal follows the same rule as lookup, so the text entry stays.
  EXPECT_FALSE(map->RemoveKey(crc, true));
  // A number equal to the checksum is a key of its own.
  map->SetObjectForKey(crc, MakeItem(2));
  EXPECT_EQ(map->Count(), 2u);
  // A null name tells a number entry from a text entry whose listed key is the same.
  EXPECT_EQ(map->NameAt(1), nullptr);
  EXPECT_EQ(ValueOf(map->ObjectForName("Width")), 1);
  EXPECT_EQ(ValueOf(map->ObjectForKey(crc)), 2);
  // Text keys are exact bytes, and a missing text is the empty one.
  EXPECT_FALSE(map->HasName("width"));
  // Storing under null and looking up the empty text must meet in one entry.
  map->SetObjectForName(nullptr, MakeItem(3));
  EXPECT_EQ(ValueOf(map->ObjectForName("")), 3);
}

TEST_F(ObjectMapTest, RemovingByKeyHandsOverOrReleases) {
  llk::Ref<cObjectMap> map = cObjectMap::Create(0, 0, true);
  map->SetObjectForKey(1, MakeItem(1, &destroyed_));
  map->SetObjectForKey(2, MakeItem(2, &destroyed_));
  pool_.Drain();
  llk::pObject* handed = map->ObjectForKey(1);
  // With false the map drops its entry but not its reference, which passes to the caller.
  EXPECT_TRUE(map->RemoveKey(1, false));
  EXPECT_TRUE(destroyed_.empty());
  EXPECT_EQ(handed->RetainCount(), 1u);
  // This is the reference taken over from the map, so releasing it destroys item 1.
  handed->Release();
  // With true the map releases its own reference, and item 2 dies inside the call.
  EXPECT_TRUE(map->RemoveKey(2, true));
  EXPECT_EQ(destroyed_, (std::vector<int>{1, 2}));
  EXPECT_FALSE(map->RemoveKey(2, true));
  EXPECT_FALSE(map->RemoveName("none", true));
}

TEST_F(ObjectMapTest, RemoveObjectTakesEveryEntryHoldingIt) {
  llk::Ref<cObjectMap> map = cObjectMap::Create(0, 0, true);
  Item* shared = MakeItem(5, &destroyed_);
  map->SetObjectForKey(1, shared);
  map->SetObjectForKey(2, MakeItem(6, &destroyed_));
  map->SetObjectForName("x", shared);
  map->SetObjectForKey(3, shared);
  // Three entries hold the shared item, so it now has three references, all from the map.
  pool_.Drain();
  uint64_t key = 0;
  EXPECT_TRUE(map->KeyOfObject(shared, &key));
  // Of several entries holding the object, the first in insertion order is reported.
  EXPECT_EQ(key, 1u);
  EXPECT_TRUE(map->RemoveObject(shared, true));
  // A single 5 shows that the object died once, with the last of its three references.
  EXPECT_EQ(destroyed_, std::vector<int>{5});
  EXPECT_EQ(Values(map), std::vector<int>{6});
  EXPECT_FALSE(map->RemoveObject(shared, true));
  EXPECT_FALSE(map->KeyOfObject(shared, &key));
}

TEST_F(ObjectMapTest, FreedNodesAreKeptUpToTheSpareLimit) {
  struct Case {
    uint32_t limit;
    uint32_t keptAfterRemovingTwenty;
  };
  // A limit of 4 keeps four of the twenty freed nodes, while 0 means no limit and keeps them all.
  for (const Case c : {Case{4, 4}, Case{0, 20}}) {
    cObjectMap* map = cObjectMap::Create(c.limit, 0, true);
    for (uint64_t k = 0; k < 20; ++k) map->SetObjectForKey(k, MakeItem(static_cast<int>(k)));
    // Twenty entries use up the spare nodes made at creation, so later spares can only be freed
    // ones.
    EXPECT_EQ(map->FreeNodeCount(), 0u);
    map->RemoveAll();
    EXPECT_EQ(map->Count(), 0u);
    EXPECT_EQ(map->FreeNodeCount(), c.keptAfterRemovingTwenty) << c.limit;
    EXPECT_EQ(map->ObjectForKey(3), nullptr);
    map->SetObjectForKey(3, MakeItem(3));
    // One spare less means that the new entry took a freed node: 4 becomes 3, and 20 becomes 19.
    EXPECT_EQ(map->FreeNodeCount(), c.keptAfterRemovingTwenty - 1);
    EXPECT_EQ(ValueOf(map->ObjectAt(0, nullptr)), 3);
  }
}

// Destructors run while the map releases; they may look at the map and must
// never find the entry that is going away.
TEST_F(ObjectMapTest, DestructorsRunningDuringRemovalSeeTheEntryGone) {
  // Looks back into the map from its destructor. The map pointer is plain, so a watcher does not
  // keep alive the map that holds it.
  struct Watcher : llk::pObject {
    cObjectMap* map = nullptr;
    uint64_t key = 0;
    std::vector<uint32_t>* seen = nullptr;
    ~Watcher() override {
      seen->push_back(map->Count());
      EXPECT_EQ(map->ObjectForKey(key), nullptr);
    }
  };
  llk::Ref<cObjectMap> map = cObjectMap::Create(0, 0, true);
  std::vector<uint32_t> seen;
  for (uint64_t k = 1; k <= 3; ++k) {
    auto* w = llk::CreateAutoreleased<Watcher>();
    w->map = map;
    w->key = k;
    w->seen = &seen;
    map->SetObjectForKey(k, w);
  }
  // Without this the pool would still own the watchers, and their destructors would not run during
  // the removals.
  pool_.Drain();
  EXPECT_TRUE(map->RemoveKey(2, true));
  // Three entries were stored and the watcher counts two, so its own entry was unlinked before the
  // release.
  EXPECT_EQ(seen, std::vector<uint32_t>{2});
  map->RemoveAll();
  // Both remaining watchers see 0 and not 1 then 0: RemoveAll detaches every entry before it
  // releases the first object.
  EXPECT_EQ(seen, (std::vector<uint32_t>{2, 0, 0}));
}

// A long random mix of inserts, replacements and removals, checked against a
// plain model after every step: lookups by number and text, and listing order.
TEST_F(ObjectMapTest, MatchesAModelUnderRandomChurn) {
  for (float factor : {0.0f, 0.5f, 1.0f}) {
    // Held by a Ref because the pool is drained again and again during the loop.
    llk::Ref<cObjectMap> map = cObjectMap::Create(8, factor, true);
    struct Entry {
      bool byText;
      uint64_t key;
      int value;
    };
    std::vector<Entry> model;  // insertion order
    // The fixed seed gives the same sequence on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    auto textOf = [](uint64_t k) { return "name" + std::to_string(k); };
    // Number 5 and text "name5" are separate entries, so the model matches on the key type as
    // well.
    auto find = [&](bool byText, uint64_t key) {
      return std::find_if(model.begin(), model.end(),
                          [&](const Entry& e) { return e.byText == byText && e.key == key; });
    };
    for (int step = 0; step < 3000; ++step) {
      const bool byText = random() % 2;
      // 64 numbers in two key types give 128 possible entries, few enough for 3000 steps to hit
      // the same ones repeatedly.
      const uint64_t key = random() % 64;
      const int value = step;
      // Looked up before the map changes; the iterator is valid until the model itself is
      // modified.
      auto at = find(byText, key);
      // About one step in three removes, and many of those miss, which checks the false answer
      // too.
      if (random() % 3 == 0) {
        const bool removed = byText ? map->RemoveName(textOf(key).c_str(), true)
                                    : map->RemoveKey(key, true);
        ASSERT_EQ(removed, at != model.end());
        if (at != model.end()) model.erase(at);
      } else {
        const llk::Status s = byText ? map->SetObjectForName(textOf(key).c_str(), MakeItem(value))
                                     : map->SetObjectForKey(key, MakeItem(value));
        ASSERT_EQ(s, llk::kOk);
        if (at != model.end()) {
          // A replacement keeps its place, while a key that was removed and stored again goes to
          // the end.
          at->value = value;
        } else {
          model.push_back({byText, key, value});
        }
      }
      // Destroys items that were replaced or removed; a value the map failed to retain would be
      // lost here too.
      if (step % 100 == 0) pool_.Drain();
      ASSERT_EQ(map->Count(), model.size());
      // Probe a few positions so the cursor is exercised from all sides.
      if (!model.empty()) {
        // The model must not be empty here, as its size is the divisor.
        const uint32_t probe = random() % model.size();
        ASSERT_EQ(ValueOf(map->ObjectAt(probe, nullptr)), model[probe].value);
      }
    }
    for (uint32_t i = 0; i < model.size(); ++i) {
      const Entry& e = model[i];
      uint64_t key = 0;
      ASSERT_EQ(ValueOf(map->ObjectAt(i, &key)), e.value);
      // A text entry lists the checksum of its text, and a number entry lists the number itself.
      EXPECT_EQ(key, e.byText ? uint64_t{llk::Crc32Text(textOf(e.key).c_str())} : e.key);
      llk::pObject* found = e.byText ? map->ObjectForName(textOf(e.key).c_str()) : map->ObjectForKey(e.key);
      EXPECT_EQ(ValueOf(found), e.value);
    }
    // Walking backwards uses the cursor too.
    for (uint32_t i = static_cast<uint32_t>(model.size()); i-- > 0;) {
      ASSERT_EQ(ValueOf(map->ObjectAt(i, nullptr)), model[i].value);
    }
  }
}

}  // namespace
