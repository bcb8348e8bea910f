#include "ktr/actors/cUnionListener.h"

#include <algorithm>
#include <new>
#include <vector>

#include "ktr/actors/cProducer.h"
#include "ktr/actors/cSubscriptionIndex.h"
#include "ktr/actors/pActor.h"
#include "llk/containers/cData.h"
#include "llk/containers/cObjectPool.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/runtime/cActiveScheduler.h"
#include "llk/runtime/pThread.h"
#include "llk/system/Clock.h"
#include "llk/system/cMutex.h"
#include "llk/system/cWhistle.h"

namespace ktr {

namespace {

constexpr uint64_t kListenerEvent = 11;
constexpr uint32_t kStopStep = 100;

// What the thread hands to an actor itself, outside the lock.
struct cDirectDelivery {
  llk::Ref<cListenerSubscription> subscription;
  llk::Ref<llk::cData> buffer;
};

}  // namespace

class cUnionListenerThread;

struct cUnionListener::cState {
  uint64_t bufferSize = kMinimumBufferSize;  // the largest event size seen
  bool stop = false;
  llk::Ref<llk::cMutex> lock;  // guards everything here
  llk::Ref<llk::cWhistle> delivered;  // a direct delivery ended
  llk::Ref<llk::cObjectPool> buffers;
  cSubscriptionIndex subscriptions;
  llk::Ref<llk::cActiveScheduler> scheduler;
  llk::Ref<cProducer> producer;
  UNION_HANDLE unionHandle = nullptr;
  llk::Ref<cUnionListenerThread> thread;
  // The subscription whose event the thread is handing over itself.
  const cListenerSubscription* delivering = nullptr;

  const cGenTLFunctions& Fn() const { return producer->Fn(); }

  void Recycle(llk::cData* buffer) {
    buffer->Wipe();
    buffers->Put(buffer);
  }

  // Takes the subscription out of the index, and out of the union if it
  // was still the one filed under its handle.
  void Unlink(cListenerSubscription* subscription) {
    if (subscriptions.Remove(subscription)) Fn().UnionUnlink(unionHandle, subscription->Event());
  }
};

class cUnionListenerThread final : public llk::pThread {
 public:
  llk::Status Init() override { return llk::kNotSupported; }
  llk::Status Init(cUnionListener::cState* state) {
    state_ = state;
    return pThread::Init();
  }
  const char* ClassName() const override { return "cUnionListenerThread"; }

  llk::Status RequestStop() override {
    cUnionListener::cState& s = *state_;
    {
      llk::cMutexHold hold(s.lock);
      s.stop = true;
    }
    // Latched by the producer: a thread that has not reached its wait yet
    // returns from it at once.
    s.Fn().UnionKill(s.unionHandle);
    return llk::kOk;
  }

  uint32_t Run() override {
    cUnionListener::cState& s = *state_;
    llk::ScopedPool pool;
    for (;;) {
      {
        llk::cMutexHold hold(s.lock);
        if (s.stop) break;
      }
      EVENT_HANDLE signalled = nullptr;
      const GC_ERROR waited = s.Fn().UnionWait(s.unionHandle, &signalled, GENTL_INFINITE);
      cDirectDelivery direct;
      bool read = false;
      {
        llk::cMutexHold hold(s.lock);
        if (s.stop) break;
        read = waited == GC_ERR_SUCCESS && Take(signalled, &direct);
      }
      if (direct.subscription) Deliver(&direct);
      // The union reports an event until its data is taken: pausing keeps an
      // unreadable one (or a failing wait) from spinning the thread.
      if (!read) llk::SleepFor(cUnionListener::kBackOffMilliseconds);
      pool.Drain();
    }
    return 0;
  }

 private:
  // Under the lock: reads the event's data and posts it, or leaves a direct
  // delivery. False when nothing could be read.
  bool Take(EVENT_HANDLE event, cDirectDelivery* direct) {
    cUnionListener::cState& s = *state_;
    cListenerSubscription* subscription = s.subscriptions.ForEvent(event);
    if (!subscription) {
      // Still linked although nobody subscribes it (its unlink failed): it
      // would wake us for ever.
      s.Fn().UnionUnlink(s.unionHandle, event);
      return false;
    }
    llk::Ref<llk::cData> buffer = static_cast<llk::cData*>(s.buffers->Take());
    if (buffer) {
      if (buffer->Resize(s.bufferSize) != llk::kOk) {
        s.buffers->Put(buffer);
        return false;
      }
    } else {
      buffer = llk::cData::Create(s.bufferSize);
      if (!buffer) return false;
    }
    if (pListener::ReadEvent(s.Fn(), event, buffer, 0, &s.bufferSize) != GC_ERR_SUCCESS) {
      s.Recycle(buffer);
      return false;
    }
    if (subscription->Id() != pListener::kDirectId) {
      if (s.scheduler->Post(subscription->Actor(), subscription->Id(), kListenerEvent, 0, buffer,
                            0) != llk::kOk) {
        s.Recycle(buffer);
      }
      return true;
    }
    direct->subscription = subscription;
    direct->buffer = buffer;
    s.delivering = subscription;
    return true;
  }

