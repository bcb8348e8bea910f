#include "ktr/actors/cEventListener.h"

#include <algorithm>
#include <atomic>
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

namespace ktr {

namespace {

constexpr uint64_t kListenerEvent = 11;

uint64_t KeyOf(const void* pointer) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace

struct cEventListener::cState {
  llk::Ref<llk::cActiveScheduler> scheduler;
  llk::Ref<cProducer> producer;
  llk::Ref<llk::cMutex> lock;  // guards the pool and both maps
  llk::Ref<llk::cObjectPool> buffers;
  llk::Ref<llk::cObjectMap> byActor;  // actor -> map (id -> cEventThread)
  llk::Ref<llk::cObjectMap> byEvent;  // event handle -> cEventThread

  const cGenTLFunctions& Fn() const { return producer->Fn(); }

  void Recycle(llk::cData* buffer) {
    llk::cMutexHold hold(lock);
    buffer->Wipe();
    buffers->Put(buffer);
  }
};

namespace {

// The thread of one subscription.
class cEventThread final : public llk::pThread {
 public:
  llk::Status Init() override { return llk::kNotSupported; }
  // 7 when the producer cannot tell the handle's maximum event size.
  llk::Status Init(cEventListener::cState* state, pActor* actor, uint64_t id,
                   EVENT_HANDLE event) {
    const llk::Status status = pThread::Init();
    if (status != llk::kOk) return status;
    uint64_t maximum = 0;
    size_t size = sizeof(maximum);
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    if (state->Fn().EventGetInfo(event, EVENT_SIZE_MAX, &type, &maximum, &size) !=
            GC_ERR_SUCCESS ||
        size > sizeof(maximum)) {
      return llk::kRefused;
    }
    state_ = state;
    actor_ = actor;
    id_ = id;
    event_ = event;
    bufferSize_ = std::clamp(maximum, cEventListener::kMinimumBufferSize,
                             cEventListener::kMaximumBufferSize);
    return llk::kOk;
  }
  const char* ClassName() const override { return "cEventThread"; }

  EVENT_HANDLE Event() const { return event_; }

  // Wakes a waiting read; a producer that ignores the kill lets the read run
  // into its time-out.
  void Stop() {
    stopping_.store(true, std::memory_order_release);
    state_->Fn().EventKill(event_);
  }
  llk::Status RequestStop() override {
    Stop();
    return llk::kOk;
  }

  uint32_t Run() override {
    cEventListener::cState& s = *state_;
    llk::ScopedPool pool;
    while (!Stopping()) {
      llk::Ref<llk::cData> buffer;
      {
        llk::cMutexHold hold(s.lock);
        buffer = static_cast<llk::cData*>(s.buffers->Take());
      }
      if (buffer && buffer->Size() < bufferSize_ && buffer->Resize(bufferSize_) != llk::kOk) {
        s.Recycle(buffer);
        buffer.Reset();
      }
      if (!buffer) buffer = llk::cData::Create(bufferSize_);
      if (!buffer) return llk::kNoMemory;
      size_t size = buffer->Size();
      GC_ERROR status = s.Fn().EventGetData(event_, buffer->Bytes(), &size,
                                            cEventListener::kWaitMilliseconds);
      if (status == GC_ERR_BUFFER_TOO_SMALL && size > buffer->Size() &&
          size <= cEventListener::kMaximumBufferSize && buffer->Resize(size) == llk::kOk) {
        bufferSize_ = std::max<uint64_t>(bufferSize_, size);
        size = buffer->Size();
        status = s.Fn().EventGetData(event_, buffer->Bytes(), &size, 0);
      }
      bool posted = false;
      // Also while stopping: the data is taken from the producer, and
      // Unsubscribe returns only after this post.
      if (status == GC_ERR_SUCCESS) {
        buffer->SetUsed(size);
        posted = s.scheduler->Post(actor_, id_, kListenerEvent, 0, buffer, 0) == llk::kOk;
      }
      if (!posted) s.Recycle(buffer);
      // A read that fails at once would fail again at once.
      if (status != GC_ERR_SUCCESS && status != GC_ERR_TIMEOUT && !Stopping()) {
        llk::SleepFor(cEventListener::kBackOffMilliseconds);
      }
      buffer.Reset();
      pool.Drain();
    }
    return 0;
  }

 private:
  bool Stopping() const { return stopping_.load(std::memory_order_acquire); }

