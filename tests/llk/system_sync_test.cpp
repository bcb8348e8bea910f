// Re-entrant mutex, whistle, semaphore and junction.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/platform/Clock.h"
#include "llk/system/Clock.h"
#include "llk/system/cJunction.h"
#include "llk/system/cMutex.h"
#include "llk/system/cSemaphore.h"
#include "llk/system/cWhistle.h"

namespace {

using llk::Ref;

// Polls until the condition holds; the bound only keeps a broken build from
// hanging forever.
template <class Condition>
bool Eventually(Condition condition) {
  // At 1 ms or more a round, this gives up after 20 seconds at the earliest.
  for (int i = 0; i < 20000; ++i) {
    if (condition()) return true;
    llk::SleepFor(1);
  }
  // One more look after the last sleep, so a condition that came true during it still counts.
  return condition();
}

// The fraction is cut off, so a difference of two readings can be nearly 1 ms off either way: from
// 5.9 to 7.0 ms it gives 2.
uint64_t NowMs() { return llk::platform::MonotonicNanoseconds() / 1000000u; }

// Gives each test a pool of its own. As a fixture member, it outlives the locals of the test body,
// including the Ref objects.
class SyncTest : public ::testing::Test {
 protected:
  llk::ScopedPool pool_;
};

TEST_F(SyncTest, KindCodesAndClassNames) {
  Ref<llk::cMutex> mutex = llk::cMutex::Create();
  ASSERT_TRUE(mutex);
  const llk::pObject* objects[] = {mutex.get(), llk::cWhistle::Create(mutex), llk::cSemaphore::Create(),
                                   llk::cJunction::Create()};
  const struct {
    uint32_t kind;
    const char* name;
  } expected[] = {{0x0e, "cMutex"}, {0x06, "cWhistle"}, {0x2a, "cSemaphore"}, {0x2c, "cJunction"}};
  // The index pairs both arrays, so a new class needs its entry at the same place in each.
  for (size_t i = 0; i < std::size(objects); ++i) {
    ASSERT_NE(objects[i], nullptr) << expected[i].name;
    EXPECT_EQ(objects[i]->KindCode(), expected[i].kind);
    EXPECT_STREQ(objects[i]->ClassName(), expected[i].name);
  }
  EXPECT_EQ(llk::cWhistle::Create(nullptr), nullptr);
}

// The main thread takes two levels and gives back one, which leaves one. If the Unlock from the
// other thread counted, none would be left and that thread could enter during the sleep.
TEST_F(SyncTest, MutexIsReentrantAndExcludesOtherThreads) {
  Ref<llk::cMutex> mutex = llk::cMutex::Create();
  ASSERT_EQ(mutex->Lock(), llk::kOk);
  ASSERT_EQ(mutex->Lock(), llk::kOk);
  std::atomic<bool> taken{false};
  std::thread other([&] {
    mutex->Unlock();  // not the owner: ignored
    mutex->Lock();
    taken = true;
    mutex->Unlock();
  });
  mutex->Unlock();
  // Still held once: the other thread must not get in.
  llk::SleepFor(20);
  EXPECT_FALSE(taken);
  EXPECT_TRUE(mutex->IsHeldByCaller());
  mutex->Unlock();
  // The join must follow the last Unlock; before it, the other thread would still be blocked in
  // Lock and both would hang.
  other.join();
  EXPECT_TRUE(taken);
  EXPECT_FALSE(mutex->IsLocked());
}

// Threads that wait on one whistle and record the order in which they wake.
class WhistleWaiters {
 public:
  // The mutex is kept as a plain pointer, so the caller must keep it alive longer than this
  // object.
  explicit WhistleWaiters(llk::cMutex* mutex) : mutex_(mutex), whistle_(llk::cWhistle::Create(mutex)) {}
  // Wakes whoever still waits before joining. Without the signal, a test that stops early would
  // hang in join, and destroying unjoined threads would end the program.
  ~WhistleWaiters() {
    whistle_->Signal(true);
    for (auto& t : threads_) t.join();
  }

