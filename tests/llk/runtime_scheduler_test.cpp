// The active scheduler: ordering, fairness, exclusivity, runner pool,
// unregistering and closing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/runtime/cActiveScheduler.h"
#include "llk/runtime/cRequest.h"
#include "tests/llk/runtime_test_support.h"

namespace llk {
namespace {

using Configuration = cActiveScheduler::Configuration;

// What every activation appends to: the object's name and its first word.
struct Journal {
  // Guards entries. Runner threads append while the test thread waits or reads, so each method
  // takes it first.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> entries;

  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> hold(lock);
    entries.push_back(entry);
    changed.notify_all();
  }
  // Waits (long enough for a loaded machine) until n entries are there.
  bool WaitFor(size_t n) {
    // The predicate runs with the lock held, and entries already present satisfy it at once. After
    // 20 seconds the result is false, so a lost activation fails the test instead of hanging it.
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(20), [&] { return entries.size() >= n; });
  }
  // Entries are joined without separators in the order they were added: object a run with first
  // word 1, then b with 1, reads "a1b1".
  std::string Joined() {
    std::lock_guard<std::mutex> hold(lock);
    std::string all;
    for (const auto& entry : entries) all += entry;
    return all;
  }
};

using test_support::Gate;

// Makes a too early end of a wait visible. The flag is set only after the sleep in the destructor,
// so a thread that did not wait for the destruction finds it still false.
class cSlowToGo : public pObject {
 public:
  explicit cSlowToGo(std::atomic<bool>* gone) : gone_(gone) {}
  ~cSlowToGo() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    gone_->store(true);
  }

 private:
  std::atomic<bool>* gone_;
};

// Reports each activation through the journal, the counters and the gates. The tests set gate and
// gone before the first post that uses them, because activations read these plain pointers on
// runner threads without a lock.
class cRecorder : public pActiveObject {
 public:
  Status Init() override { return kOk; }
  // Receives the extra arguments of CreateAutoreleased. A null journal is allowed and makes the
  // object run without leaving entries.
  Status Init(Journal* journal, std::string name) {
    journal_ = journal;
    name_ = std::move(name);
    return kOk;
  }
  Status OnActivation(const uint64_t* words, pObject* object) override {
    // fetch_add returns the count before the increment, so a nonzero value means another
    // activation has not left yet. The flag is never reset, so one overlap is remembered to the
    // end of the test.
    if (inside_.fetch_add(1) != 0) overlapped_ = true;
    // Only the address is kept, without a retain, so a test may compare it but must hold the
    // payload itself to use it.
    lastObject_ = object;
    // Created before the gate, so the object already exists while the unit is blocked. It goes
    // after this method has returned, when the pool it was put in drains.
    if (gone) Autoreleased(new cSlowToGo(gone));
    // entered opens before the wait on gate, so a test that has passed entered knows the unit is
    // running and stays inside until it opens the gate.
    if (words[1] == 1 && gate) {
      entered.Open();
      gate->Pass();
    }
    // A first word of zero adds the bare name: name "a" gives "a" for 0 and "a2" for 2. A blocked
    // unit writes its entry only after its gate has opened.
    if (journal_) journal_->Add(name_ + (words[0] ? std::to_string(words[0]) : ""));
    // Counted after the journal entry, so a test that has just seen the entry may still read the
    // old count. It has to poll, or wait for the turn to end, before checking Count.
    ++count_;
    inside_.fetch_sub(1);
    return kOk;
  }
  int Count() const { return count_.load(); }
  bool Overlapped() const { return overlapped_.load(); }
  pObject* LastObject() const { return lastObject_.load(); }
  Gate* gate = nullptr;  // words[1] == 1 blocks on it
  Gate entered;
  // Each activation autoreleases an object that takes a while to go and
  // then sets the flag.
  std::atomic<bool>* gone = nullptr;

 private:
  Journal* journal_ = nullptr;
  std::string name_;
  std::atomic<int> inside_{0};
  std::atomic<bool> overlapped_{false};
  std::atomic<int> count_{0};
  std::atomic<pObject*> lastObject_{nullptr};
};

