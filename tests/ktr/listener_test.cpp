// The producer event listeners against the simulator: delivery in order and
// buffer reuse, subscriptions and their refusals, unsubscribing while events
// flow, unreadable events, stopping, and which listener a producer gets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SimSession.h"
#include "ktr/actors/cEventListener.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cHelper.h"
#include "ktr/actors/cUnionListener.h"
#include "ktr/actors/pActor.h"
#include "ktr/devices/cAggregate.h"
#include "llk/containers/cData.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/runtime/pThread.h"
#include "llk/system/cXMLBundle.h"
#include "tests/llk/runtime_test_support.h"

namespace ktr_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);
constexpr uint64_t kMarker = 77;  // {77, 12, 0}: everything posted before it has run

struct cHeard {
  uint64_t id;
  std::string data;
  llk::Ref<llk::cData> buffer;  // held, so that a freed buffer's address is not reused
  std::string thread;
};

// Records what it hears, and the marker activation.
using Gate = llk::test_support::Gate;

// Where an object was destroyed, once it was.
struct cDestroyedOn {
  Gate destroyed;
  std::string thread;  // written before the gate opens

  void Note() {
    llk::pThread* current = llk::pThread::Current();
    thread = current ? current->ClassName() : "";
    destroyed.Open();
  }
};

// Autoreleased on a thread, it keeps that thread in its pool drain until the
// gate opens.
class cDrainGate final : public llk::pObject {
 public:
  ~cDrainGate() override {
    if (gate_) gate_->PassWithin(kPatience);
  }
  llk::Status Init(std::shared_ptr<Gate> gate) {
    gate_ = std::move(gate);
    return llk::kOk;
  }

 private:
  std::shared_ptr<Gate> gate_;
};

class cProbeActor final : public ktr::pActor {
 public:
  ~cProbeActor() override {
    if (destroyedOn_) destroyedOn_->Note();
  }
  llk::Status Init(ktr::cAggregate* environment) { return pActor::Init(nullptr, environment); }
  const char* ClassName() const override { return "cProbeActor"; }

  void OnListenerEvent(uint64_t id, llk::pObject* event) override {
    auto* data = static_cast<llk::cData*>(event);
    llk::pThread* thread = llk::pThread::Current();
    std::unique_lock<std::mutex> hold(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait(hold, [&] { return !held_; });
    if (drainGate_) llk::CreateAutoreleased<cDrainGate>(drainGate_);
    heard_.push_back(cHeard{id,
                            std::string(reinterpret_cast<const char*>(data->Bytes()), data->Used()),
                            data, thread ? thread->ClassName() : ""});
    changed_.notify_all();
  }
  void OnActivation12(uint64_t sub, llk::pObject*, uint64_t) override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (sub == kMarker) ++markers_;
    changed_.notify_all();
  }

  void SetDestroyedOn(std::shared_ptr<cDestroyedOn> destroyedOn) {
    destroyedOn_ = std::move(destroyedOn);
  }
  // Each handler leaves its thread a drain gate on the gate.
  void SetDrainGate(std::shared_ptr<Gate> gate) {
    std::lock_guard<std::mutex> hold(mutex_);
    drainGate_ = std::move(gate);
  }
  // Held handlers wait in OnListenerEvent until released.
  void HoldHandlers(bool held) {
    std::lock_guard<std::mutex> hold(mutex_);
    held_ = held;
    changed_.notify_all();
  }
  bool WaitForHandlerEntered(int count) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, kPatience, [&] { return entered_ >= count; });
  }

  bool WaitForEvents(size_t count) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, kPatience, [&] { return heard_.size() >= count; });
  }
  bool WaitForMarker() {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, kPatience, [&] { return markers_ > 0; });
  }
  std::vector<cHeard> Heard() {
    std::lock_guard<std::mutex> hold(mutex_);
    return heard_;
  }
  std::vector<std::string> Data() {
    std::vector<std::string> data;
    for (const cHeard& heard : Heard()) data.push_back(heard.data);
    return data;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<cHeard> heard_;
  int markers_ = 0;
  int entered_ = 0;
  bool held_ = false;
  std::shared_ptr<cDestroyedOn> destroyedOn_;
  std::shared_ptr<Gate> drainGate_;
};

ktr::pListener* MakeUnionListener(llk::cActiveScheduler* scheduler, ktr::cProducer* producer) {
  return ktr::cUnionListener::Create(scheduler, producer);
}
ktr::pListener* MakeEventListener(llk::cActiveScheduler* scheduler, ktr::cProducer* producer) {
  return ktr::cEventListener::Create(scheduler, producer);
}

