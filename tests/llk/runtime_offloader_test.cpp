// The offloader: calls on the peon, reports back through the scheduler,
// priorities, cancelling and stopping.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/runtime/cActiveOffloader.h"
#include "llk/runtime/cActiveScheduler.h"
#include "llk/runtime/cFunction.h"
#include "llk/runtime/pThread.h"
#include "tests/llk/runtime_test_support.h"

namespace llk {
namespace {

// Upper limit for waits on other threads. A wait ends as soon as its condition holds, so only a
// failing test spends the whole time.
constexpr auto kPatience = std::chrono::seconds(20);

using test_support::Gate;

// Everything the calls, the target and the delegate saw, in order.
struct Journal {
  // One observation. Only activations fill the words; the other kinds leave them zero.
  struct Event {
    char what;  // 'r' ran, 'a' activation, 'd' done, 'c' cancelled
    cFunction* function;
    bool flag;  // ran: on the peon; activation: the function had run; else: posted
    std::array<uint64_t, 3> words;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Event> events;

  // Called from whichever thread made the observation, so the list is changed under the lock and
  // all waiters check again.
  void Add(const Event& event) {
    std::lock_guard<std::mutex> hold(lock);
    events.push_back(event);
    changed.notify_all();
  }
  // Waits until at least n events of a kind exist and returns false when patience runs out. More
  // than n also satisfies it, so tests that need an exact number count the result of Of
  // afterwards.
  bool WaitFor(char what, size_t n) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, kPatience, [&] { return Count(what) >= n; });
  }
  // Returns a copy taken under the lock, so a test can walk it while other threads go on adding.
  std::vector<Event> Of(char what) {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<Event> out;
    for (const Event& event : events) {
      if (event.what == what) out.push_back(event);
    }
    return out;
  }

 private:
  // Expects the caller to hold the lock, as the wait predicate does. Taking it here would
  // deadlock, because std::mutex is not recursive.
  size_t Count(char what) const {
    size_t n = 0;
    for (const Event& event : events) n += event.what == what;
    return n;
  }
};

// Receives the reports posted through the scheduler and writes each one to the journal.
class cTarget : public pActiveObject {
 public:
  Status Init() override { return kOk; }
  Status Init(Journal* journal) {
    journal_ = journal;
    return kOk;
  }
  Status OnActivation(const uint64_t* words, pObject* object) override {
    auto* function = static_cast<cFunction*>(object);
    // IsDone is read at delivery, not later by the test, so the entry tells whether the call had
    // run when the target was told.
    journal_->Add({'a', function, function && function->IsDone(), {words[0], words[1], words[2]}});
    return kOk;
  }

 private:
  Journal* journal_ = nullptr;
};

// Journals the offloader's own notices, which come for quiet calls too; the flag says whether a
// report was posted to the target as well.
class cDelegate : public cActiveOffloader::pDelegate {
 public:
  explicit cDelegate(Journal* journal) : journal_(journal) {}
  void OnFunctionDone(cFunction* function, bool posted) override {
    journal_->Add({'d', function, posted, {}});
  }
  void OnFunctionCancelled(cFunction* function, bool posted) override {
    journal_->Add({'c', function, posted, {}});
  }