// The fixed last value is the priority, which the configuration test reads back as 4.
Configuration Config(uint32_t minimum, uint32_t maximum, uint32_t stride, uint32_t timeout = 150) {
  return Configuration{minimum, maximum, stride, timeout, 4};
}

// Polls every 2 ms and gives up after 20 seconds. The condition may run many times, so one with
// side effects, such as a post, must tolerate being repeated.
template <class Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A payload held only by the returned reference.
Ref<cRequest> OwnedRequest() {
  // The pool drains after the return value has been built, dropping any autoreleased hold on the
  // request. The caller's reference is then the only one, which the checks for a RetainCount of 1
  // depend on.
  ScopedPool pool;
  return Ref<cRequest>(cRequest::Create());
}

// Make must come first in each test, because Object and Block use the scheduler it creates. Each
// test picks its own runner limits and stride that way.
class SchedulerTest : public ::testing::Test {
 protected:
  void Make(const Configuration& configuration) {
    scheduler = cActiveScheduler::Create(configuration, nullptr, nullptr);
    ASSERT_TRUE(scheduler);
  }
  // The returned pointer is not owned by the caller; the fixture's pool keeps the object alive.
  // The check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a
  // value.
  cRecorder* Object(const std::string& name, uint8_t priority = 0) {
    cRecorder* object = CreateAutoreleased<cRecorder>(&journal, name);
    EXPECT_EQ(scheduler->Register(object, priority), kOk);
    return object;
  }
  // Occupies the single runner until the gate opens.
  cRecorder* Block(Gate* gate) {
    // Without a journal the blocker leaves no entry, so the expected strings hold only the objects
    // under test.
    cRecorder* blocker = CreateAutoreleased<cRecorder>(nullptr, "");
    blocker->gate = gate;
    EXPECT_EQ(scheduler->Register(blocker, 255), kOk);
    EXPECT_EQ(scheduler->Post(blocker, 0, 1, 0, nullptr, 0), kOk);
    // Once this returns the only runner is inside the blocker, so later posts pile up and their
    // order is decided by the scheduler, not by timing. This needs a configuration with a maximum
    // of 1.
    blocker->entered.Pass();
    return blocker;
  }

  // Members are destroyed in reverse order: the scheduler first, while the journal and the pooled
  // objects its activations use still exist, and the pool last.
  ScopedPool pool;
  Journal journal;
  Ref<cActiveScheduler> scheduler;
};

TEST_F(SchedulerTest, RegistrationAndPostingResults) {
  Make(cActiveScheduler::DefaultConfiguration());
  EXPECT_EQ(scheduler->KindCode(), 0x2eu);
  cRecorder* a = Object("a");
  EXPECT_TRUE(scheduler->IsRegistered(a));
  EXPECT_EQ(scheduler->Register(a, 0), kAlreadyRegistered);
  cRecorder* stranger = CreateAutoreleased<cRecorder>(&journal, "s");
  // An object that was never registered is answered with kNotFound by Post, Unregister and Close
  // alike.
  EXPECT_EQ(scheduler->Post(stranger, 0, 0, 0, nullptr, 0), kNotFound);
  EXPECT_EQ(scheduler->Unregister(stranger, true), kNotFound);
  EXPECT_EQ(scheduler->Close(stranger, true), kNotFound);

  Ref<cRequest> payload = OwnedRequest();
  ASSERT_EQ(scheduler->Post(a, 7, 0, 0, payload, 0), kOk);
  ASSERT_TRUE(journal.WaitFor(1));
  EXPECT_EQ(journal.Joined(), "a7");
  EXPECT_EQ(a->LastObject(), payload.get());
  // The unit's hold on the payload ends with the unit.
  EXPECT_TRUE(Eventually([&] { return payload->RetainCount() == 1; }));

  cActiveScheduler::Statistics statistics{};
  scheduler->GetStatistics(&statistics);
  EXPECT_EQ(statistics.registered, 1u);
  EXPECT_EQ(statistics.busyPeak, 1u);
  EXPECT_EQ(scheduler->Unregister(a, true), kOk);
  EXPECT_FALSE(scheduler->IsRegistered(a));
  EXPECT_EQ(scheduler->Post(a, 0, 0, 0, nullptr, 0), kNotFound);
  scheduler->GetStatistics(&statistics);
  EXPECT_EQ(statistics.registered, 0u);
}

