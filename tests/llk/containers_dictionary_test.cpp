// cDictionary: typed values under text keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers_test_support.h"
#include "llk/containers/cDictionary.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/system/Crc32.h"

namespace {

using ktr_test::Item;
using ktr_test::MakeItem;
using ktr_test::ValueOf;
using llk::cDictionary;

// Checks a dictionary whose entries carry both a text key and a value kind. Tests store values
// through the typed setters and read them back through the typed getters, which answer false when
// the kind does not fit. Object values are followed through their reference counts: items come
// from MakeItem, draining the pool leaves the dictionary as their only owner, and destroyed_ then
// shows when each one is released.
class DictionaryTest : public ::testing::Test {
 protected:
  // Declared before the pool so that it outlives it: items dying in the pool's final drain still
  // write here.
  std::vector<int> destroyed_;
  llk::ScopedPool pool_;
};

TEST_F(DictionaryTest, CreationAndKind) {
  auto* plain = llk::CreateAutoreleased<cDictionary>();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->KindCode(), 0x0bu);
  EXPECT_STREQ(plain->ClassName(), "cDictionary");
  // Factors outside 0 to 1 are clamped to the nearer end.
  EXPECT_EQ(cDictionary::Create(4, 2.0f)->BalanceFactor(), 1.0f);
  EXPECT_EQ(cDictionary::Create(4, -0.5f)->BalanceFactor(), 0.0f);
}

TEST_F(DictionaryTest, GettersAnswerOnlyForTheirKind) {
  cDictionary* d = cDictionary::Create(2, 0);
  Item* item = MakeItem(1);
  ASSERT_TRUE(d->SetBool("flag", true));
  ASSERT_TRUE(d->SetUInt64("big", 0x123456789ull));
  ASSERT_TRUE(d->SetUInt16("small", 0xBEEF));
  ASSERT_TRUE(d->SetUInt32("mid", 77));
  ASSERT_TRUE(d->SetObject("thing", item));
  EXPECT_EQ(d->Count(), 5u);

  bool b = false;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  llk::pObject* o = nullptr;
  EXPECT_TRUE(d->GetBool("flag", &b));
  EXPECT_TRUE(b);
  // Integer kinds read across widths: a narrow getter cuts the value and a wide one extends it
  // with zeros.
  EXPECT_TRUE(d->GetUInt32("big", &u32));
  EXPECT_EQ(u32, 0x23456789u);  // the low 32 bits
  EXPECT_TRUE(d->GetUInt64("big", &u64));
  EXPECT_EQ(u64, 0x123456789ull);
  // u64 still holds 0x123456789 here, so reading 0xBEEF also proves that the whole output is
  // overwritten.
  EXPECT_TRUE(d->GetUInt64("small", &u64));
  EXPECT_EQ(u64, 0xBEEFu);
  EXPECT_TRUE(d->GetUInt32("mid", &u32));
  EXPECT_EQ(u32, 77u);
  EXPECT_TRUE(d->GetObject("thing", &o));
  EXPECT_EQ(o, item);

  // Wrong kinds and absent keys answer false and leave the output alone.
  u32 = 9;
  EXPECT_FALSE(d->GetUInt32("flag", &u32));
  EXPECT_EQ(u32, 9u);
  EXPECT_FALSE(d->GetBool("mid", &b));
  EXPECT_FALSE(d->GetObject("big", &o));
  EXPECT_FALSE(d->GetUInt64("thing", &u64));
  EXPECT_FALSE(d->GetBool("absent", &b));
  EXPECT_FALSE(d->Has("absent"));
  EXPECT_TRUE(d->Has("flag"));
}

TEST_F(DictionaryTest, SettingAPresentKeyChangesKindAndValueInPlace) {
  // The Ref keeps the dictionary alive when the pool is drained below.
  llk::Ref<cDictionary> d = cDictionary::Create(0, 0);
  d->SetObject("k", MakeItem(1, &destroyed_));
  pool_.Drain();
  ASSERT_TRUE(destroyed_.empty());
  Item* current = nullptr;
  d->GetObject("k", reinterpret_cast<llk::pObject**>(&current));
  // Setting the same object again must keep it alive.
  ASSERT_TRUE(d->SetObject("k", current));
  EXPECT_TRUE(destroyed_.empty());
  // The dictionary holds the only reference, so the new one must be retained before the old one is
  // released.
  EXPECT_EQ(current->RetainCount(), 1u);
  // A new kind releases the old object.
  ASSERT_TRUE(d->SetBool("k", false));
  EXPECT_EQ(destroyed_, std::vector<int>{1});
  EXPECT_EQ(d->Count(), 1u);
  // Starts as the opposite of the stored value, so that a getter that writes nothing is noticed.
  bool b = true;
  EXPECT_TRUE(d->GetBool("k", &b));
  EXPECT_FALSE(b);
  llk::pObject* o = nullptr;
  EXPECT_FALSE(d->GetObject("k", &o));
}

TEST_F(DictionaryTest, TextsWithTheSameChecksumAreDifferentKeys) {
  const char* a = "Node29685295";
  const char* b = "Node32060020";
  // The test means nothing unless the two texts really collide.
  ASSERT_EQ(llk::Crc32Text(a), llk::Crc32Text(b));
  cDictionary* d = cDictionary::Create(0, 0);
  d->SetUInt32(a, 1);
  // Finding b here would mean that the lookup trusted the checksum without comparing the text.
  EXPECT_FALSE(d->Has(b));
  d->SetUInt32(b, 2);
  EXPECT_EQ(d->Count(), 2u);
  uint32_t v = 0;
  EXPECT_TRUE(d->GetUInt32(a, &v));
  EXPECT_EQ(v, 1u);
  EXPECT_TRUE(d->GetUInt32(b, &v));
  EXPECT_EQ(v, 2u);
}

TEST_F(DictionaryTest, RemoveAllReleasesObjectsAndReusesNodes) {
  llk::Ref<cDictionary> d = cDictionary::Create(0, 0);
  for (int i = 0; i < 50; ++i) d->SetObject(("key" + std::to_string(i)).c_str(), MakeItem(i, &destroyed_));
  pool_.Drain();
  d->RemoveAll();
  EXPECT_EQ(d->Count(), 0u);
  EXPECT_EQ(destroyed_.size(), 50u);
  EXPECT_FALSE(d->Has("key3"));
  // Fresh keys after a full clear must work as in a new dictionary, with no trace of the old
  // entries.
  for (int i = 0; i < 50; ++i) d->SetUInt32(("other" + std::to_string(i)).c_str(), static_cast<uint32_t>(i));
  uint32_t v = 0;
  EXPECT_TRUE(d->GetUInt32("other49", &v));
  EXPECT_EQ(v, 49u);
  d->SetObject("last", MakeItem(99, &destroyed_));
  // Leaves the dictionary as sole owner of item 99, so dropping the dictionary has to destroy it.
  pool_.Drain();
  d = nullptr;  // destruction releases object values
  EXPECT_EQ(destroyed_.back(), 99);
}

}  // namespace