  // Starts waiter number id and returns once it is in the whistle's list.
  void Start(int id) {
    // Taken before the thread starts, so that before + 1 can only mean that the new waiter has
    // joined the list. No other waiter may leave meanwhile.
    const uint32_t before = whistle_->WaitingCount();
    threads_.emplace_back([this, id] {
      mutex_->Lock();
      mutex_->Lock();  // held twice: the wait must release both levels
      const llk::Status status = whistle_->Wait();
      // Wait returns with the mutex held again, which is what protects woken_ here. A failed wait
      // is recorded as a negative id and so breaks the expected list.
      woken_.push_back(status == llk::kOk ? id : -id);
      mutex_->Unlock();
      mutex_->Unlock();
    });
    // Returning only now fixes the queue order: the next waiter can't get in ahead of this one.
    ASSERT_TRUE(Eventually([&] { return whistle_->WaitingCount() == before + 1; }));
  }
  // Copies the list under the mutex until it has atLeast entries. It returns what is there even
  // after giving up, and surplus entries stay in, so the caller's comparison shows both missing
  // and extra wake-ups.
  std::vector<int> Woken(size_t atLeast) {
    std::vector<int> copy;
    Eventually([&] {
      mutex_->Lock();
      copy = woken_;
      mutex_->Unlock();
      return copy.size() >= atLeast;
    });
    return copy;
  }
  llk::cWhistle* whistle() { return whistle_; }

