// Reference counting and per-thread autorelease pools.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/text/cString.h"

namespace {

using llk::pObject;

// Records the order in which tracked objects are destroyed.
std::vector<int>* gDestroyed = nullptr;

// Logs its id on destruction, but only while gDestroyed points to a log, so it can also be used
// outside the ObjectsTest fixture.
class Tracked : public pObject {
 public:
  llk::Status Init(int id) {
    id_ = id;
    return llk::kOk;
  }
  ~Tracked() override {
    if (gDestroyed) gDestroyed->push_back(id_);
  }
  int id_ = 0;
};

// Init reports a failure, which makes CreateAutoreleased return null instead of an object.
class FailingInit : public pObject {
 public:
  llk::Status Init() override { return llk::kNotSupported; }
};

// Points the global log at a fresh vector for each test and clears it before that vector goes
// away. Pools are locals of the test bodies, so they are drained before TearDown, while the log is
// still connected.
class ObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override { gDestroyed = &destroyed_; }
  void TearDown() override { gDestroyed = nullptr; }
  std::vector<int> destroyed_;
};

TEST_F(ObjectsTest, UnretainedObjectDiesAtDrainRetainedOneAtRelease) {
  llk::ScopedPool pool;
  Tracked* loose = llk::CreateAutoreleased<Tracked>(1);
  Tracked* kept = llk::CreateAutoreleased<Tracked>(2);
  ASSERT_TRUE(loose && kept);
  // The count is now 2, one for the pool and one for the test; the drain takes only the pool's.
  kept->Retain();
  pool.Drain();
  EXPECT_EQ(destroyed_, std::vector<int>{1});
  EXPECT_EQ(kept->RetainCount(), 1u);
  EXPECT_EQ(kept->Release(), 0u);
  EXPECT_EQ(destroyed_, (std::vector<int>{1, 2}));
}

// A block of the pool holds 64 objects, so the 65th opens a second one. That newer block is
// drained first, which puts 65 at index 0 and object i at index i for 1 to 64.
TEST_F(ObjectsTest, SixtyFiveObjectsDrainNewestBlockFirstThenInAddOrder) {
  llk::ScopedPool pool;
  for (int i = 1; i <= 65; ++i) ASSERT_NE(llk::CreateAutoreleased<Tracked>(i), nullptr);
  pool.Drain();
  ASSERT_EQ(destroyed_.size(), 65u);
  EXPECT_EQ(destroyed_.front(), 65);
  for (int i = 1; i <= 64; ++i) EXPECT_EQ(destroyed_[i], i);
}

TEST_F(ObjectsTest, TwiceAutoreleasedAndRetainedSurvivesOneDrainWithCountOne) {
  llk::ScopedPool pool;
  Tracked* object = llk::CreateAutoreleased<Tracked>(7);
  object->Retain();
  object->Retain();
  // The count stays 3, but two of those references now belong to the pool; the drain drops both
  // and leaves 1.
  object->Autorelease();
  pool.Drain();
  EXPECT_TRUE(destroyed_.empty());
  EXPECT_EQ(object->RetainCount(), 1u);
  object->Release();
  EXPECT_EQ(destroyed_, std::vector<int>{7});
}

TEST_F(ObjectsTest, FailedInitReturnsNullAndPoolsNothing) {
  llk::ScopedPool pool;
  EXPECT_EQ(llk::CreateAutoreleased<FailingInit>(), nullptr);
  // No block was even allocated, so the failed object never entered the pool.
  EXPECT_EQ(pool.Get()->first, nullptr);
}

TEST_F(ObjectsTest, DestructorAutoreleasingIntoTheSamePoolIsDrainedToo) {
  struct Chained : pObject {
    // Runs in the middle of a drain and adds a new object to the pool being drained. The drain has
    // to go on until nothing is left, or 99 would stay behind.
    ~Chained() override { llk::CreateAutoreleased<Tracked>(99); }
  };
  llk::ScopedPool pool;
  llk::CreateAutoreleased<Chained>();
  pool.Drain();
  EXPECT_EQ(destroyed_, std::vector<int>{99});
  EXPECT_EQ(pool.Get()->first, nullptr);
}

TEST_F(ObjectsTest, PoppingAnOuterPoolKeepsTheInnerOneCurrent) {
  llk::cAutoreleasePool outer, inner;
  llk::PoolPush(&outer);
  llk::CreateAutoreleased<Tracked>(1);
  llk::PoolPush(&inner);
  testing::internal::CaptureStderr();
  // The outer pool is not the innermost here, so the pop writes an error trace, yet still releases
  // object 1.
  llk::PoolPop(&outer);
  const std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("[E] 0x"), std::string::npos);
  EXPECT_NE(trace.find("Autorelease pool deleted without being the top!"), std::string::npos);
  EXPECT_EQ(destroyed_, std::vector<int>{1});  // the popped pool is drained all the same
  EXPECT_EQ(llk::InnermostPool(), &inner);
  llk::PoolPop(&inner);  // the inner pool hands back to the outer one it was opened in
  EXPECT_EQ(llk::InnermostPool(), &outer);
  llk::PoolPop(&outer);
  EXPECT_EQ(llk::InnermostPool(), nullptr);
}

TEST(ObjectsDeathTest, AutoreleaseWithoutAPoolStopsTheProcess) {
  // This style runs the test binary anew for the child process instead of continuing in a forked
  // copy, which matters once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto* object = new Tracked;
        object->Autorelease();
      },
      "Object autoreleased without a pool!");
}

TEST(ObjectsTest2, DescribeNamesClassAndUpperCaseAddress) {
  llk::ScopedPool pool;
  llk::cString* text = llk::cString::WithText("x", false);
  llk::cString* description = text->Describe();
  char expected[64];
  // The digits are upper case and unpadded, while the 0x in front is lower case.
  std::snprintf(expected, sizeof expected, "<cString: 0x%lX>", reinterpret_cast<unsigned long>(text));
  EXPECT_STREQ(description->Text(), expected);
}

TEST(RefTest, RetainsBorrowedAndAdoptsOwned) {
  llk::ScopedPool pool;
  llk::cString* borrowed = llk::cString::WithText("a", false);
  {
    llk::Ref<llk::cString> ref(borrowed);
    EXPECT_EQ(borrowed->RetainCount(), 2u);
    // A copy retains, giving 3; the move below only passes that reference on, so the count stays
    // and the source becomes empty.
    llk::Ref<llk::cString> copy = ref;
    EXPECT_EQ(borrowed->RetainCount(), 3u);
    llk::Ref<llk::cString> moved = std::move(copy);
    EXPECT_EQ(borrowed->RetainCount(), 3u);
    EXPECT_FALSE(copy);
  }
  EXPECT_EQ(borrowed->RetainCount(), 1u);
  // Copy returns a reference the caller owns. Adopt takes it over without retaining; the plain
  // constructor would make it 2 and leak one.
  llk::Ref<llk::cString> owned = llk::Ref<llk::cString>::Adopt(borrowed->Copy());
  EXPECT_EQ(owned->RetainCount(), 1u);
}

}  // namespace