TEST_F(SchedulerTest, ConfigurationReplacesAMinimumOfZero) {
  Make(Config(0, 3, 7, 20));
  Configuration configuration{};
  scheduler->GetConfiguration(&configuration);
  EXPECT_EQ(configuration.minimum, 1u);
  EXPECT_EQ(configuration.maximum, 3u);
  EXPECT_EQ(configuration.stride, 7u);
  EXPECT_EQ(configuration.timeout, 20u);
  EXPECT_EQ(configuration.priority, 4u);
  // The replacement of zero applies here as well as at creation.
  scheduler->SetConfiguration(Config(0, 32, 0, 10));
  scheduler->GetConfiguration(&configuration);
  EXPECT_EQ(configuration.minimum, 1u);
  EXPECT_EQ(configuration.maximum, 32u);
}

TEST_F(SchedulerTest, TwoPostsWhileBusyMakeOneTurn) {
  Make(Config(1, 1, 5));
  Gate gate;
  Block(&gate);
  cRecorder* a = Object("a");
  cRecorder* b = Object("b");
  ASSERT_EQ(scheduler->Post(a, 1, 0, 0, nullptr, 0), kOk);
  ASSERT_EQ(scheduler->Post(b, 1, 0, 0, nullptr, 0), kOk);
  ASSERT_EQ(scheduler->Post(a, 2, 0, 0, nullptr, 0), kOk);
  gate.Open();
  ASSERT_TRUE(journal.WaitFor(3));
  // a is queued once, with both units: they run in one turn, before b.
  EXPECT_EQ(journal.Joined(), "a1a2b1");
}

TEST_F(SchedulerTest, StrideSendsABusyObjectBehindTheOthers) {
  Make(Config(1, 1, 5));
  Gate gate;
  Block(&gate);
  cRecorder* a = Object("a");
  cRecorder* b = Object("b");
  // With a stride of 5, a runs five of its twelve units and then goes behind b. After b's single
  // unit the remaining seven follow, thirteen entries in all.
  for (int i = 0; i < 12; ++i) ASSERT_EQ(scheduler->Post(a, 0, 0, 0, nullptr, 0), kOk);
  ASSERT_EQ(scheduler->Post(b, 0, 0, 0, nullptr, 0), kOk);
  gate.Open();
  ASSERT_TRUE(journal.WaitFor(13));
  EXPECT_EQ(journal.Joined(), "aaaaabaaaaaaa");
}

TEST_F(SchedulerTest, ObjectsByPriorityAndUnitsByPriorityThenArrival) {
  Make(Config(1, 1, 0));
  Gate gate;
  Block(&gate);
  cRecorder* low = Object("l", 1);
  cRecorder* high = Object("h", 9);
  // The lower object is posted first yet runs last, since 1 is below 9. Within the higher one,
  // unit 4 leads with priority 200, units 2 and 3 share 5 and keep their arrival order, and unit 1
  // with 0 ends the row.
  ASSERT_EQ(scheduler->Post(low, 1, 0, 0, nullptr, 0), kOk);
  ASSERT_EQ(scheduler->Post(high, 1, 0, 0, nullptr, 0), kOk);
  ASSERT_EQ(scheduler->Post(high, 2, 0, 0, nullptr, 5), kOk);
  ASSERT_EQ(scheduler->Post(high, 3, 0, 0, nullptr, 5), kOk);
  ASSERT_EQ(scheduler->Post(high, 4, 0, 0, nullptr, 200), kOk);
  gate.Open();
  ASSERT_TRUE(journal.WaitFor(5));
  EXPECT_EQ(journal.Joined(), "h4h2h3h1l1");
}