struct cListenerKind {
  const char* name;
  const char* file;      // the producer whose helper makes this listener
  const char* listener;  // its class
  llk::Status unknownId;             // Unsubscribe of an id the actor does not have
  llk::Status subscribeWithoutSize;  // Subscribe when the maximum event size is unknown
  bool directOnListenerThread;       // id 11 runs on the listener's own thread
  ktr::pListener* (*make)(llk::cActiveScheduler*, ktr::cProducer*);
};

void PrintTo(const cListenerKind& kind, std::ostream* out) { *out << kind.name; }

const cListenerKind kKinds[] = {
    {"Union", "KeltraSim.cti", "cUnionListener", 5, 0, true, &MakeUnionListener},
    {"Event", "KeltraSim_NoUnion.cti", "cEventListener", 17, 7, false, &MakeEventListener},
};

class Listener : public ::testing::TestWithParam<cListenerKind> {
 protected:
  void SetUp() override {
    session_ = std::make_unique<cSimSession>(GetParam().file);
    ASSERT_TRUE(session_->Producer());
    environment_ = ktr::cAggregate::Create(session_->Producer(), ktr::cGlobal::Instance());
    ASSERT_TRUE(environment_);
    listener_ = environment_->Helper()->Listener();
    ASSERT_NE(listener_, nullptr);
    ASSERT_STREQ(listener_->ClassName(), GetParam().listener);
  }

  void TearDown() override {
    if (session_) {
      for (const char* function : {"EventGetData", "EventGetInfo", "EventKill"}) {
        session_->Control().KSimFailNextCalls(function, 0, 0);
      }
    }
    if (environment_) {
      for (const auto& actor : actors_) environment_->Helper()->Unregister(actor);
    }
    actors_.clear();
    if (session_ && session_->Producer()) {
      for (EVENT_HANDLE event : events_) Fn().EventDelete(event);
    }
    environment_.Reset();
    session_.reset();
  }

  const ktr::cGenTLFunctions& Fn() const { return session_->Fn(); }

  cProbeActor* AddActor() {
    auto* actor = llk::CreateAutoreleased<cProbeActor>(environment_.get());
    EXPECT_NE(actor, nullptr);
    EXPECT_EQ(environment_->Helper()->Register(actor, 0), 0u);
    actors_.emplace_back(actor);
    return actor;
  }
  EVENT_HANDLE AddEvent() {
    EVENT_HANDLE event = nullptr;
    EXPECT_EQ(Fn().EventCreate(EVENT_MODULE, &event), GC_ERR_SUCCESS);
    if (event) events_.push_back(event);
    return event;
  }
  void Fire(EVENT_HANDLE event, const std::string& data) {
    ASSERT_EQ(Fn().EventSetData(event, data.data(), data.size()), GC_ERR_SUCCESS);
  }
  // What is still queued on the event, oldest first: nobody took it. A
  // stopped thread's kill may be left latched for the next read.
  std::vector<std::string> Queued(EVENT_HANDLE event) {
    std::vector<std::string> queued;
    bool killed = false;
    for (;;) {
      char buffer[512];
      size_t size = sizeof(buffer);
      const GC_ERROR status = Fn().EventGetData(event, buffer, &size, 0);
      if (status == GC_ERR_ABORT && !killed) {
        killed = true;
        continue;
      }
      if (status != GC_ERR_SUCCESS) return queued;
      queued.emplace_back(buffer, size);
    }
  }
  uint64_t Calls(const char* function) {
    uint64_t count = 0;
    session_->Control().KSimGetCallCount(function, &count);
    return count;
  }

  llk::ScopedPool pool_;
  std::unique_ptr<cSimSession> session_;
  llk::Ref<ktr::cAggregate> environment_;
  ktr::pListener* listener_ = nullptr;  // the helper's
  std::vector<llk::Ref<cProbeActor>> actors_;
  std::vector<EVENT_HANDLE> events_;
};

