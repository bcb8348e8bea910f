// cObjectQueue: priority order, ownership on Pop, removal, spare cells.
#include <gtest/gtest.h>

#include <vector>

#include "containers_test_support.h"
#include "llk/containers/cObjectQueue.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"

namespace {

using ktr_test::MakeItem;
using ktr_test::ValueOf;
using llk::cObjectQueue;

// Exercises a queue with 256 priorities, from 255 served first down to 0, with equal priorities
// served in arrival order. QueueOf numbers items by arrival, so an expected list such as {1, 2, 0}
// names positions in the priority list it was given. Items are autoreleased into pool_; tests
// about ownership drain it first so that the queue is the sole owner, then read destroyed_. That
// log is declared before the pool because items released with the pool still write to it.
class ObjectQueueTest : public ::testing::Test {
 protected:
  // Pushes items valued by their order of arrival at the given priorities.
  cObjectQueue* QueueOf(const std::vector<uint8_t>& priorities) {
    cObjectQueue* queue = cObjectQueue::Create(0);
    int value = 0;
    for (uint8_t p : priorities) EXPECT_EQ(queue->Push(MakeItem(value++, &destroyed_), p), llk::kOk);
    return queue;
  }
  // Popping with true leaves each item to the pool, so its value can still be read after it has
  // left the queue. The loop ends at the null an empty queue returns.
  static std::vector<int> PopAll(cObjectQueue* queue) {
    std::vector<int> out;
    while (llk::pObject* o = queue->Pop(true)) out.push_back(ValueOf(o));
    return out;
  }

  std::vector<int> destroyed_;
  llk::ScopedPool pool_;
};

TEST_F(ObjectQueueTest, HigherPrioritiesFirstEqualOnesInArrivalOrder) {
  EXPECT_EQ(PopAll(QueueOf({0, 255, 255})), (std::vector<int>{1, 2, 0}));
  // Priority 200 is item 3, 64 is item 4, 63 is item 5, the two 7s are items 1 and 6, and the two
  // 3s are items 0 and 2.
  EXPECT_EQ(PopAll(QueueOf({3, 7, 3, 200, 64, 63, 7})), (std::vector<int>{3, 4, 5, 1, 6, 0, 2}));
  cObjectQueue* empty = QueueOf({});
  EXPECT_EQ(empty->Pop(true), nullptr);
  EXPECT_EQ(empty->Peek(nullptr), nullptr);
  EXPECT_EQ(empty->KindCode(), 0x1cu);
  EXPECT_STREQ(empty->ClassName(), "cObjectQueue");
}

TEST_F(ObjectQueueTest, PushRefusesNull) {
  EXPECT_EQ(QueueOf({})->Push(nullptr, 1), llk::kNoMemory);
}

TEST_F(ObjectQueueTest, PopHandsOverTheQueuesReference) {
  llk::Ref<cObjectQueue> queue = QueueOf({1, 2});
  pool_.Drain();  // the queue is the only owner of its items
  // With false the caller receives the queue's own reference, hence the count of 1 and the Release
  // below.
  llk::pObject* owned = queue->Pop(false);
  EXPECT_EQ(ValueOf(owned), 1);
  EXPECT_EQ(owned->RetainCount(), 1u);
  EXPECT_TRUE(destroyed_.empty());
  owned->Release();
  EXPECT_EQ(destroyed_, std::vector<int>{1});

  // With true that reference goes to pool_ instead, so the item survives until the next drain.
  llk::pObject* pooled = queue->Pop(true);
  EXPECT_EQ(ValueOf(pooled), 0);
  EXPECT_EQ(destroyed_, std::vector<int>{1});
  pool_.Drain();
  EXPECT_EQ(destroyed_, (std::vector<int>{1, 0}));
}

TEST_F(ObjectQueueTest, PeekShowsWhatPopWouldReturn) {
  cObjectQueue* queue = QueueOf({5, 9, 9});
  uint8_t priority = 0;
  EXPECT_EQ(ValueOf(queue->Peek(&priority)), 1);
  EXPECT_EQ(priority, 9);
  // PeekAt looks in exactly one bucket: item 0 sits at 5, and bucket 4 is empty although others
  // are not.
  EXPECT_EQ(ValueOf(queue->PeekAt(5)), 0);
  EXPECT_EQ(queue->PeekAt(4), nullptr);
  EXPECT_EQ(queue->Count(), 3u);
  EXPECT_EQ(queue->CountAt(9), 2u);
}

TEST_F(ObjectQueueTest, RemovalByBucketAnywhereAndByPredicate) {
  llk::Ref<cObjectQueue> queue = QueueOf({4, 4, 8, 0});
  // These plain pointers stay valid after removal because pool_ still holds the items and is not
  // drained in this test.
  llk::pObject* first = queue->PeekAt(4);
  llk::pObject* high = queue->PeekAt(8);
  // Only the named bucket is searched, so an item queued at 4 is not found at 8 and stays queued.
  EXPECT_EQ(queue->Remove(first, 8), llk::kNotFound);
  EXPECT_TRUE(queue->Contains(first));
  EXPECT_EQ(queue->Remove(first, 4), llk::kOk);
  EXPECT_FALSE(queue->Contains(first));
  EXPECT_EQ(queue->RemoveAnywhere(high), llk::kOk);
  EXPECT_EQ(queue->RemoveAnywhere(high), llk::kNotFound);

  // A queue holding the same object twice loses the lowest bucket's copy first.
  auto* twice = MakeItem(42);
  queue->Push(twice, 200);
  queue->Push(twice, 100);
  EXPECT_EQ(queue->RemoveAnywhere(twice), llk::kOk);
  EXPECT_EQ(queue->CountAt(100), 0u);
  EXPECT_EQ(queue->CountAt(200), 1u);

  // Predicates see buckets from 255 down, each in arrival order.
  std::vector<int> seen;
  queue->RemoveIf(
      [](llk::pObject* object, uint8_t priority, void* context) {
        static_cast<std::vector<int>*>(context)->push_back(ValueOf(object));
        // Returning true removes the item, here only the copy of 42 left at 200.
        return priority == 200;
      },
      &seen);
  // Left over are 42 at 200, item 1 at 4 and item 3 at 0; items 0 and 2 were removed above.
  EXPECT_EQ(seen, (std::vector<int>{42, 1, 3}));
  EXPECT_EQ(PopAll(queue), (std::vector<int>{1, 3}));
}

TEST_F(ObjectQueueTest, KeepsAtMostSixtyFourSpareCells) {
  cObjectQueue* queue = cObjectQueue::Create(3);
  EXPECT_EQ(queue->SpareCount(), 3u);
  queue->Push(MakeItem(1), 0);
  // A push takes its cell from the spares first: 3 become 2.
  EXPECT_EQ(queue->SpareCount(), 2u);
  for (int i = 0; i < 100; ++i) queue->Push(MakeItem(i), static_cast<uint8_t>(i));
  EXPECT_EQ(queue->SpareCount(), 0u);
  queue->RemoveAll();
  EXPECT_EQ(queue->Count(), 0u);
  // 101 items give back 101 cells, of which 64 are kept.
  EXPECT_EQ(queue->SpareCount(), 64u);
  EXPECT_EQ(queue->Pop(true), nullptr);
}

TEST_F(ObjectQueueTest, DestroyingTheQueueReleasesWhatItHolds) {
  {
    llk::Ref<cObjectQueue> queue = QueueOf({1, 1, 2});
    pool_.Drain();
    EXPECT_TRUE(destroyed_.empty());
  }
  EXPECT_EQ(destroyed_.size(), 3u);
}

}  // namespace
