// Metronome ticks and the timers of active objects.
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
#include "llk/runtime/cActiveScheduler.h"
#include "llk/runtime/cActiveTicker.h"
#include "llk/runtime/cRequest.h"
#include "llk/runtime/pMetronome.h"

namespace llk {
namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a loaded machine; conditions end the waits much sooner.
constexpr auto kPatience = std::chrono::seconds(20);

// Fired keys, in firing order.
struct Firings {
  // Guards keys, which the metronome appends to while the test's thread counts and waits.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint64_t> keys;

  void Add(uint64_t key) {
    std::lock_guard<std::mutex> hold(lock);
    keys.push_back(key);
    changed.notify_all();
  }
  // The comparison adds 0 or 1 for each entry, so keys 7, 8, 7 give 2 for key 7.
  size_t CountOf(uint64_t key) {
    std::lock_guard<std::mutex> hold(lock);
    size_t n = 0;
    for (uint64_t k : keys) n += k == key;
    return n;
  }
  // Waits for the total since construction, not for n new firings, so a caller that wants five
  // more passes the count seen so far plus 5. The predicate counts by itself because CountOf would
  // lock the same non-recursive mutex again. False means that kPatience ran out.
  bool WaitFor(uint64_t key, size_t n) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, kPatience, [&] {
      size_t seen = 0;
      for (uint64_t k : keys) seen += k == key;
      return seen >= n;
    });
  }
};

class cTestMetronome : public pMetronome {
 public:
  // The stop has to happen here and not in the base: firings is destroyed before the base
  // destructor runs, and a tick still being delivered would then write into a dead vector.
  ~cTestMetronome() override { StopAndWait(0); }
  Status OnStart() override { return startStatus; }
  void OnTick(uint64_t key) override {
    // The removal comes before the record, so a test that sees the firing can rely on the tick
    // being gone already. The default of 0 matches no key used in these tests.
    if (key == removeOnTick) RemoveTick(key);
    firings.Add(key);
  }
  // Shifting the status by 1000 lets the exit code prove that OnEnd ran and which status it
  // received: 1000 after a plain stop, 1000 + kAborted after a failed start.
  uint32_t OnEnd(Status status) override { return status + 1000; }

  Status startStatus = kOk;
  uint64_t removeOnTick = 0;
  Firings firings;
};

// The returned Ref takes its own reference before the local pool goes away, so the metronome
// outlives the pool and dies with the caller's Ref.
Ref<cTestMetronome> NewMetronome() {
  ScopedPool pool;
  return Ref<cTestMetronome>(CreateAutoreleased<cTestMetronome>());
}

TEST(RuntimeMetronome, RepeatingTickKeepsFiringNoFasterThanItsPeriodAllows) {
  Ref<cTestMetronome> metronome = NewMetronome();
  ASSERT_TRUE(metronome);
  ASSERT_EQ(metronome->Start(), kOk);
  // Taken before the tick is added, so the measured span can't come out shorter than the time the
  // tick itself has waited.
  const auto start = Clock::now();
  ASSERT_EQ(metronome->AddTick(1, 30, true), kOk);
  EXPECT_EQ(metronome->AddTick(1, 30, true), kKeyPresent);
  ASSERT_TRUE(metronome->firings.WaitFor(1, 4));
  // Each firing needs at least its period less the early-fire tolerance.
  const auto least = std::chrono::milliseconds(4 * (30 - pMetronome::kEarlyFireTolerance));
  EXPECT_GE(Clock::now() - start, least);
  // Expiry belongs to one-shot ticks; a repeating one stays live however often it has fired.
  EXPECT_FALSE(metronome->IsExpired(1));
  EXPECT_TRUE(metronome->RemoveTick(1));
  EXPECT_FALSE(metronome->RemoveTick(1));
  EXPECT_EQ(metronome->StopAndWait(0), kOk);
  EXPECT_EQ(metronome->ExitCode(), 1000u);
}