TEST_F(SchedulerTest, AnObjectNeverRunsOnTwoThreadsAtOnce) {
  // More runners than one and a short stride make objects change turns often, which gives an
  // overlap many chances to show.
  Make(Config(1, 6, 2));
  cRecorder* shared = Object("");
  std::vector<cRecorder*> others;
  for (int i = 0; i < 5; ++i) others.push_back(Object(""));
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        scheduler->Post(shared, 0, 0, 0, nullptr, 0);
        // The offset t makes the threads start on different objects. Four threads with 500 posts
        // each give 2000 units for shared and 2000 spread over the five others.
        scheduler->Post(others[(t + i) % others.size()], 0, 0, 0, nullptr, 0);
      }
    });
  }
  for (auto& poster : posters) poster.join();
  // The exact totals also stand in for the unchecked post results: a refused or lost unit would
  // keep them below 2000. An overlap is flagged before its unit is counted, so the flags are final
  // once the totals are reached.
  ASSERT_TRUE(Eventually([&] {
    int total = 0;
    for (cRecorder* other : others) total += other->Count();
    return shared->Count() == 2000 && total == 2000;
  }));
  EXPECT_FALSE(shared->Overlapped());
  for (cRecorder* other : others) EXPECT_FALSE(other->Overlapped());
  cActiveScheduler::Statistics statistics{};
  scheduler->GetStatistics(&statistics);
  EXPECT_LE(statistics.busyPeak, 6u);
}

TEST_F(SchedulerTest, CloseWhileServedRefusesPostsAndDropsQueuedUnits) {
  Make(Config(1, 1, 0));
  Gate gate;
  cRecorder* a = Object("a");
  a->gate = &gate;
  ASSERT_EQ(scheduler->Post(a, 1, 1, 0, nullptr, 0), kOk);  // blocks inside
  a->entered.Pass();
  Ref<cRequest> payload = OwnedRequest();
  ASSERT_EQ(scheduler->Post(a, 2, 0, 0, payload, 0), kOk);
  std::atomic<bool> closed{false};
  // Close with true blocks until the running unit ends, and that unit waits for a gate this test
  // opens later, so the call needs its own thread.
  std::thread closer([&] {
    EXPECT_EQ(scheduler->Close(a, true), kOk);
    closed.store(true);
  });
  // Tries made before the close takes effect may succeed and queue units with word 3. Close drops
  // them like the unit with word 2, so neither shows up in the journal.
  EXPECT_TRUE(Eventually([&] { return scheduler->Post(a, 3, 0, 0, nullptr, 0) == kClosed; }));
  EXPECT_FALSE(closed.load());  // waits for the running unit
  gate.Open();
  closer.join();
  EXPECT_TRUE(scheduler->IsRegistered(a));  // closing keeps the registration
  EXPECT_EQ(payload->RetainCount(), 1u);    // the dropped unit let go of it
  // A later object still runs, and nothing more of a did.
  cRecorder* b = Object("b");
  ASSERT_EQ(scheduler->Post(b, 1, 0, 0, nullptr, 0), kOk);
  ASSERT_TRUE(journal.WaitFor(2));
  EXPECT_EQ(journal.Joined(), "a1b1");
}

// Closing an object and then letting go of what its activations used (its
// environment, down to the scheduler) is safe only when the unit's
// autoreleased objects are gone before the wait for its turn ends.
TEST_F(SchedulerTest, WhatAUnitAutoreleasedIsGoneWhenItsTurnEnds) {
  Make(Config(1, 1, 0));
  Gate gate;
  std::atomic<bool> gone{false};
  cRecorder* a = Object("a");
  a->gate = &gate;
  a->gone = &gone;
  ASSERT_EQ(scheduler->Post(a, 1, 1, 0, nullptr, 0), kOk);
  a->entered.Pass();
  std::thread closer([&] { EXPECT_EQ(scheduler->Close(a, true), kOk); });
  EXPECT_TRUE(Eventually([&] { return scheduler->Post(a, 3, 0, 0, nullptr, 0) == kClosed; }));
  gate.Open();
  closer.join();
  EXPECT_TRUE(gone.load());
}