 private:
  llk::cMutex* mutex_;
  Ref<llk::cWhistle> whistle_;
  std::vector<int> woken_;
  std::vector<std::thread> threads_;
};

TEST_F(SyncTest, SignalOneWakesWaitersInTheOrderTheyStarted) {
  Ref<llk::cMutex> mutex = llk::cMutex::Create();
  WhistleWaiters waiters(mutex);
  for (int id = 1; id <= 3; ++id) waiters.Start(id);
  EXPECT_EQ(waiters.whistle()->Signal(false), llk::kOk);
  // Waiting for the record before the next signal ties each wake-up to its own signal.
  EXPECT_EQ(waiters.Woken(1), std::vector<int>{1});
  EXPECT_EQ(waiters.whistle()->WaitingCount(), 2u);
  waiters.whistle()->Signal(false);
  EXPECT_EQ(waiters.Woken(2), (std::vector<int>{1, 2}));
  waiters.whistle()->Signal(false);
  EXPECT_EQ(waiters.Woken(3), (std::vector<int>{1, 2, 3}));
}

TEST_F(SyncTest, SignalAllWakesEveryWaiterAndWithoutWaitersDoesNothing) {
  Ref<llk::cMutex> mutex = llk::cMutex::Create();
  WhistleWaiters waiters(mutex);
  // A signal without waiters must not be stored, or the first waiter started below would pass
  // straight through.
  EXPECT_EQ(waiters.whistle()->Signal(true), llk::kOk);
  for (int id = 1; id <= 3; ++id) waiters.Start(id);
  waiters.whistle()->Signal(true);
  std::vector<int> woken = waiters.Woken(3);
  // All waiters wake together and then compete for the mutex, so only the set of ids is fixed, not
  // their order.
  std::sort(woken.begin(), woken.end());
  EXPECT_EQ(woken, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(waiters.whistle()->WaitingCount(), 0u);
}

TEST_F(SyncTest, TimedWaitRunsOutWithNothingLeft) {
  Ref<llk::cMutex> mutex = llk::cMutex::Create();
  Ref<llk::cWhistle> whistle = llk::cWhistle::Create(mutex);
  mutex->Lock();
  const uint64_t start = NowMs();
  // The argument works both ways: the limit in milliseconds goes in, and what is left of it comes
  // out.
  uint32_t left = 100;
  EXPECT_EQ(whistle->TimedWait(&left), llk::kTimedOut);
  EXPECT_GE(NowMs() - start, 99u);
  EXPECT_EQ(left, 0u);
  EXPECT_TRUE(mutex->IsHeldByCaller());
  EXPECT_EQ(whistle->WaitingCount(), 0u);  // the timed-out record is gone
  // A limit of 0 runs out as well, though the call is otherwise valid because the mutex is still
  // held.
  left = 0;
  EXPECT_EQ(whistle->TimedWait(&left), llk::kTimedOut);
  EXPECT_EQ(whistle->TimedWait(nullptr), llk::kNoMemory);
  mutex->Unlock();
  EXPECT_EQ(whistle->Wait(), llk::kRefused);  // not holding the mutex
  EXPECT_EQ(whistle->TimedWait(&left), llk::kRefused);
}

TEST_F(SyncTest, SignalledTimedWaitStoresTheTimeLeft) {
  Ref<llk::cMutex> mutex = llk::cMutex::Create();
  Ref<llk::cWhistle> whistle = llk::cWhistle::Create(mutex);
  uint32_t left = 10000;
  llk::Status status = llk::kFailure;
  uint64_t waited = 0;
  std::thread waiter([&] {
    mutex->Lock();
    const uint64_t start = NowMs();
    status = whistle->TimedWait(&left);
    waited = NowMs() - start;
    mutex->Unlock();
  });
  ASSERT_TRUE(Eventually([&] { return whistle->WaitingCount() == 1; }));
  // The waiter is already in the list, so these 30 ms count fully against its limit and at most
  // 9970 can be left.
  llk::SleepFor(30);
  whistle->Signal(false);
  waiter.join();
  EXPECT_EQ(status, llk::kOk);
  EXPECT_LE(left, 10000u - 30u);
  // Rounded up, so at most one millisecond more than measured out here.
  EXPECT_GE(left + 1, 10000u - waited - 1);
}

TEST_F(SyncTest, TimedWaitAnswersBusyWhileAPickedWaiterHasNotLeft) {
  Ref<llk::cMutex> mutex = llk::cMutex::Create();
  Ref<llk::cWhistle> whistle = llk::cWhistle::Create(mutex);
  llk::Status status = llk::kFailure;
  std::thread waiter([&] {
    mutex->Lock();
    status = whistle->Wait();
    mutex->Unlock();
  });
  ASSERT_TRUE(Eventually([&] { return whistle->WaitingCount() == 1; }));
  // Taking the mutex before the signal keeps the picked waiter from finishing its wait, so the
  // state under test lasts until the Unlock.
  mutex->Lock();
  whistle->Signal(false);  // the waiter cannot leave while this thread holds the mutex
  uint32_t left = 50;
  EXPECT_EQ(whistle->TimedWait(&left), llk::kWaitBusy);
  // A busy answer comes without waiting and leaves the caller's limit as it was.
  EXPECT_EQ(left, 50u);
  mutex->Unlock();
  waiter.join();
  EXPECT_EQ(status, llk::kOk);
  mutex->Lock();
  left = 1;
  EXPECT_EQ(whistle->TimedWait(&left), llk::kTimedOut);  // the earlier signal is taken up
  mutex->Unlock();
}

TEST_F(SyncTest, SemaphoreWaitsForItsState) {
  Ref<llk::cSemaphore> semaphore = llk::cSemaphore::Create();
  uint32_t left = 0;
  // With a limit of 0, kOk doesn't prove that the state was reached: the same wait with 30 ms
  // below times out.
  EXPECT_EQ(semaphore->WaitForState(1, &left), llk::kOk);  // a zero poll does not wait
  left = 30;
  EXPECT_EQ(semaphore->WaitForState(1, &left), llk::kTimedOut);
  EXPECT_EQ(left, 0u);
  left = 0;
  EXPECT_EQ(semaphore->WaitForState(0, &left), llk::kOk);

  // Intermediate states wake the waiter without ending its wait.
  llk::Status status = llk::kFailure;
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    uint32_t limit = llk::kWaitForever;
    status = semaphore->WaitForState(2, &limit);
    returned = true;
  });
  // The sleeps only make it likely that the waiter is already blocked. If it starts late, the
  // outcome is the same, since state 1 doesn't end its wait either way.
  llk::SleepFor(10);
  semaphore->SetState(1);
  llk::SleepFor(10);
  EXPECT_FALSE(returned);
  semaphore->SetState(2);
  waiter.join();
  EXPECT_EQ(status, llk::kOk);
  EXPECT_EQ(semaphore->State(), 2);
}

TEST_F(SyncTest, SemaphoreWaitsForAnyChange) {
  Ref<llk::cSemaphore> semaphore = llk::cSemaphore::Create();
  // 9 is a value the semaphore never had here, so the 0 found below shows that the state is stored
  // even on a time-out.
  uint8_t seen = 9;
  // A zero time-out only looks; a changed state answers at once.
  EXPECT_EQ(semaphore->WaitForChange(0, 0, &seen), llk::kTimedOut);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(semaphore->WaitForChange(0, 20, &seen), llk::kTimedOut);
  EXPECT_EQ(semaphore->WaitForChange(1, 0, &seen), llk::kOk);
  // Whichever state comes next ends the wait, and the waiter sees it.
  llk::Status status = llk::kFailure;
  std::thread waiter([&] { status = semaphore->WaitForChange(0, llk::kWaitForever, &seen); });
  // This may run before the waiter looks. State 2 differs from the known 0 in either case, so the
  // wait ends with the same answer.
  semaphore->SetState(2);
  waiter.join();
  EXPECT_EQ(status, llk::kOk);
  EXPECT_EQ(seen, 2);
}