 private:
  Journal* journal_;
};

// The bound arguments of every call made here.
struct Call : public pObject {
  // Set by MakeCall before the function is offloaded, and only read by the call after that.
  Journal* journal = nullptr;
  Gate* gate = nullptr;  // blocks the call until opened
  // Not a Ref on purpose: the function already holds this object as its bound argument, and a
  // counted reference back would keep both alive for good.
  cFunction* self = nullptr;
};

// The function behind every call here; MakeCall binds its Call object as the second argument. A
// gated call journals itself only after the gate opens, so an 'r' entry means the call got past
// its gate.
pObject* RunCall(pObject*, pObject* second) {
  auto* call = static_cast<Call*>(second);
  if (call->gate) call->gate->Pass();
  call->journal->Add({'r', call->self, pThread::Current() != nullptr, {}});
  return nullptr;
}

// Supplies a running scheduler, an offloader reporting to the journal, and one registered target.
// MakeCall builds journaling functions, and Occupy blocks the peon so that a test can arrange the
// queue before anything in it runs.
class OffloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Takes the creation references of the objects made here and drops them on return, leaving the
    // Ref members as the fixture's hold on them.
    ScopedPool setup;
    scheduler = cActiveScheduler::Create(cActiveScheduler::DefaultConfiguration(), nullptr, nullptr);
    ASSERT_TRUE(scheduler);
    offloader = cActiveOffloader::Create(scheduler, &delegate);
    ASSERT_TRUE(offloader);
    target = CreateAutoreleased<cTarget>(&journal);
    ASSERT_EQ(scheduler->Register(target, 0), kOk);
  }
  void TearDown() override {
    // The offloader goes first because it posts its reports through the scheduler.
    offloader = nullptr;
    // TearDown runs even when an assertion in SetUp failed, so the scheduler may be null.
    if (scheduler) scheduler->UnregisterAll();
  }
  // Returns a borrowed pointer. The functions vector holds a reference until the fixture is
  // destroyed, so tests can compare journal entries with it at any time.
  cFunction* MakeCall(Gate* gate = nullptr) {
    ScopedPool pool;
    Ref<Call> call = CreateAutoreleased<Call>();
    call->journal = &journal;
    call->gate = gate;
    Ref<cFunction> function = cFunction::Create(false, RunCall, nullptr, call);
    // Set last, since the function can only be created once the call it binds exists.
    call->self = function;
    functions.push_back(function);
    return function;
  }
  // Keeps the peon inside a call until the gate opens.
  void Occupy(Gate* gate) {
    // The blocker leaves an 'r' and a 'd' entry of its own once the gate opens, which the tests
    // include in their counts.
    cFunction* blocker = MakeCall(gate);
    // 255 is the highest priority, so nothing queued could run before the blocker.
    ASSERT_EQ(offloader->OffloadQuietly(target, blocker, 255), kOk);
    // Queued calls behind it wait until the gate opens.
    ASSERT_TRUE(Eventually([&] { return offloader->QueuedCount() == 0; }));
  }
  // Polls for states the journal has no event for, such as the peon having picked up a call. The
  // condition is tested before the deadline, so one that already holds succeeds at once.
  template <class Condition>
  static bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

  // Declared first and so destroyed last, because the delegate, the target and the calls keep
  // plain pointers to it.
  Journal journal;
  cDelegate delegate{&journal};
  Ref<cActiveScheduler> scheduler;
  Ref<cActiveOffloader> offloader;
  Ref<cTarget> target;
  std::vector<Ref<cFunction>> functions;
};

TEST_F(OffloaderTest, FinishedCallIsPostedToItsTargetWithTheFunction) {
  EXPECT_EQ(offloader->KindCode(), 0x36u);
  cFunction* function = MakeCall();
  // The three numbers after the function come back as the activation's words; the final 3 is not
  // among them.
  ASSERT_EQ(offloader->Offload(target, function, 0, 14, 0, 3), kOk);
  ASSERT_TRUE(journal.WaitFor('a', 1));
  // Needs no wait of its own: the report is posted after the call ran, so the 'r' entry is already
  // there.
  const auto ran = journal.Of('r');
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_TRUE(ran[0].flag);  // on the peon, a runtime thread
  const auto activations = journal.Of('a');
  ASSERT_EQ(activations.size(), 1u);
  EXPECT_EQ(activations[0].function, function);
  EXPECT_TRUE(activations[0].flag);  // the target reads a finished call
  EXPECT_EQ(activations[0].words, (std::array<uint64_t, 3>{0, 14, 0}));
  // Waited for separately, as the test assumes no order between the activation and the done
  // notice.
  ASSERT_TRUE(journal.WaitFor('d', 1));
  EXPECT_TRUE(journal.Of('d')[0].flag);
}

TEST_F(OffloaderTest, QuietCallsPostNothingAndRunByPriorityThenArrival) {
  Gate gate;
  Occupy(&gate);
  cFunction* low = MakeCall();
  cFunction* first = MakeCall();
  cFunction* second = MakeCall();
  cFunction* high = MakeCall();
  ASSERT_EQ(offloader->OffloadQuietly(target, low, 1), kOk);
  ASSERT_EQ(offloader->OffloadQuietly(target, first, 5), kOk);
  ASSERT_EQ(offloader->OffloadQuietly(target, second, 5), kOk);
  ASSERT_EQ(offloader->OffloadQuietly(target, high, 9), kOk);
  gate.Open();
  // Four calls plus the blocker, which is ran[0] below.
  ASSERT_TRUE(journal.WaitFor('d', 5));
  const auto ran = journal.Of('r');
  ASSERT_EQ(ran.size(), 5u);
  EXPECT_EQ(ran[1].function, high);
  EXPECT_EQ(ran[2].function, first);
  EXPECT_EQ(ran[3].function, second);
  EXPECT_EQ(ran[4].function, low);
  for (const auto& done : journal.Of('d')) EXPECT_FALSE(done.flag);
  EXPECT_TRUE(journal.Of('a').empty());
}