TEST_P(Listener, DeliversEveryEventInOrderInReusedBuffers) {
  cProbeActor* actor = AddActor();
  EVENT_HANDLE event = AddEvent();
  ASSERT_EQ(listener_->Subscribe(actor, 20, event), 0u);
  // One at a time: the previous buffer is back in the pool when the next
  // event is read (the event listener takes its buffer before it waits, so
  // it may hold one more).
  std::vector<std::string> fired;
  for (int i = 0; i < 20; ++i) {
    fired.push_back("single " + std::to_string(i));
    Fire(event, fired.back());
    ASSERT_TRUE(actor->WaitForEvents(fired.size())) << i;
  }
  // Then a burst, which may need a few more buffers.
  for (int i = 0; i < 100; ++i) {
    fired.push_back("burst " + std::to_string(i));
    Fire(event, fired.back());
  }
  ASSERT_TRUE(actor->WaitForEvents(fired.size()));
  const std::vector<cHeard> heard = actor->Heard();
  EXPECT_EQ(actor->Data(), fired);
  std::set<const llk::cData*> buffers;
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(heard[i].id, 20u);
    buffers.insert(heard[i].buffer.get());
  }
  EXPECT_LE(buffers.size(), 3u);
}

TEST_P(Listener, NewBufferEventsRunWhereTheirKindSays) {
  cProbeActor* actor = AddActor();
  EVENT_HANDLE event = AddEvent();
  ASSERT_EQ(listener_->Subscribe(actor, ktr::pListener::kDirectId, event), 0u);
  for (int i = 0; i < 5; ++i) {
    Fire(event, "buffer " + std::to_string(i));
    ASSERT_TRUE(actor->WaitForEvents(i + 1));
  }
  std::set<const llk::cData*> buffers;
  for (const cHeard& heard : actor->Heard()) {
    EXPECT_EQ(heard.id, ktr::pListener::kDirectId);
    if (GetParam().directOnListenerThread) {
      EXPECT_EQ(heard.thread, "cUnionListenerThread");
    } else {
      EXPECT_NE(heard.thread, "cEventThread");
    }
    buffers.insert(heard.buffer.get());
  }
  EXPECT_LE(buffers.size(), 3u);
  EXPECT_EQ(actor->Data(),
            (std::vector<std::string>{"buffer 0", "buffer 1", "buffer 2", "buffer 3", "buffer 4"}));
}

// Unsubscribing waits for a running direct delivery; the delivering thread
// must let go of the subscription before that wait ends. Otherwise it may
// drop the last reference to the actor, and with it the environment and the
// listener, which then cannot wait for its own thread. The drain gate keeps
// the listener thread busy until Unsubscribe has returned, so that a late
// release on that thread is always the last one.
// Only a listener that delivers on its own thread has a delivery to race with.
class DirectListener : public Listener {};

TEST_P(DirectListener, AnActorUnsubscribedDuringItsDeliveryIsReleasedByTheUnsubscriber) {
  auto destroyedOn = std::make_shared<cDestroyedOn>();
  auto unsubscribed = std::make_shared<Gate>();
  EVENT_HANDLE event = AddEvent();
  llk::Ref<cProbeActor> actor;
  {
    // Only this test and the listener hold the actor (neither the scheduler
    // nor an autorelease pool).
    llk::ScopedPool pool;
    actor = llk::CreateAutoreleased<cProbeActor>(environment_.get());
    ASSERT_TRUE(actor);
    actor->SetDestroyedOn(destroyedOn);
    actor->SetDrainGate(unsubscribed);
    ASSERT_EQ(listener_->Subscribe(actor.get(), ktr::pListener::kDirectId, event), 0u);
  }
  actor->HoldHandlers(true);
  Fire(event, "held");
  ASSERT_TRUE(actor->WaitForHandlerEntered(1));
  const uint64_t unlinks = Calls("UnionUnlink");
  cProbeActor* raw = actor.get();
  std::thread unsubscriber([this, raw, unsubscribed] {
    EXPECT_EQ(listener_->Unsubscribe(raw, 0), 0u);
    unsubscribed->Open();
  });
  // Unsubscribe unlinks the handle before it waits for the delivery.
  const auto start = Clock::now();
  while (Calls("UnionUnlink") == unlinks && Clock::now() - start < kPatience) {
    std::this_thread::yield();
  }
  ASSERT_GT(Calls("UnionUnlink"), unlinks);
  actor.Reset();  // the unsubscriber's and the delivery's references remain
  raw->HoldHandlers(false);
  unsubscriber.join();
  ASSERT_TRUE(destroyedOn->destroyed.PassWithin(kPatience));
  EXPECT_NE(destroyedOn->thread, "cUnionListenerThread");
}