  // The actor gets the buffer on this thread and hands it back through
  // ReturnEventData.
  void Deliver(cDirectDelivery* direct) {
    cUnionListener::cState& s = *state_;
    const uint64_t words[3] = {pListener::kDirectId, kListenerEvent, 0};
    direct->subscription->Actor()->OnActivation(words, direct->buffer);
    // Let go before the delivery counts as ended: an Unsubscribe waiting for
    // it still holds the subscription, so the last reference to the actor
    // (and through it maybe to this listener) is never dropped here, where
    // the listener could not wait for its own thread.
    direct->subscription.Reset();
    direct->buffer.Reset();
    llk::cMutexHold hold(s.lock);
    s.delivering = nullptr;
    s.delivered->Signal(true);
  }

  cUnionListener::cState* state_ = nullptr;
};

cUnionListener* cUnionListener::Create(llk::cActiveScheduler* scheduler, cProducer* producer) {
  return llk::CreateAutoreleased<cUnionListener>(scheduler, producer);
}

llk::Status cUnionListener::Init(llk::cActiveScheduler* scheduler, cProducer* producer) {
  if (!scheduler || !producer) return llk::kNoMemory;
  state_ = new (std::nothrow) cState;
  if (!state_) return llk::kNoMemory;
  cState& s = *state_;
  s.lock = llk::cMutex::Create();
  if (!s.lock) return llk::kNoMemory;
  s.delivered = llk::cWhistle::Create(s.lock);
  s.buffers = llk::cObjectPool::Create(32, 0);
  if (!s.delivered || !s.buffers || s.subscriptions.Init() != llk::kOk) return llk::kNoMemory;
  const cGenTLFunctions& fn = producer->Fn();
  if (!fn.UnionCreate || !fn.UnionDelete || !fn.UnionLinkup || !fn.UnionUnlink || !fn.UnionWait ||
      !fn.UnionKill) {
    return llk::kRefused;
  }
  s.producer = producer;
  s.scheduler = scheduler;
  UNION_HANDLE handle = nullptr;
  if (fn.UnionCreate(&handle) != GC_ERR_SUCCESS || !handle) return llk::kRefused;
  s.unionHandle = handle;
  s.thread = llk::CreateAutoreleased<cUnionListenerThread>(state_);
  if (!s.thread) return llk::kRefused;
  return s.thread->Start();
}

cUnionListener::~cUnionListener() {
  if (!state_) return;
  cState& s = *state_;
  if (s.thread) {
    s.thread->RequestStop();
    while (s.thread->Wait(kStopStep) == llk::kTimedOut) {
    }
    s.thread.Reset();
  }
  if (s.unionHandle) {
    // Events still subscribed leave the union first, so that they can be
    // waited on elsewhere.
    for (const auto& subscription : s.subscriptions.All()) {
      s.Fn().UnionUnlink(s.unionHandle, subscription->Event());
    }
    s.Fn().UnionDelete(s.unionHandle);
  }
  delete state_;
}

llk::Status cUnionListener::Subscribe(pActor* actor, uint64_t id, EVENT_HANDLE event) {
  if (!actor || !event || id == 0) return llk::kNoMemory;
  cState& s = *state_;
  llk::Ref<cListenerSubscription> subscription =  // let go of outside the lock
      llk::CreateAutoreleased<cListenerSubscription>(actor, id, event, nullptr);
  if (!subscription) return llk::kNoMemory;
  llk::cMutexHold hold(s.lock);
  llk::Status status = s.subscriptions.Add(subscription);
  if (status != llk::kOk) return status;
  if (s.Fn().UnionLinkup(s.unionHandle, event) != GC_ERR_SUCCESS) {
    s.subscriptions.Remove(subscription);
    return llk::kRefused;
  }
  // A size the producer cannot tell, or one beyond reason, leaves the
  // buffers as they are; a larger event still grows its buffer when read.
  uint64_t maximum = 0;
  if (MaximumEventSize(s.Fn(), event, &maximum) && maximum <= kMaximumBufferSize) {
    s.bufferSize = std::max(s.bufferSize, maximum);
  }
  return llk::kOk;
}

llk::Status cUnionListener::Unsubscribe(pActor* actor, uint64_t id) {
  cState& s = *state_;
  cSubscriptionIndex::List removed;  // let go of outside the lock
  llk::cMutexHold hold(s.lock);
  const llk::Status status = s.subscriptions.Find(actor, id, &removed);
  if (status != llk::kOk) return status;
  for (const auto& subscription : removed) s.Unlink(subscription);
  // A direct delivery of a removed subscription may still be running; the
  // handler unsubscribing itself cannot wait for its own delivery.
  if (llk::pThread::Current() != s.thread.get()) {
    const auto isRemoved = [&] {
      return std::any_of(removed.begin(), removed.end(),
                         [&](const auto& r) { return r.get() == s.delivering; });
    };
    while (s.delivering && isRemoved()) {
      if (s.delivered->Wait() != llk::kOk) break;
    }
  }
  return llk::kOk;
}

void cUnionListener::ReturnEventData(llk::cData* buffer) {
  if (!buffer) return;
  cState& s = *state_;
  llk::cMutexHold hold(s.lock);
  s.Recycle(buffer);
}

}  // namespace ktr