TEST_F(OffloaderTest, CancelledCallsStillReportWhenTheyHaveWords) {
  Gate gate;
  Occupy(&gate);
  cFunction* loud = MakeCall();
  cFunction* quiet = MakeCall();
  cFunction* kept = MakeCall();
  Ref<cTarget> other;
  {
    ScopedPool pool;
    other = CreateAutoreleased<cTarget>(&journal);
  }
  ASSERT_EQ(scheduler->Register(other, 0), kOk);
  ASSERT_EQ(offloader->Offload(target, loud, 0, 14, 1, 0), kOk);
  ASSERT_EQ(offloader->OffloadQuietly(target, quiet, 0), kOk);
  ASSERT_EQ(offloader->OffloadQuietly(other, kept, 0), kOk);
  // A null function selects all queued calls of this target. Waiting must be off, because the
  // blocker belongs to the same target and its gate is still closed.
  ASSERT_EQ(offloader->Cancel(target, nullptr, false), kOk);
  EXPECT_EQ(offloader->QueuedCount(), 1u);  // only the other target's call
  // Read without waiting: the cancel notices have been given by the time Cancel returns.
  const auto cancelled = journal.Of('c');
  ASSERT_EQ(cancelled.size(), 2u);
  EXPECT_EQ(cancelled[0].function, loud);
  EXPECT_TRUE(cancelled[0].flag);
  EXPECT_EQ(cancelled[1].function, quiet);
  EXPECT_FALSE(cancelled[1].flag);
  // Arrives while the peon is still blocked, so the report of a cancelled call does not depend on
  // the peon becoming free.
  ASSERT_TRUE(journal.WaitFor('a', 1));
  const auto activation = journal.Of('a')[0];
  EXPECT_EQ(activation.function, loud);
  EXPECT_FALSE(activation.flag);  // never ran
  EXPECT_EQ(activation.words, (std::array<uint64_t, 3>{0, 14, 1}));
  gate.Open();
  ASSERT_TRUE(journal.WaitFor('d', 2));  // the blocker and the kept call
  EXPECT_EQ(journal.Of('r').size(), 2u);
  EXPECT_FALSE(loud->IsDone());
}

// Selects the one function passed as the context.
bool IsSecond(cFunction* function, void* context) {
  return function == static_cast<cFunction*>(context);
}

TEST_F(OffloaderTest, CancelSelectsByFunctionOrPredicate) {
  Gate gate;
  Occupy(&gate);
  cFunction* a = MakeCall();
  cFunction* b = MakeCall();
  cFunction* c = MakeCall();
  for (cFunction* function : {a, b, c}) {
    ASSERT_EQ(offloader->OffloadQuietly(target, function, 0), kOk);
  }
  ASSERT_EQ(offloader->Cancel(target, a, false), kOk);
  ASSERT_EQ(offloader->CancelIf(target, IsSecond, b, false), kOk);
  const auto cancelled = journal.Of('c');
  ASSERT_EQ(cancelled.size(), 2u);
  EXPECT_EQ(cancelled[0].function, a);
  EXPECT_EQ(cancelled[1].function, b);
  gate.Open();
  // The blocker and c; had a or b survived, it would have taken index 1 by arrival.
  ASSERT_TRUE(journal.WaitFor('r', 2));
  EXPECT_EQ(journal.Of('r')[1].function, c);
}