  std::atomic<bool> stopping_{false};
  cEventListener::cState* state_ = nullptr;
  llk::Ref<pActor> actor_;
  uint64_t id_ = 0;
  uint64_t bufferSize_ = cEventListener::kMinimumBufferSize;  // touched by the thread once started
  EVENT_HANDLE event_ = nullptr;
};

// Stops the threads, waiting for each until it ended; asks again at every
// step, for a kill that came before the thread was waiting.
void StopAll(const std::vector<llk::Ref<cEventThread>>& threads) {
  for (const auto& thread : threads) thread->Stop();
  for (const auto& thread : threads) {
    while (thread->Wait(cEventListener::kStopStep) == llk::kTimedOut) thread->Stop();
  }
}

}  // namespace

cEventListener* cEventListener::Create(llk::cActiveScheduler* scheduler, cProducer* producer) {
  return llk::CreateAutoreleased<cEventListener>(scheduler, producer);
}

llk::Status cEventListener::Init(llk::cActiveScheduler* scheduler, cProducer* producer) {
  if (!scheduler || !producer) return llk::kNoMemory;
  state_ = new (std::nothrow) cState;
  if (!state_) return llk::kNoMemory;
  cState& s = *state_;
  s.scheduler = scheduler;
  s.producer = producer;
  s.lock = llk::cMutex::Create();
  s.buffers = llk::cObjectPool::Create(32, 0);
  s.byActor = llk::cObjectMap::Create(16, 0, true);
  s.byEvent = llk::cObjectMap::Create(16, 0, true);
  if (!s.lock || !s.buffers || !s.byActor || !s.byEvent) return llk::kNoMemory;
  return llk::kOk;
}

cEventListener::~cEventListener() {
  if (!state_) return;
  cState& s = *state_;
  if (s.byEvent) {
    std::vector<llk::Ref<cEventThread>> threads;
    for (uint32_t i = 0; i < s.byEvent->Count(); ++i) {
      threads.emplace_back(static_cast<cEventThread*>(s.byEvent->ObjectAt(i, nullptr)));
    }
    StopAll(threads);
  }
  delete state_;
}

llk::Status cEventListener::Subscribe(pActor* actor, uint64_t id, EVENT_HANDLE event) {
  if (!actor || !event || id == 0) return llk::kNoMemory;
  cState& s = *state_;
  llk::Ref<cEventThread> thread;  // let go of outside the lock
  llk::Ref<llk::cObjectMap> ids;
  llk::cMutexHold hold(s.lock);
  const uint64_t eventKey = KeyOf(event);
  const uint64_t actorKey = KeyOf(actor);
  // Two threads on one handle would share its events between them.
  if (s.byEvent->HasKey(eventKey)) return llk::kAlreadyRegistered;
  ids = static_cast<llk::cObjectMap*>(s.byActor->ObjectForKey(actorKey));
  if (ids && ids->HasKey(id)) return llk::kAlreadyRegistered;
  auto* made = new (std::nothrow) cEventThread();
  if (!made) return llk::kNoMemory;
  thread = llk::Ref<cEventThread>::Adopt(made);
  llk::Status status = thread->Init(state_, actor, id, event);
  if (status != llk::kOk) return status;
  if (!ids) {
    ids = llk::cObjectMap::Create(4, 0, true);
    if (!ids || s.byActor->SetObjectForKey(actorKey, ids) != llk::kOk) return llk::kNoMemory;
  }
  status = ids->SetObjectForKey(id, thread);
  if (status == llk::kOk) status = s.byEvent->SetObjectForKey(eventKey, thread);
  if (status == llk::kOk) status = thread->Start();
  if (status != llk::kOk) {
    s.byEvent->RemoveKey(eventKey, true);
    ids->RemoveKey(id, true);
    if (ids->Count() == 0) s.byActor->RemoveKey(actorKey, true);
  }
  return status;
}

llk::Status cEventListener::Unsubscribe(pActor* actor, uint64_t id) {
  cState& s = *state_;
  const uint64_t actorKey = KeyOf(actor);
  std::vector<llk::Ref<cEventThread>> threads;
  llk::Ref<llk::cObjectMap> ids;
  {
    llk::cMutexHold hold(s.lock);
    ids = static_cast<llk::cObjectMap*>(s.byActor->ObjectForKey(actorKey));
    if (!ids) return llk::kAlreadyRegistered;
    if (id != 0) {
      auto* thread = static_cast<cEventThread*>(ids->ObjectForKey(id));
      if (!thread) return llk::kAlreadyRegistered;
      threads.emplace_back(thread);
    } else {
      for (uint32_t i = 0; i < ids->Count(); ++i) {
        threads.emplace_back(static_cast<cEventThread*>(ids->ObjectAt(i, nullptr)));
      }
    }
  }
  // Without the lock: a thread finishing its read may need it for its buffer.
  StopAll(threads);
  llk::cMutexHold hold(s.lock);
  for (const auto& thread : threads) {
    ids->RemoveObject(thread, true);
    const uint64_t eventKey = KeyOf(thread->Event());
    if (s.byEvent->ObjectForKey(eventKey) == thread.get()) s.byEvent->RemoveKey(eventKey, true);
  }
  if (ids->Count() == 0 && s.byActor->ObjectForKey(actorKey) == ids.get()) {
    s.byActor->RemoveKey(actorKey, true);
  }
  return llk::kOk;
}

void cEventListener::ReturnEventData(llk::cData* buffer) {
  if (buffer) state_->Recycle(buffer);
}

}  // namespace ktr