TEST_P(Listener, RefusesTheSameHandleOrTheSameIdTwice) {
  cProbeActor* first = AddActor();
  cProbeActor* second = AddActor();
  EVENT_HANDLE one = AddEvent();
  EVENT_HANDLE two = AddEvent();
  ASSERT_EQ(listener_->Subscribe(first, 20, one), 0u);
  EXPECT_EQ(listener_->Subscribe(second, 21, one), 17u);
  EXPECT_EQ(listener_->Subscribe(first, 20, two), 17u);
  ASSERT_EQ(listener_->Subscribe(first, 21, two), 0u);
  // The first subscriptions are untouched.
  Fire(one, "one");
  ASSERT_TRUE(first->WaitForEvents(1));
  Fire(two, "two");
  ASSERT_TRUE(first->WaitForEvents(2));
  const std::vector<cHeard> heard = first->Heard();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].id, 20u);
  EXPECT_EQ(heard[0].data, "one");
  EXPECT_EQ(heard[1].id, 21u);
  EXPECT_EQ(heard[1].data, "two");
  EXPECT_TRUE(second->Heard().empty());
}

TEST_P(Listener, UnsubscribingIdZeroEndsEverySubscriptionOfTheActor) {
  cProbeActor* actor = AddActor();
  EVENT_HANDLE events[3] = {AddEvent(), AddEvent(), AddEvent()};
  for (uint64_t i = 0; i < 3; ++i) ASSERT_EQ(listener_->Subscribe(actor, 21 + i, events[i]), 0u);
  ASSERT_EQ(listener_->Unsubscribe(actor, 0), 0u);
  // Nothing is left of the actor.
  EXPECT_EQ(listener_->Unsubscribe(actor, 0), 17u);
  EXPECT_EQ(listener_->Unsubscribe(actor, 21), 17u);
  // Nobody takes their events any more.
  for (EVENT_HANDLE event : events) Fire(event, "late");
  for (EVENT_HANDLE event : events) EXPECT_EQ(Queued(event), std::vector<std::string>{"late"});
  EXPECT_TRUE(actor->Heard().empty());
  // And they can be subscribed again.
  for (uint64_t i = 0; i < 3; ++i) ASSERT_EQ(listener_->Subscribe(actor, 21 + i, events[i]), 0u);
  for (EVENT_HANDLE event : events) Fire(event, "again");
  ASSERT_TRUE(actor->WaitForEvents(3));
  std::set<uint64_t> ids;
  for (const cHeard& heard : actor->Heard()) {
    EXPECT_EQ(heard.data, "again");
    ids.insert(heard.id);
  }
  EXPECT_EQ(ids, (std::set<uint64_t>{21, 22, 23}));
}

TEST_P(Listener, UnsubscribingWhatIsNotThereChangesNothing) {
  cProbeActor* actor = AddActor();
  cProbeActor* stranger = AddActor();
  EVENT_HANDLE event = AddEvent();
  ASSERT_EQ(listener_->Subscribe(actor, 21, event), 0u);
  EXPECT_EQ(listener_->Unsubscribe(actor, 99), GetParam().unknownId);
  EXPECT_EQ(listener_->Unsubscribe(stranger, 21), 17u);
  EXPECT_EQ(listener_->Unsubscribe(stranger, 0), 17u);
  Fire(event, "still here");
  ASSERT_TRUE(actor->WaitForEvents(1));
  EXPECT_EQ(actor->Heard()[0].id, 21u);
}

TEST_P(Listener, UnregisteringTheActorEndsItsSubscriptions) {
  cProbeActor* actor = AddActor();
  EVENT_HANDLE one = AddEvent();
  EVENT_HANDLE two = AddEvent();
  ASSERT_EQ(listener_->Subscribe(actor, 21, one), 0u);
  ASSERT_EQ(listener_->Subscribe(actor, 22, two), 0u);
  ASSERT_EQ(environment_->Helper()->Unregister(actor), 0u);
  EXPECT_EQ(listener_->Unsubscribe(actor, 0), 17u);
  Fire(one, "one");
  Fire(two, "two");
  EXPECT_EQ(Queued(one), std::vector<std::string>{"one"});
  EXPECT_EQ(Queued(two), std::vector<std::string>{"two"});
}