TEST(RuntimeMetronome, OneShotTickFiresOnceAndStaysExpiredUntilRemoved) {
  Ref<cTestMetronome> metronome = NewMetronome();
  ASSERT_EQ(metronome->Start(), kOk);
  ASSERT_EQ(metronome->AddTick(7, 15, false), kOk);
  ASSERT_EQ(metronome->AddTick(8, 5, true), kOk);  // below the tolerance: every pass
  ASSERT_TRUE(metronome->firings.WaitFor(7, 1));
  // Many passes later the one-shot tick has still fired only once.
  const size_t seen = metronome->firings.CountOf(8);
  // Tick 8 serves as a clock: five more of its firings show that the loop passed over the expired
  // tick 7 again and again.
  ASSERT_TRUE(metronome->firings.WaitFor(8, seen + 5));
  EXPECT_EQ(metronome->firings.CountOf(7), 1u);
  EXPECT_TRUE(metronome->HasTick(7));
  EXPECT_TRUE(metronome->IsExpired(7));
  // An expired tick still occupies its key, so the key has to be removed before it can be used
  // again.
  EXPECT_EQ(metronome->AddTick(7, 15, false), kKeyPresent);
  EXPECT_TRUE(metronome->RemoveTick(7));
  ASSERT_EQ(metronome->AddTick(7, 15, false), kOk);
  // The count of 2 includes the firing before the removal, so this waits for one new firing.
  ASSERT_TRUE(metronome->firings.WaitFor(7, 2));
}

TEST(RuntimeMetronome, OnTickMayRemoveItsOwnTick) {
  Ref<cTestMetronome> metronome = NewMetronome();
  // Set before Start because the running metronome reads this plain field without a lock.
  metronome->removeOnTick = 3;
  ASSERT_EQ(metronome->Start(), kOk);
  ASSERT_EQ(metronome->AddTick(3, 1, true), kOk);
  ASSERT_EQ(metronome->AddTick(4, 1, true), kOk);
  ASSERT_TRUE(metronome->firings.WaitFor(3, 1));
  const size_t seen = metronome->firings.CountOf(4);
  // Tick 4 shows that the loop survived the removal made from inside OnTick and went on through
  // the remaining ticks.
  ASSERT_TRUE(metronome->firings.WaitFor(4, seen + 3));
  EXPECT_EQ(metronome->firings.CountOf(3), 1u);
  EXPECT_FALSE(metronome->HasTick(3));
}

TEST(RuntimeMetronome, FailedStartSkipsTheLoop) {
  Ref<cTestMetronome> metronome = NewMetronome();
  metronome->startStatus = kAborted;
  // Ticks may be added before the start. With a period of 1 this one would fire quickly if the
  // loop were entered at all, which gives the zero count below its meaning.
  ASSERT_EQ(metronome->AddTick(1, 1, true), kOk);
  // Start still reports kOk, since it tells that the thread began; the failure from OnStart shows
  // up in the exit code.
  ASSERT_EQ(metronome->Start(), kOk);
  ASSERT_EQ(metronome->Wait(0), kOk);  // ends without a stop request
  EXPECT_EQ(metronome->ExitCode(), 1000u + kAborted);
  EXPECT_EQ(metronome->firings.CountOf(1), 0u);
}

// ---- timers of active objects ----

struct Unit {
  std::array<uint64_t, 3> words;
  pObject* object;
};

class cTimerTarget : public pActiveObject {
 public:
  Status Init() override { return kOk; }
  // The three words are copied out, so a stored unit doesn't depend on the caller's array. The
  // object is kept as a bare pointer without a reference and serves for comparison.
  Status OnActivation(const uint64_t* words, pObject* object) override {
    std::lock_guard<std::mutex> hold(lock_);
    units_.push_back(Unit{{words[0], words[1], words[2]}, object});
    changed_.notify_all();
    return kOk;
  }
  size_t CountOf(uint64_t id) {
    std::lock_guard<std::mutex> hold(lock_);
    return Count(id);
  }
  bool WaitFor(uint64_t id, size_t n) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, kPatience, [&] { return Count(id) >= n; });
  }
  // Returns a copy made under the lock, because a reference into units_ could dangle once another
  // activation grows the vector. Without a match the result has zero words and a null object.
  Unit First(uint64_t id) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const Unit& unit : units_) {
      if (unit.words[0] == id) return unit;
    }
    return Unit{};
  }

 private:
  // The caller must hold lock_; this doesn't take it, so that the wait predicate can use it too.
  size_t Count(uint64_t id) const {
    size_t n = 0;
    for (const Unit& unit : units_) n += unit.words[0] == id;
    return n;
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Unit> units_;
};