TEST_F(SyncTest, SemaphoreKeepsItsTimeLimitUnderRepeatedWakeUps) {
  // Other states keep waking the waiter. Its limit must hold as a whole: not
  // used up early by rounding each short wait up to a millisecond, and ending
  // in a time-out, never in success, when the awaited state never comes.
  Ref<llk::cSemaphore> semaphore = llk::cSemaphore::Create();
  llk::Status status = llk::kOk;
  uint32_t left = 40;
  uint64_t waited = 0;
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    const uint64_t start = NowMs();
    status = semaphore->WaitForState(5, &left);
    waited = NowMs() - start;
    returned = true;
  });
  // Alternates between states 0 and 1, never 5, until the waiter gives up. The counter wraps from
  // 255 to 0, which keeps the alternation.
  for (uint8_t i = 0; !returned; ++i) semaphore->SetState(i % 2);
  waiter.join();
  EXPECT_EQ(status, llk::kTimedOut);
  EXPECT_EQ(left, 0u);
  EXPECT_GE(waited, 39u);
}

TEST_F(SyncTest, ClosedJunctionRefusesAtOnceOrAfterTheWait) {
  Ref<llk::cJunction> junction = llk::cJunction::Create();
  EXPECT_TRUE(junction->IsOpen());
  EXPECT_EQ(junction->Enter(0), llk::kOk);
  junction->Leave();
  junction->Leave();  // unmatched: ignored
  EXPECT_EQ(junction->HolderCount(), 0u);
  EXPECT_EQ(junction->CloseAndDrain(0), llk::kOk);  // nobody inside
  EXPECT_FALSE(junction->IsOpen());
  // The limit decides the answer of a closed junction: 0 gives kClosed at once, while 20 waits for
  // an opening and then gives kTimedOut.
  EXPECT_EQ(junction->Enter(0), llk::kClosed);
  EXPECT_EQ(junction->Enter(20), llk::kTimedOut);
  EXPECT_EQ(junction->HolderCount(), 0u);
}

TEST_F(SyncTest, JunctionWaiterEntersWhenItOpens) {
  Ref<llk::cJunction> junction = llk::cJunction::Create();
  junction->SetOpen(false);
  llk::Status status = llk::kFailure;
  std::thread caller([&] { status = junction->Enter(llk::kWaitForever); });
  llk::SleepFor(10);
  // A thread waiting at the junction isn't counted as a holder until it is let in.
  EXPECT_EQ(junction->HolderCount(), 0u);
  junction->SetOpen(true);
  caller.join();
  EXPECT_EQ(status, llk::kOk);
  // The caller never called Leave, so its entry still counts although the thread has ended.
  EXPECT_EQ(junction->HolderCount(), 1u);
}

TEST_F(SyncTest, CloseAndDrainReturnsWhenTheLastHolderLeaves) {
  Ref<llk::cJunction> junction = llk::cJunction::Create();
  constexpr int kHolders = 4;
  std::atomic<int> inside{0};
  std::atomic<bool> release{false};
  std::vector<std::thread> holders;
  for (int i = 0; i < kHolders; ++i) {
    holders.emplace_back([&] {
      ASSERT_EQ(junction->Enter(0), llk::kOk);
      ++inside;
      while (!release) llk::SleepFor(1);
      junction->Leave();
    });
  }
  ASSERT_TRUE(Eventually([&] { return inside == kHolders; }));
  // The four holders are still inside, so the drain runs out of time. The junction stays closed
  // all the same, as the refused Enter below shows.
  EXPECT_EQ(junction->CloseAndDrain(10), llk::kTimedOut);
  EXPECT_EQ(junction->Enter(0), llk::kClosed);
  // Whether the drain begins before or after the release, it can return kOk only once all four
  // holders have left.
  std::thread drainer([&] { EXPECT_EQ(junction->CloseAndDrain(llk::kWaitForever), llk::kOk); });
  release = true;
  drainer.join();
  for (auto& t : holders) t.join();
  EXPECT_EQ(junction->HolderCount(), 0u);
}

}  // namespace
