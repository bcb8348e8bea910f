#include "ktr/actors/cUnionListener.h"

#include <algorithm>
#include <new>
#include <vector>

#include "ktr/actors/cProducer.h"
#include "ktr/actors/pActor.h"
#include "llk/containers/cData.h"
#include "llk/containers/cObjectMap.h"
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

uint64_t KeyOf(const void* pointer) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

// One subscription: whose it is, under which id, for which event handle.
class cUnionSubscription final : public llk::pObject {
 public:
  llk::Status Init() override { return llk::kNotSupported; }
  llk::Status Init(pActor* actor, uint64_t id, EVENT_HANDLE event) {
    actor_ = actor;
    id_ = id;
    event_ = event;
    return llk::kOk;
  }
  const char* ClassName() const override { return "cUnionSubscription"; }
  pActor* Actor() const { return actor_.get(); }
  uint64_t Id() const { return id_; }
  EVENT_HANDLE Event() const { return event_; }

 private:
  llk::Ref<pActor> actor_;
  uint64_t id_ = 0;
  EVENT_HANDLE event_ = nullptr;
};

// What the thread hands to an actor itself, outside the lock.
struct cDirectDelivery {
  llk::Ref<cUnionSubscription> subscription;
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
  llk::Ref<llk::cObjectMap> byEvent;  // event handle -> cUnionSubscription
  llk::Ref<llk::cObjectMap> byActor;  // actor -> map (id -> cUnionSubscription)
  llk::Ref<llk::cActiveScheduler> scheduler;
  llk::Ref<cProducer> producer;
  UNION_HANDLE unionHandle = nullptr;
  llk::Ref<cUnionListenerThread> thread;
  // The subscription whose event the thread is handing over itself.
  const cUnionSubscription* delivering = nullptr;

  const cGenTLFunctions& Fn() const { return producer->Fn(); }

  void Recycle(llk::cData* buffer) {
    buffer->Wipe();
    buffers->Put(buffer);
  }

  // Takes the subscription out of the event index and the union, if it is
  // still the one filed there.
  void Unlink(cUnionSubscription* subscription) {
    const uint64_t key = KeyOf(subscription->Event());
    if (byEvent->ObjectForKey(key) != subscription) return;
    byEvent->RemoveKey(key, true);
    Fn().UnionUnlink(unionHandle, subscription->Event());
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
      if (direct.subscription) Deliver(direct);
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
    auto* subscription = static_cast<cUnionSubscription*>(s.byEvent->ObjectForKey(KeyOf(event)));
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
    size_t size = buffer->Size();
    GC_ERROR status = s.Fn().EventGetData(event, buffer->Bytes(), &size, 0);
    if (status == GC_ERR_BUFFER_TOO_SMALL && size > buffer->Size() &&
        size <= cUnionListener::kMaximumBufferSize && buffer->Resize(size) == llk::kOk) {
      s.bufferSize = std::max<uint64_t>(s.bufferSize, size);
      size = buffer->Size();
      status = s.Fn().EventGetData(event, buffer->Bytes(), &size, 0);
    }
    if (status != GC_ERR_SUCCESS) {
      s.Recycle(buffer);
      return false;
    }
    buffer->SetUsed(size);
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
  void Deliver(const cDirectDelivery& direct) {
    cUnionListener::cState& s = *state_;
    const uint64_t words[3] = {pListener::kDirectId, kListenerEvent, 0};
    direct.subscription->Actor()->OnActivation(words, direct.buffer);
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
  s.byEvent = llk::cObjectMap::Create(16, 0, true);
  s.byActor = llk::cObjectMap::Create(16, 0, true);
  if (!s.delivered || !s.buffers || !s.byEvent || !s.byActor) return llk::kNoMemory;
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
    for (uint32_t i = 0; i < s.byEvent->Count(); ++i) {
      auto* subscription = static_cast<cUnionSubscription*>(s.byEvent->ObjectAt(i, nullptr));
      s.Fn().UnionUnlink(s.unionHandle, subscription->Event());
    }
    s.Fn().UnionDelete(s.unionHandle);
  }
  delete state_;
}

llk::Status cUnionListener::Subscribe(pActor* actor, uint64_t id, EVENT_HANDLE event) {
  if (!actor || !event || id == 0) return llk::kNoMemory;
  cState& s = *state_;
  llk::Ref<cUnionSubscription> subscription;  // let go of outside the lock
  llk::Ref<llk::cObjectMap> ids;
  llk::cMutexHold hold(s.lock);
  const uint64_t eventKey = KeyOf(event);
  const uint64_t actorKey = KeyOf(actor);
  if (s.byEvent->HasKey(eventKey)) return llk::kAlreadyRegistered;
  ids = static_cast<llk::cObjectMap*>(s.byActor->ObjectForKey(actorKey));
  if (ids && ids->HasKey(id)) return llk::kAlreadyRegistered;
  subscription = llk::CreateAutoreleased<cUnionSubscription>(actor, id, event);
  if (!subscription) return llk::kNoMemory;
  if (!ids) {
    ids = llk::cObjectMap::Create(4, 0, true);
    if (!ids || s.byActor->SetObjectForKey(actorKey, ids) != llk::kOk) return llk::kNoMemory;
  }
  llk::Status status = s.byEvent->SetObjectForKey(eventKey, subscription);
  if (status == llk::kOk) status = ids->SetObjectForKey(id, subscription);
  if (status == llk::kOk && s.Fn().UnionLinkup(s.unionHandle, event) != GC_ERR_SUCCESS) {
    status = llk::kRefused;
  }
  if (status != llk::kOk) {
    s.byEvent->RemoveKey(eventKey, true);
    ids->RemoveKey(id, true);
    if (ids->Count() == 0) s.byActor->RemoveKey(actorKey, true);
    return status;
  }
  // A size the producer cannot tell, or one beyond reason, leaves the
  // buffers as they are; a larger event still grows its buffer when read.
  uint64_t maximum = 0;
  size_t size = sizeof(maximum);
  INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
  if (s.Fn().EventGetInfo(event, EVENT_SIZE_MAX, &type, &maximum, &size) == GC_ERR_SUCCESS &&
      size <= sizeof(maximum) && maximum <= kMaximumBufferSize) {
    s.bufferSize = std::max(s.bufferSize, maximum);
  }
  return llk::kOk;
}

llk::Status cUnionListener::Unsubscribe(pActor* actor, uint64_t id) {
  cState& s = *state_;
  std::vector<llk::Ref<cUnionSubscription>> removed;  // let go of outside the lock
  llk::Ref<llk::cObjectMap> ids;
  llk::cMutexHold hold(s.lock);
  const uint64_t actorKey = KeyOf(actor);
  ids = static_cast<llk::cObjectMap*>(s.byActor->ObjectForKey(actorKey));
  if (!ids) return llk::kAlreadyRegistered;
  if (id != 0) {
    auto* subscription = static_cast<cUnionSubscription*>(ids->ObjectForKey(id));
    if (!subscription) return llk::kNotFound;
    removed.emplace_back(subscription);
    s.Unlink(subscription);
    ids->RemoveKey(id, true);
  } else {
    for (uint32_t i = 0; i < ids->Count(); ++i) {
      auto* subscription = static_cast<cUnionSubscription*>(ids->ObjectAt(i, nullptr));
      removed.emplace_back(subscription);
      s.Unlink(subscription);
    }
    ids->RemoveAll();
  }
  if (ids->Count() == 0) s.byActor->RemoveKey(actorKey, true);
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