class TickerTest : public ::testing::Test {
 protected:
  // The setup pool is gone when this returns, so the fixture's Refs are what keeps the objects
  // alive during the test.
  void SetUp() override {
    ScopedPool setup;
    scheduler = cActiveScheduler::Create(cActiveScheduler::DefaultConfiguration(), nullptr, nullptr);
    ASSERT_TRUE(scheduler);
    ticker = cActiveTicker::Create(scheduler);
    ASSERT_TRUE(ticker);
    target = CreateAutoreleased<cTimerTarget>();
    ASSERT_EQ(scheduler->Register(target, 0), kOk);
    payload = cRequest::Create();
  }
  void TearDown() override {
    ticker = nullptr;  // stops the metronome first
    // The check is needed because TearDown also runs when an assertion in SetUp failed, possibly
    // before there was a scheduler.
    if (scheduler) scheduler->UnregisterAll();
  }

  Ref<cActiveScheduler> scheduler;
  Ref<cActiveTicker> ticker;
  Ref<cTimerTarget> target;
  Ref<cRequest> payload;
};

TEST_F(TickerTest, RepeatingTimerPostsItsUnitOfWorkToTheTarget) {
  EXPECT_EQ(ticker->KindCode(), 0x2fu);
  ASSERT_EQ(ticker->AddTimer(target, 5, 50, 500, payload, 20, true), kOk);
  ASSERT_TRUE(target->WaitFor(5, 3));
  const Unit unit = target->First(5);
  EXPECT_EQ(unit.words[1], 50u);
  EXPECT_EQ(unit.words[2], 500u);
  EXPECT_EQ(unit.object, payload.get());
  // The id alone decides: other words and another payload don't make it a new timer, and the count
  // stays at 1.
  EXPECT_EQ(ticker->AddTimer(target, 5, 0, 0, nullptr, 20, true), kAlreadyRegistered);
  EXPECT_EQ(ticker->TimerCount(target), 1u);
}

TEST_F(TickerTest, OneShotTimerPostsOnceAndKeepsItsIdUntilRemoved) {
  ASSERT_EQ(ticker->AddTimer(target, 1, 0, 0, nullptr, 10, false), kOk);
  ASSERT_EQ(ticker->AddTimer(target, 2, 0, 0, nullptr, 5, true), kOk);
  ASSERT_TRUE(target->WaitFor(1, 1));
  const size_t seen = target->CountOf(2);
  ASSERT_TRUE(target->WaitFor(2, seen + 5));
  EXPECT_EQ(target->CountOf(1), 1u);
  EXPECT_EQ(ticker->AddTimer(target, 1, 0, 0, nullptr, 10, false), kAlreadyRegistered);
  EXPECT_EQ(ticker->RemoveTimer(target, 1), kOk);
  // The target still has timer 2 here, and a missing id then gives kAlreadyRegistered. kNotFound
  // is the answer for a target without any timers.
  EXPECT_EQ(ticker->RemoveTimer(target, 1), kAlreadyRegistered);
  EXPECT_EQ(ticker->AddTimer(target, 1, 0, 0, nullptr, 10, false), kOk);
  ASSERT_TRUE(target->WaitFor(1, 2));
}

TEST_F(TickerTest, IdZeroRemovesEveryTimerOfTheTarget) {
  Ref<cTimerTarget> other;
  {
    ScopedPool pool;
    other = CreateAutoreleased<cTimerTarget>();
  }
  // Id 0 means all timers of the target, and having none counts as an error.
  EXPECT_EQ(ticker->RemoveTimer(target, 0), kNotFound);
  ASSERT_EQ(ticker->AddTimer(target, 1, 0, 0, nullptr, 1000, true), kOk);
  ASSERT_EQ(ticker->AddTimer(target, 2, 0, 0, nullptr, 1000, false), kOk);
  ASSERT_EQ(ticker->AddTimer(other, 1, 0, 0, nullptr, 1000, true), kOk);
  EXPECT_EQ(ticker->RemoveTimer(target, 0), kOk);
  EXPECT_FALSE(ticker->HasTimers(target));
  EXPECT_EQ(ticker->RemoveTimer(target, 1), kNotFound);
  EXPECT_EQ(ticker->TimerCount(other), 1u);
  EXPECT_EQ(ticker->RemoveTimer(other, 1), kOk);  // the last one takes the map with it
  EXPECT_FALSE(ticker->HasTimers(other));
}