TEST_F(SchedulerTest, UnregisterWaitsForTheRunningTurnAndServesWhatIsLeft) {
  Make(Config(1, 1, 0));
  Gate gate;
  cRecorder* a = Object("a");
  a->gate = &gate;
  ASSERT_EQ(scheduler->Post(a, 1, 1, 0, nullptr, 0), kOk);
  a->entered.Pass();
  // Unlike Close, Unregister does not drop this queued unit: it still runs after the registration
  // has ended.
  ASSERT_EQ(scheduler->Post(a, 2, 0, 0, nullptr, 0), kOk);
  std::atomic<bool> done{false};
  std::thread remover([&] {
    EXPECT_EQ(scheduler->Unregister(a, true), kOk);
    done.store(true);
  });
  // The registration disappears before Unregister returns, so the test can see it gone while the
  // call is still waiting for the blocked unit.
  EXPECT_TRUE(Eventually([&] { return !scheduler->IsRegistered(a); }));
  EXPECT_FALSE(done.load());
  gate.Open();
  remover.join();
  // The turn ended after the running unit; the queued one is served later.
  ASSERT_TRUE(journal.WaitFor(2));
  EXPECT_EQ(journal.Joined(), "a1a2");
  // Registering again while it lingers keeps a single record.
  EXPECT_EQ(scheduler->Register(a, 0), kOk);
  ASSERT_EQ(scheduler->Post(a, 3, 0, 0, nullptr, 0), kOk);
  ASSERT_TRUE(journal.WaitFor(3));
  EXPECT_FALSE(a->Overlapped());
}

class cSelfRemover : public pActiveObject {
 public:
  Status Init() override { return kOk; }
  Status OnActivation(const uint64_t*, pObject*) override {
    // result is a plain field: it is written before done opens, and the test reads it only after
    // passing done.
    result = scheduler->Unregister(this, true);  // must not wait for itself
    done.Open();
    return kOk;
  }
  cActiveScheduler* scheduler = nullptr;
  Status result = kFailure;
  Gate done;
};

TEST_F(SchedulerTest, AnObjectMayUnregisterItselfDuringItsTurn) {
  Make(Config(1, 2, 0));
  cSelfRemover* object = CreateAutoreleased<cSelfRemover>();
  object->scheduler = scheduler;
  ASSERT_EQ(scheduler->Register(object, 0), kOk);
  ASSERT_EQ(scheduler->Post(object, 0, 0, 0, nullptr, 0), kOk);
  object->done.Pass();
  EXPECT_EQ(object->result, kOk);
  EXPECT_FALSE(scheduler->IsRegistered(object));
}

TEST_F(SchedulerTest, UnregisterAllLeavesNothingRegistered) {
  Make(Config(1, 2, 0));
  Gate gate;
  cRecorder* a = Object("a");
  a->gate = &gate;
  cRecorder* b = Object("b");
  ASSERT_EQ(scheduler->Post(a, 1, 1, 0, nullptr, 0), kOk);
  a->entered.Pass();
  // UnregisterAll blocks the test thread until a's unit ends, so another thread must open the
  // gate. The delay makes it likely that the call is already waiting by then.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Open();
  });
  scheduler->UnregisterAll();  // returns once a's turn is over
  opener.join();
  EXPECT_FALSE(scheduler->IsRegistered(a));
  EXPECT_FALSE(scheduler->IsRegistered(b));
  EXPECT_EQ(a->Count(), 1);
  cActiveScheduler::Statistics statistics{};
  scheduler->GetStatistics(&statistics);
  EXPECT_EQ(statistics.registered, 0u);
}

