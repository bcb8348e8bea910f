// Threads and the buffer producer.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/runtime/cBufferProducer.h"
#include "llk/runtime/pThread.h"
#include "tests/llk/runtime_test_support.h"

namespace llk {
namespace {

using test_support::Gate;

class cGatedThread : public pThread {
 public:
  ~cGatedThread() override {
    gate.Open();
    Wait(0);
  }
  uint32_t Run() override {
    ++runs;
    self.store(Current());
    entered.Open();
    gate.Pass();
    return 42;
  }
  Gate gate;
  Gate entered;
  std::atomic<int> runs{0};
  std::atomic<pThread*> self{nullptr};
};

TEST(RuntimeThread, RunsOnceStoresExitCodeAndKnowsItself) {
  ScopedPool pool;
  Ref<cGatedThread> thread = CreateAutoreleased<cGatedThread>();
  ASSERT_TRUE(thread);
  EXPECT_FALSE(thread->IsRunning());
  EXPECT_EQ(thread->Wait(0), kOk);  // never started: nothing to wait for
  ASSERT_EQ(thread->Start(), kOk);
  thread->entered.Pass();
  EXPECT_TRUE(thread->IsRunning());
  // A second start while running starts nothing.
  EXPECT_EQ(thread->Start(), kOk);
  EXPECT_EQ(thread->Wait(20), kTimedOut);
  EXPECT_EQ(thread->self.load(), thread.get());
  EXPECT_EQ(pThread::Current(), nullptr);  // the test's own thread
  EXPECT_NE(thread->ThreadId(), 0u);
  thread->gate.Open();
  EXPECT_EQ(thread->Wait(0), kOk);
  EXPECT_TRUE(thread->HasFinished());
  EXPECT_FALSE(thread->IsRunning());
  EXPECT_EQ(thread->ExitCode(), 42u);
  EXPECT_EQ(thread->runs.load(), 1);
  // Once ended it can run again.
  ASSERT_EQ(thread->Start(), kOk);
  EXPECT_EQ(thread->Wait(0), kOk);
  EXPECT_EQ(thread->runs.load(), 2);
}

TEST(RuntimeThread, BaseRefusesStopRequestsAndChecksPriorityLevels) {
  ScopedPool pool;
  Ref<cGatedThread> thread = CreateAutoreleased<cGatedThread>();
  EXPECT_EQ(thread->RequestStop(), kNotSupported);
  EXPECT_EQ(thread->SetPriority(7), kOutOfRange);
  // Every level is accepted; a level the system refuses (raising priority
  // without privileges) silently leaves the default.
  for (uint32_t level = 0; level <= pThread::kPriorityTimeCritical; ++level) {
    EXPECT_EQ(thread->SetPriority(level), kOk) << level;
  }
  thread->gate.Open();
  ASSERT_EQ(thread->Start(), kOk);
  EXPECT_EQ(thread->SetPriority(pThread::kPriorityTimeCritical), kOk);
  EXPECT_EQ(thread->Wait(0), kOk);
}

class cSelfWaitingThread : public pThread {
 public:
  uint32_t Run() override { return Wait(0); }
};

TEST(RuntimeThread, WaitingForItselfIsRefused) {
  ScopedPool pool;
  Ref<cSelfWaitingThread> thread = CreateAutoreleased<cSelfWaitingThread>();
  ASSERT_EQ(thread->Start(), kOk);
  ASSERT_EQ(thread->Wait(0), kOk);
  EXPECT_EQ(thread->ExitCode(), kRefused);
}

// Destroying a thread object waits until its thread has ended. What the
// thread touches lives outside the object: the subclass's part is gone
// before the base destructor waits.
struct SlowRun {
  Gate started;
  Gate release;
  std::atomic<bool> ended{false};
};

class cSlowThread : public pThread {
 public:
  explicit cSlowThread(SlowRun* run) : run_(run) {}
  uint32_t Run() override {
    SlowRun* run = run_;  // the object is taken apart while this runs on
    run->started.Open();
    run->release.Pass();
    run->ended.store(true);
    return 0;
  }