TEST_F(TickerTest, PostsRefusedByTheSchedulerAreDropped) {
  ASSERT_EQ(ticker->AddTimer(target, 3, 0, 0, nullptr, 1, true), kOk);
  ASSERT_TRUE(target->WaitFor(3, 1));
  // The ticker isn't told about this, so timer 3 stays in place and its posts are turned away.
  ASSERT_EQ(scheduler->Unregister(target, true), kOk);
  // The timer goes on firing into the void; a second timer on a registered
  // object shows that passes continue.
  Ref<cTimerTarget> witness;
  {
    ScopedPool pool;
    witness = CreateAutoreleased<cTimerTarget>();
  }
  ASSERT_EQ(scheduler->Register(witness, 0), kOk);
  ASSERT_EQ(ticker->AddTimer(witness, 4, 0, 0, nullptr, 1, true), kOk);
  ASSERT_TRUE(witness->WaitFor(4, 3));
  EXPECT_EQ(ticker->RemoveTimer(target, 0), kOk);
}

// Records the thread that destroys it.
class cRecordedTarget : public cTimerTarget {
 public:
  using cTimerTarget::Init;
  // Declaring this overload would hide the inherited Init without arguments, hence the using
  // declaration above it.
  Status Init(std::atomic<std::thread::id>* destroyedOn) {
    destroyedOn_ = destroyedOn;
    return kOk;
  }
  ~cRecordedTarget() override {
    if (destroyedOn_) destroyedOn_->store(std::this_thread::get_id());
  }

 private:
  std::atomic<std::thread::id>* destroyedOn_ = nullptr;
};

// A timer removed while the metronome fires it: the remover drops the tick,
// never the metronome's thread. Dropped there, the last reference to a
// target can take the ticker's owner, and so the running metronome, with it.
// The race is narrow; many rounds make it likely to show.
TEST_F(TickerTest, ARemovedTimerIsReleasedByItsRemover) {
  for (int round = 0; round < 400; ++round) {
    // Declared outside the inner block because the target's destructor writes to it later. The
    // default id equals no running thread, so a target that wasn't destroyed fails the check
    // below.
    std::atomic<std::thread::id> destroyedOn{};
    cRecordedTarget* raw = nullptr;
    {
      Ref<cRecordedTarget> doomed;
      {
        ScopedPool pool;
        doomed = Ref<cRecordedTarget>(CreateAutoreleased<cRecordedTarget>(&destroyedOn));
      }
      ASSERT_TRUE(doomed);
      // Stays valid after doomed is gone because the timer still holds a reference; it must not be
      // used once RemoveTimer has returned.
      raw = doomed.get();
      ASSERT_EQ(scheduler->Register(doomed, 0), kOk);
      ASSERT_EQ(ticker->AddTimer(doomed, 1, 0, 0, nullptr, 0, true), kOk);
      ASSERT_TRUE(doomed->WaitFor(1, 1));
      // Closed, its queued units dropped and its posts refused from now on,
      // then unregistered: no unit holds it any more.
      ASSERT_EQ(scheduler->Close(doomed, true), kOk);
      ASSERT_EQ(scheduler->Unregister(doomed, true), kOk);
    }
    // The timer holds the last reference, and fires on every pass.
    ASSERT_EQ(ticker->RemoveTimer(raw, 0), kOk);
    // Equality proves two things: the target was destroyed before RemoveTimer returned, and this
    // thread did it.
    ASSERT_EQ(destroyedOn.load(), std::this_thread::get_id()) << "round " << round;
  }
}

TEST(RuntimeTicker, NeedsAScheduler) {
  ScopedPool pool;
  EXPECT_EQ(cActiveTicker::Create(nullptr), nullptr);
}

}  // namespace
}  // namespace llk