// Events keep coming while the actor unsubscribes: it hears an unbroken
// first part of them, and the rest stays with the producer.
TEST_P(Listener, UnsubscribingWhileEventsFlowLosesNothingAndDeliversNothingLater) {
  for (const uint64_t id : {uint64_t{20}, ktr::pListener::kDirectId}) {
    cProbeActor* actor = AddActor();
    EVENT_HANDLE event = AddEvent();
    ASSERT_EQ(listener_->Subscribe(actor, id, event), 0u);
    constexpr int kCount = 3000;
    std::thread firing([&] {
      for (int i = 0; i < kCount; ++i) {
        const std::string data = std::to_string(i);
        if (Fn().EventSetData(event, data.data(), data.size()) != GC_ERR_SUCCESS) return;
      }
    });
    const bool started = actor->WaitForEvents(50);
    EXPECT_EQ(listener_->Unsubscribe(actor, id), 0u);
    firing.join();
    ASSERT_TRUE(started);
    // Whatever was posted before has run once the marker has.
    ASSERT_EQ(environment_->Helper()->Post(actor, kMarker, 0), 0u);
    ASSERT_TRUE(actor->WaitForMarker());
    std::vector<std::string> all = actor->Data();
    const size_t heard = all.size();
    for (const std::string& rest : Queued(event)) all.push_back(rest);
    ASSERT_EQ(all.size(), size_t{kCount}) << "id " << id << ", heard " << heard;
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(all[i], std::to_string(i)) << "id " << id;
  }
}

// An event that cannot be read stays with the producer: it is read again
// at a calm pace and delivered once, whole, when the producer recovers.
TEST_P(Listener, AnUnreadableEventIsRetriedWithoutSpinning) {
  cProbeActor* actor = AddActor();
  EVENT_HANDLE event = AddEvent();
  Fire(event, "whole");
  session_->Control().KSimResetCallCounts();
  ASSERT_EQ(session_->Control().KSimFailNextCalls("EventGetData", 100000, GC_ERR_IO),
            GC_ERR_SUCCESS);
  ASSERT_EQ(listener_->Subscribe(actor, 20, event), 0u);
  const auto start = Clock::now();
  uint64_t calls = 0;
  while ((calls = Calls("EventGetData")) < 6 && Clock::now() - start < kPatience) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto elapsed = Clock::now() - start;
  ASSERT_GE(calls, 6u);
  // At least one pause between any two reads after the start.
  EXPECT_GE(elapsed, std::chrono::milliseconds(4 * static_cast<int64_t>(calls - 2)))
      << calls << " reads";
  EXPECT_TRUE(actor->Heard().empty());
  ASSERT_EQ(session_->Control().KSimFailNextCalls("EventGetData", 0, 0), GC_ERR_SUCCESS);
  ASSERT_TRUE(actor->WaitForEvents(1));
  Fire(event, "next");
  ASSERT_TRUE(actor->WaitForEvents(2));
  EXPECT_EQ(actor->Data(), (std::vector<std::string>{"whole", "next"}));
}