TEST_F(SchedulerTest, RunnersGrowOnDemandAndRetireToTheMinimum) {
  Make(Config(1, 3, 0, 10));
  Gate gate;
  std::vector<cRecorder*> objects;
  for (int i = 0; i < 3; ++i) {
    objects.push_back(Object("x"));
    objects.back()->gate = &gate;
    ASSERT_EQ(scheduler->Post(objects.back(), 0, 1, 0, nullptr, 0), kOk);
  }
  // All three units block on one gate, so passing every entered proves that three runners are
  // inside activations at the same moment.
  for (cRecorder* object : objects) object->entered.Pass();  // three busy at once
  cActiveScheduler::Statistics statistics{};
  scheduler->GetStatistics(&statistics);
  EXPECT_EQ(statistics.busy, 3u);
  EXPECT_EQ(statistics.busyPeak, 3u);
  gate.Open();
  // Runners above the minimum leave only after being idle for a while, so the count is polled
  // until one is left.
  EXPECT_TRUE(Eventually([&] {
    scheduler->GetStatistics(&statistics);
    return statistics.busy == 0 && statistics.idle == 1;
  }));
  // The remaining runner still serves.
  ASSERT_EQ(scheduler->Post(objects[0], 5, 0, 0, nullptr, 0), kOk);
  // Three entries come from the first round and the fourth is "x5".
  ASSERT_TRUE(journal.WaitFor(4));
}

TEST_F(SchedulerTest, IdleRunnersAreWokenUntilEveryReadyObjectIsServed) {
  Make(Config(3, 3, 0, 0));
  Gate first, second;
  // Runs one round with three new objects. Should a runner not be woken, one of the entered gates
  // would stay shut and the loop over them would not finish. Waiting for three idle runners at the
  // end sets up the next round.
  auto busyAtOnce = [&](Gate& gate) {
    std::vector<cRecorder*> objects;
    for (int i = 0; i < 3; ++i) {
      objects.push_back(Object("x"));
      objects.back()->gate = &gate;
      ASSERT_EQ(scheduler->Post(objects.back(), 0, 1, 0, nullptr, 0), kOk);
    }
    for (cRecorder* object : objects) object->entered.Pass();
    cActiveScheduler::Statistics statistics{};
    scheduler->GetStatistics(&statistics);
    EXPECT_EQ(statistics.busy, 3u);
    gate.Open();
    EXPECT_TRUE(Eventually([&] {
      scheduler->GetStatistics(&statistics);
      return statistics.busy == 0 && statistics.idle == 3;
    }));
  };
  busyAtOnce(first);
  // Give the idle runners time to fall asleep; the second round then wakes them.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  busyAtOnce(second);
}

TEST(RuntimeScheduler, ThreadHookSeesEveryRunnerStartAndEnd) {
  struct Counts {
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
  } counts;
  // The hook captures nothing and reaches the counters through the context pointer. They are
  // atomic because more than one runner may report.
  auto hook = [](bool starting, void* context) {
    auto* c = static_cast<Counts*>(context);
    (starting ? c->started : c->ended)++;
  };
  {
    ScopedPool pool;
    Journal journal;
    // Declared after the pool and the journal, so it is destroyed before them at the end of the
    // block. Both counts are compared only after that, when its runners have ended.
    Ref<cActiveScheduler> scheduler =
        cActiveScheduler::Create(Config(1, 2, 0), hook, &counts);
    cRecorder* a = CreateAutoreleased<cRecorder>(&journal, "a");
    ASSERT_EQ(scheduler->Register(a, 0), kOk);
    ASSERT_EQ(scheduler->Post(a, 0, 0, 0, nullptr, 0), kOk);
    ASSERT_TRUE(journal.WaitFor(1));
  }
  // Whether a second runner was started depends on timing, so only a lower bound and the equality
  // of both counts are checked.
  EXPECT_GE(counts.started.load(), 1);
  EXPECT_EQ(counts.started.load(), counts.ended.load());
}