 private:
  SlowRun* run_;
};

TEST(RuntimeThread, DestructionWaitsForTheThread) {
  SlowRun run;
  auto* thread = new cSlowThread(&run);
  ASSERT_EQ(thread->Init(), kOk);
  ASSERT_EQ(thread->Start(), kOk);
  run.started.Pass();
  std::thread opener([&run] { run.release.Open(); });
  thread->Release();  // blocks until Run returned
  EXPECT_TRUE(run.ended.load());
  opener.join();
}

// ---- buffer producer ----

struct Journal {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int> ran;
  int destroyed = 0;
};

class cItem : public Runable {
 public:
  cItem(Journal* journal, int id, Gate* hold = nullptr) : journal_(journal), id_(id), hold_(hold) {}
  ~cItem() override {
    std::lock_guard<std::mutex> hold(journal_->lock);
    ++journal_->destroyed;
    journal_->changed.notify_all();
  }
  void Run() override {
    if (hold_) hold_->Pass();
    std::lock_guard<std::mutex> hold(journal_->lock);
    journal_->ran.push_back(id_);
    journal_->changed.notify_all();
  }

 private:
  Journal* journal_;
  int id_;
  Gate* hold_;
};

TEST(RuntimeBufferProducer, RunsItemsInArrivalOrderAndDestroysThem) {
  ScopedPool pool;
  Journal journal;
  Ref<cBufferProducer> producer = cBufferProducer::Create();
  ASSERT_TRUE(producer);
  // Queued before the start, more than the initial ring holds.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(producer->Submit(new cItem(&journal, i)), kOk);
  ASSERT_EQ(producer->Start(), kOk);
  {
    std::unique_lock<std::mutex> hold(journal.lock);
    journal.changed.wait(hold, [&] { return journal.destroyed == 40; });
    ASSERT_EQ(journal.ran.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(journal.ran[i], i);
  }
  EXPECT_EQ(producer->StopAndWait(0), kOk);
}

TEST(RuntimeBufferProducer, StopDestroysQueuedItemsAndRefusesNewOnes) {
  ScopedPool pool;
  Journal journal;
  Gate hold;
  Ref<cBufferProducer> producer = cBufferProducer::Create();
  ASSERT_EQ(producer->Start(), kOk);
  ASSERT_EQ(producer->Submit(new cItem(&journal, 1, &hold)), kOk);
  ASSERT_EQ(producer->Submit(new cItem(&journal, 2)), kOk);
  ASSERT_EQ(producer->Submit(new cItem(&journal, 3)), kOk);
  // Wait until the first item is running (the other two are queued).
  while (producer->QueuedCount() != 2) std::this_thread::yield();
  EXPECT_EQ(producer->RequestStop(), kOk);
  EXPECT_EQ(producer->QueuedCount(), 0u);
  EXPECT_EQ(producer->Submit(new cItem(&journal, 4)), kAborted);
  hold.Open();
  EXPECT_EQ(producer->Wait(0), kOk);
  std::lock_guard<std::mutex> lock(journal.lock);
  EXPECT_EQ(journal.ran, std::vector<int>{1});
  EXPECT_EQ(journal.destroyed, 4);  // every item destroyed, run or not
}

// An item that lives elsewhere: the producer disposes of it, run or not,
// and never deletes it.
class cPooledItem : public Runable {
 public:
  explicit cPooledItem(Journal* journal) : journal_(journal) {}
  void Run() override {
    std::lock_guard<std::mutex> hold(journal_->lock);
    journal_->ran.push_back(0);
  }
  void Dispose() override {
    std::lock_guard<std::mutex> hold(journal_->lock);
    ++journal_->destroyed;
    journal_->changed.notify_all();
  }

 private:
  Journal* journal_;
};

TEST(RuntimeBufferProducer, DisposesOfItemsThatLiveElsewhere) {
  ScopedPool pool;
  Journal journal;
  cPooledItem item(&journal);
  Ref<cBufferProducer> producer = cBufferProducer::Create();
  // The same item twice, once run and once dropped unrun.
  ASSERT_EQ(producer->Start(), kOk);
  ASSERT_EQ(producer->Submit(&item), kOk);
  {
    std::unique_lock<std::mutex> hold(journal.lock);
    journal.changed.wait(hold, [&] { return journal.destroyed == 1; });
  }
  EXPECT_EQ(producer->StopAndWait(0), kOk);
  EXPECT_EQ(producer->Submit(&item), kAborted);
  std::lock_guard<std::mutex> hold(journal.lock);
  EXPECT_EQ(journal.ran.size(), 1u);
  EXPECT_EQ(journal.destroyed, 2);
}

}  // namespace
}  // namespace llk