// Without the producer's maximum event size the union listener starts with
// small buffers and grows one for a larger event; the event listener needs
// the size.
TEST_P(Listener, AnEventLargerThanTheBuffersIsDeliveredWhole) {
  cProbeActor* actor = AddActor();
  EVENT_HANDLE event = AddEvent();
  ASSERT_EQ(session_->Control().KSimFailNextCalls("EventGetInfo", 1, GC_ERR_NOT_IMPLEMENTED),
            GC_ERR_SUCCESS);
  const llk::Status subscribed = listener_->Subscribe(actor, 20, event);
  EXPECT_EQ(subscribed, GetParam().subscribeWithoutSize);
  if (subscribed != 0) return;
  std::string large(400, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
  Fire(event, "small");
  Fire(event, large);
  Fire(event, "small again");
  ASSERT_TRUE(actor->WaitForEvents(3));
  EXPECT_EQ(actor->Data(), (std::vector<std::string>{"small", large, "small again"}));
}

TEST_P(Listener, DestructionStopsWaitingThreads) {
  cProbeActor* actor = AddActor();
  EVENT_HANDLE event = AddEvent();
  const char* wait = GetParam().directOnListenerThread ? "UnionWait" : "EventGetData";
  for (int round = 0; round < 20; ++round) {
    llk::ScopedPool pool;
    session_->Control().KSimResetCallCounts();
    llk::Ref<ktr::pListener> listener =
        GetParam().make(environment_->Helper()->Scheduler(), session_->Producer());
    ASSERT_TRUE(listener);
    // Every other round the thread waits already; else it may not have got
    // there yet.
    if (round % 2) {
      ASSERT_EQ(listener->Subscribe(actor, 20, event), 0u);
      const auto start = Clock::now();
      while (Calls(wait) == 0 && Clock::now() - start < kPatience) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_GT(Calls(wait), 0u);
    }
    listener.Reset();
  }
  // The event is free again for the helper's listener.
  ASSERT_EQ(listener_->Subscribe(actor, 20, event), 0u);
  Fire(event, "free");
  ASSERT_TRUE(actor->WaitForEvents(1));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Listener, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Kinds, DirectListener, ::testing::Values(kKinds[0]),
                         [](const auto& info) { return std::string(info.param.name); });

// A thread per handle, each in a read with a time-out: one the producer does
// not wake still ends within that time-out.
class ThreadPerHandle : public Listener {};

TEST_P(ThreadPerHandle, StopsWithinOneReadWhenTheProducerIgnoresTheKill) {
  cProbeActor* actor = AddActor();
  EVENT_HANDLE event = AddEvent();
  session_->Control().KSimResetCallCounts();
  ASSERT_EQ(listener_->Subscribe(actor, 20, event), 0u);
  const auto start = Clock::now();
  while (Calls("EventGetData") == 0 && Clock::now() - start < kPatience) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GT(Calls("EventGetData"), 0u);
  ASSERT_EQ(session_->Control().KSimFailNextCalls("EventKill", 100000, GC_ERR_NOT_IMPLEMENTED),
            GC_ERR_SUCCESS);
  const auto asked = Clock::now();
  ASSERT_EQ(listener_->Unsubscribe(actor, 20), 0u);
  const auto took = Clock::now() - asked;
  EXPECT_LT(took, std::chrono::milliseconds(ktr::cEventListener::kWaitMilliseconds + 2000));
  // Asked again and again meanwhile.
  EXPECT_GT(Calls("EventKill"), 1u);
  Fire(event, "after");
  EXPECT_EQ(Queued(event), std::vector<std::string>{"after"});
  EXPECT_TRUE(actor->Heard().empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ThreadPerHandle, ::testing::Values(kKinds[1]),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListenerChoice, ByProducerAndConfiguration) {
  const std::string path =
      ::testing::TempDir() + "ktr_listener_" + std::to_string(getpid()) + ".xml";
  const struct {
    const char* file;
    const char* union_;  // the text of Settings/Producer/Union, or null: no document
    bool unionCreateFails;
    const char* listener;
  } cases[] = {
      {"KeltraSim.cti", nullptr, false, "cUnionListener"},
      {"KeltraSim.cti", "true", false, "cUnionListener"},
      {"KeltraSim.cti", "nonsense", false, "cUnionListener"},
      {"KeltraSim.cti", "false", false, "cEventListener"},
      {"KeltraSim.cti", nullptr, true, "cEventListener"},
      {"KeltraSim_NoUnion.cti", nullptr, false, "cEventListener"},
      {"KeltraSim_NoInitLibEx.cti", nullptr, false, "cEventListener"},
      {"KeltraSim_NoInitLibEx.cti", "true", false, "cEventListener"},
  };
  for (const auto& c : cases) {
    llk::ScopedPool pool;
    cSimSession session(c.file);
    ASSERT_TRUE(session.Producer()) << c.file;
    llk::Ref<llk::cXMLBundle> configuration;
    if (c.union_) {
      std::ofstream(path) << "<Settings><Producer><Union>" << c.union_
                          << "</Union></Producer></Settings>";
      configuration = llk::cXMLBundle::Create(path.c_str(), nullptr);
      ASSERT_TRUE(configuration);
    }
    if (c.unionCreateFails) {
      session.Control().KSimFailNextCalls("UnionCreate", 1, GC_ERR_RESOURCE_EXHAUSTED);
    }
    llk::Ref<ktr::cHelper> helper = ktr::cHelper::Create(session.Producer(), configuration);
    session.Control().KSimFailNextCalls("UnionCreate", 0, 0);
    ASSERT_TRUE(helper) << c.file;
    ASSERT_NE(helper->Listener(), nullptr) << c.file;
    EXPECT_STREQ(helper->Listener()->ClassName(), c.listener)
        << c.file << " " << (c.union_ ? c.union_ : "-") << (c.unionCreateFails ? " failing" : "");
  }
  std::remove(path.c_str());
  // The supervisor's environment has no producer and no listener.
  llk::ScopedPool pool;
  llk::Ref<ktr::cHelper> supervisor = ktr::cHelper::Create(nullptr, nullptr);
  ASSERT_TRUE(supervisor);
  EXPECT_EQ(supervisor->Listener(), nullptr);
}

}  // namespace
}  // namespace ktr_test
