// cObjectPool and cObjectTuple.
#include <gtest/gtest.h>

#include <vector>

#include "containers_test_support.h"
#include "llk/containers/cObjectPool.h"
#include "llk/containers/cObjectTuple.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"

namespace {

using ktr_test::MakeItem;
using ktr_test::ValueOf;

// Checks a bounded first-in, first-out store and a fixed row of slots by watching when their items
// die. Items from MakeItem are autoreleased into pool_ and log their number in destroyed_, so a
// test drains pool_ to leave the container as sole owner and then reads the log. The log is
// declared before the pool and therefore outlives it, since items released with the pool still
// write to it.
class PoolTupleTest : public ::testing::Test {
 protected:
  std::vector<int> destroyed_;
  llk::ScopedPool pool_;
};

TEST_F(PoolTupleTest, PoolWithMaximumRefusesBeyondIt) {
  llk::cObjectPool* pool = llk::cObjectPool::Create(16, 8);
  // Values 0 to 7 use up the maximum of 8, so the next Put has to fail.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(pool->Put(MakeItem(i)), llk::kOk);
  auto* ninth = MakeItem(8);
  EXPECT_EQ(pool->Put(ninth), llk::kLimitReached);
  EXPECT_EQ(ninth->RetainCount(), 1u);  // the caller keeps its reference
  EXPECT_EQ(pool->Count(), 8u);
  EXPECT_EQ(pool->KindCode(), 0x1bu);
  EXPECT_STREQ(pool->ClassName(), "cObjectPool");
}

TEST_F(PoolTupleTest, PoolHandsOutTheFirstPutFirstAutoreleased) {
  llk::Ref<llk::cObjectPool> pool = llk::CreateAutoreleased<llk::cObjectPool>();
  pool->Put(MakeItem(1, &destroyed_));
  pool->Put(MakeItem(2, &destroyed_));
  // Draining drops the references MakeItem left in pool_; from here only the object pool keeps
  // both items alive.
  pool_.Drain();
  EXPECT_TRUE(destroyed_.empty());
  llk::pObject* taken = pool->Take();
  EXPECT_EQ(ValueOf(taken), 1);
  EXPECT_EQ(pool->Count(), 1u);
  // Take moved the object pool's reference to pool_, so item 1 lives exactly until this drain.
  pool_.Drain();
  EXPECT_EQ(destroyed_, std::vector<int>{1});
  EXPECT_EQ(ValueOf(pool->Take()), 2);
  EXPECT_EQ(pool->Take(), nullptr);
  EXPECT_EQ(pool->Put(nullptr), llk::kNoMemory);
}

TEST_F(PoolTupleTest, TupleSlotsRetainAndReplace) {
  llk::cObjectTuple* tuple = llk::cObjectTuple::Create(3);
  ASSERT_NE(tuple, nullptr);
  EXPECT_EQ(tuple->KindCode(), 0x28u);
  EXPECT_STREQ(tuple->ClassName(), "cObjectTuple");
  auto* a = MakeItem(1, &destroyed_);
  auto* b = MakeItem(2, &destroyed_);
  // Three slots have the indexes 0 to 2, so 3 is the first one out of range.
  EXPECT_EQ(tuple->Set(3, a), llk::kOutOfRange);
  EXPECT_EQ(tuple->Get(3), nullptr);
  EXPECT_EQ(tuple->Get(0), nullptr);
  EXPECT_EQ(tuple->Set(0, a), llk::kOk);
  EXPECT_EQ(tuple->Set(0, a), llk::kOk);  // the same object again changes nothing
  // One reference belongs to pool_ and one to slot 0; a second retain by the repeated Set would
  // show as 3.
  EXPECT_EQ(a->RetainCount(), 2u);
  EXPECT_EQ(tuple->Set(0, b), llk::kOk);
  EXPECT_EQ(a->RetainCount(), 1u);
  EXPECT_EQ(tuple->Get(0), b);
  EXPECT_EQ(tuple->Set(0, nullptr), llk::kOk);
  EXPECT_EQ(b->RetainCount(), 1u);
  EXPECT_EQ(llk::CreateAutoreleased<llk::cObjectTuple>(), nullptr);  // needs a slot count
}

TEST_F(PoolTupleTest, TupleReleasesItsSlotsWhenDestroyed) {
  {
    llk::Ref<llk::cObjectTuple> tuple = llk::cObjectTuple::Create(2);
    tuple->Set(1, MakeItem(7, &destroyed_));
    // Afterwards the Ref alone holds the tuple and slot 1 alone holds item 7, so leaving the block
    // destroys both.
    pool_.Drain();
    EXPECT_TRUE(destroyed_.empty());
  }
  EXPECT_EQ(destroyed_, std::vector<int>{7});
}

}  // namespace