TEST(RuntimeScheduler, DestructionWaitsForARunningActivation) {
  // The gate, the journal and the opener thread live outside the block because they are still used
  // while the scheduler is being destroyed.
  Gate gate;
  Journal journal;
  cRecorder* a = nullptr;
  std::thread opener;
  {
    ScopedPool pool;
    Ref<cActiveScheduler> scheduler =
        cActiveScheduler::Create(Config(1, 1, 0), nullptr, nullptr);
    a = CreateAutoreleased<cRecorder>(&journal, "a");
    // Keeps the object alive after the pool and the scheduler have let go, so its count can be
    // read below. A count of 1 then shows that this hold is the last one, and the final Release
    // gives it back.
    a->Retain();
    a->gate = &gate;
    ASSERT_EQ(scheduler->Register(a, 0), kOk);
    ASSERT_EQ(scheduler->Post(a, 1, 1, 0, nullptr, 0), kOk);
    ASSERT_EQ(scheduler->Post(a, 2, 0, 0, nullptr, 0), kOk);
    a->entered.Pass();
    opener = std::thread([&] {
      // The delay makes it likely that the destructor has begun while the unit is still blocked.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      gate.Open();
    });
  }  // the scheduler goes here
  // The running unit finished before the destructor returned; the queued
  // one was dropped.
  EXPECT_EQ(journal.Joined(), "a1");
  EXPECT_EQ(a->RetainCount(), 1u);
  opener.join();
  a->Release();
}

}  // namespace
}  // namespace llk

namespace llk {
namespace {

// A caller that claims an idle object serves it itself: no runner serves it
// meanwhile, posts wait for the claim to end, and closing waits for it.
TEST_F(SchedulerTest, AClaimedObjectIsServedByNobodyElseUntilTheClaimEnds) {
  Make(Config(1, 2, 0));
  cRecorder* a = Object("a");
  ASSERT_TRUE(scheduler->TryClaim(a));
  // A claim is not recursive: even the thread that holds it is refused a second one.
  EXPECT_FALSE(scheduler->TryClaim(a));  // not twice
  bool claimedElsewhere = true;
  std::thread other([&] { claimedElsewhere = scheduler->TryClaim(a); });
  other.join();
  EXPECT_FALSE(claimedElsewhere);
  // The post is accepted during the claim, but the unit stays queued although runners are
  // available.
  ASSERT_EQ(scheduler->Post(a, 1, 0, 0, nullptr, 0), kOk);
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    EXPECT_EQ(scheduler->Close(a, true), kOk);
    closed.store(true);
  });
  // The closer drops the queued unit but waits for the claim.
  EXPECT_TRUE(Eventually([&] { return scheduler->Post(a, 2, 0, 0, nullptr, 0) == kClosed; }));
  EXPECT_FALSE(closed.load());
  scheduler->EndClaim(a);
  closer.join();
  // The queued unit was dropped by Close, and ending the claim did not bring it back.
  EXPECT_EQ(a->Count(), 0);
}

TEST_F(SchedulerTest, UnitsPostedDuringAClaimRunAfterIt) {
  Make(Config(1, 1, 0));
  cRecorder* a = Object("a");
  ASSERT_TRUE(scheduler->TryClaim(a));
  ASSERT_EQ(scheduler->Post(a, 1, 0, 0, nullptr, 0), kOk);
  ASSERT_EQ(scheduler->Post(a, 2, 0, 0, nullptr, 0), kOk);
  cRecorder* b = Object("b");
  ASSERT_EQ(scheduler->Post(b, 1, 0, 0, nullptr, 0), kOk);
  // b runs on the only runner although a was posted to earlier, so a claimed object with queued
  // units does not hold up the others.
  ASSERT_TRUE(journal.WaitFor(1));
  EXPECT_EQ(journal.Joined(), "b1");  // others run meanwhile
  scheduler->EndClaim(a);
  ASSERT_TRUE(journal.WaitFor(3));
  EXPECT_EQ(journal.Joined(), "b1a1a2");
  // Queued or served objects cannot be claimed; an idle one can, again.
  EXPECT_TRUE(Eventually([&] {
    // The last entry is written inside the activation, so a may still be in its turn here and the
    // claim is refused until that turn is over.
    if (!scheduler->TryClaim(a)) return false;
    scheduler->EndClaim(a);
    return true;
  }));
}

}  // namespace
}  // namespace llk