TEST_F(OffloaderTest, CancelWithWaitReturnsAfterTheRunningCall) {
  Gate gate;
  cFunction* running = MakeCall(&gate);
  ASSERT_EQ(offloader->OffloadQuietly(target, running, 0), kOk);
  // An empty queue means the peon has taken the call, so the cancel below meets a running call and
  // not a queued one.
  ASSERT_TRUE(Eventually([&] { return offloader->QueuedCount() == 0; }));
  std::atomic<bool> returned{false};
  // A plain bool is enough, because it is read only after join.
  bool doneWhenReturned = false;
  std::thread canceller([&] {
    EXPECT_EQ(offloader->Cancel(target, running, true), kOk);
    doneWhenReturned = running->IsDone();
    returned.store(true);
  });
  // Cannot fail by bad timing, since the gate is closed. It may miss an early return if the
  // canceller has not got that far yet.
  EXPECT_FALSE(returned.load());
  gate.Open();
  canceller.join();
  EXPECT_TRUE(doneWhenReturned);
}

// Holds the peon inside its done notice, after the call ran and before the
// peon has dropped its references to the call's target.
class cHoldingDelegate : public cActiveOffloader::pDelegate {
 public:
  // Tells the test that the peon has arrived, then keeps it here until the test opens the gate.
  void OnFunctionDone(cFunction*, bool) override {
    entered.Open();
    gate.Pass();
  }
  void OnFunctionCancelled(cFunction*, bool) override {}
  Gate entered;
  Gate gate;
};

// Records the thread that destroys it.
class cRecordedTarget : public pActiveObject {
 public:
  Status Init() override { return kOk; }
  Status Init(std::atomic<std::thread::id>* destroyedOn) {
    destroyedOn_ = destroyedOn;
    return kOk;
  }
  Status OnActivation(const uint64_t*, pObject*) override { return kOk; }
  // Runs on whichever thread drops the last reference, and that is what the test wants to know.
  ~cRecordedTarget() override {
    if (destroyedOn_) destroyedOn_->store(std::this_thread::get_id());
  }

 private:
  std::atomic<std::thread::id>* destroyedOn_ = nullptr;
};

// Whoever cancels with wait may drop the last reference to the target
// afterwards: the peon must have let go of it by then, or the target (and
// its owner, which may own this offloader) would go down on the peon.
TEST_F(OffloaderTest, CancelWithWaitReturnsOnlyOnceThePeonLetGoOfTheTarget) {
  // Declared before the offloader that calls it, so it also outlives it.
  cHoldingDelegate holding;
  Ref<cActiveOffloader> own;
  std::atomic<std::thread::id> destroyedOn{};
  Ref<cRecordedTarget> doomed;
  {
    // Closing this pool drops the creation references; otherwise the assignment of null below
    // would not drop the last one.
    ScopedPool pool;
    own = Ref<cActiveOffloader>(cActiveOffloader::Create(scheduler, &holding));
    doomed = Ref<cRecordedTarget>(CreateAutoreleased<cRecordedTarget>(&destroyedOn));
  }
  ASSERT_TRUE(own && doomed);
  ASSERT_EQ(own->OffloadQuietly(doomed, MakeCall(), 0), kOk);
  // From here the call has run and the peon stands in the notice, so nothing is queued and Cancel
  // has only the peon to wait for.
  ASSERT_TRUE(holding.entered.PassWithin(kPatience));
  // The opener gives a wrong early return time to show.
  std::atomic<bool> opened{false};
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Set before the gate opens: a Cancel that waited for the peon must find it true, while one
    // returning during the 50 ms finds it false.
    opened.store(true);
    holding.gate.Open();
  });
  EXPECT_EQ(own->Cancel(doomed, nullptr, true), kOk);
  EXPECT_TRUE(opened.load());
  doomed = nullptr;  // the last reference
  // The destructor has already run by now, inside the assignment above. Any other id means the
  // peon still held a reference when Cancel returned.
  EXPECT_EQ(destroyedOn.load(), std::this_thread::get_id());
  opener.join();
  own = nullptr;
}

TEST_F(OffloaderTest, StoppedOffloaderRefusesCallsAndCancels) {
  offloader->Stop();
  EXPECT_EQ(offloader->Offload(target, MakeCall(), 0, 14, 0, 0), kClosed);
  // Refused even with wait requested, so a caller cannot hang on a stopped offloader.
  EXPECT_EQ(offloader->Cancel(target, nullptr, true), kClosed);
  EXPECT_EQ(journal.Of('r').size(), 0u);
}

// Reports could not be posted without one, so creation yields null.
TEST(RuntimeOffloader, NeedsAScheduler) {
  ScopedPool pool;
  EXPECT_EQ(cActiveOffloader::Create(nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace llk
