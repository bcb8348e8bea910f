#include "ktr/actors/cEventListener.h"

#include <algorithm>
#include <atomic>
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

namespace ktr {

namespace {

constexpr uint64_t kListenerEvent = 11;

}  // namespace

struct cEventListener::cState {
  llk::Ref<llk::cActiveScheduler> scheduler;
  llk::Ref<cProducer> producer;
  llk::Ref<llk::cMutex> lock;  // guards the pool and the subscriptions
  llk::Ref<llk::cObjectPool> buffers;
  cSubscriptionIndex subscriptions;  // each served by its cEventThread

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
    if (!pListener::MaximumEventSize(state->Fn(), event, &maximum)) return llk::kRefused;
    state_ = state;
    actor_ = actor;
    id_ = id;
    event_ = event;
    bufferSize_ = std::clamp(maximum, pListener::kMinimumBufferSize,
                             pListener::kMaximumBufferSize);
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
      const GC_ERROR status = pListener::ReadEvent(s.Fn(), event_, buffer.get(),
                                                   cEventListener::kWaitMilliseconds, &bufferSize_);
      bool posted = false;
      // Also while stopping: the data is taken from the producer, and
      // Unsubscribe returns only after this post.
      if (status == GC_ERR_SUCCESS) {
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
  uint64_t bufferSize_ = pListener::kMinimumBufferSize;  // touched by the thread once started
  EVENT_HANDLE event_ = nullptr;
};

// Stops the threads, waiting for each until it ended; asks again at every
// step, for a kill that came before the thread was waiting.
void StopAll(const cSubscriptionIndex::List& subscriptions) {
  auto threadOf = [](const llk::Ref<cListenerSubscription>& subscription) {
    return static_cast<cEventThread*>(subscription->Worker());
  };
  for (const auto& subscription : subscriptions) threadOf(subscription)->Stop();
  for (const auto& subscription : subscriptions) {
    cEventThread* thread = threadOf(subscription);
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
  if (!s.lock || !s.buffers) return llk::kNoMemory;
  return s.subscriptions.Init();
}

cEventListener::~cEventListener() {
  if (!state_) return;
  StopAll(state_->subscriptions.All());
  delete state_;
}

llk::Status cEventListener::Subscribe(pActor* actor, uint64_t id, EVENT_HANDLE event) {
  if (!actor || !event || id == 0) return llk::kNoMemory;
  cState& s = *state_;
  llk::Ref<cEventThread> thread;  // let go of outside the lock
  llk::Ref<cListenerSubscription> subscription;
  llk::cMutexHold hold(s.lock);
  // Two threads on one handle would share its events between them.
  if (s.subscriptions.ForEvent(event)) return llk::kAlreadyRegistered;
  auto* made = new (std::nothrow) cEventThread();
  if (!made) return llk::kNoMemory;
  thread = llk::Ref<cEventThread>::Adopt(made);
  llk::Status status = thread->Init(state_, actor, id, event);
  if (status != llk::kOk) return status;
  subscription = llk::CreateAutoreleased<cListenerSubscription>(actor, id, event, thread.get());
  if (!subscription) return llk::kNoMemory;
  status = s.subscriptions.Add(subscription);
  if (status != llk::kOk) return status;
  status = thread->Start();
  if (status != llk::kOk) s.subscriptions.Remove(subscription);
  return status;
}

llk::Status cEventListener::Unsubscribe(pActor* actor, uint64_t id) {
  cState& s = *state_;
  cSubscriptionIndex::List removed;
  {
    llk::cMutexHold hold(s.lock);
    // An unknown id is answered as an unknown actor.
    if (s.subscriptions.Find(actor, id, &removed) != llk::kOk) return llk::kAlreadyRegistered;
  }
  // Without the lock: a thread finishing its read may need it for its buffer.
  StopAll(removed);
  llk::cMutexHold hold(s.lock);
  for (const auto& subscription : removed) s.subscriptions.Remove(subscription);
  return llk::kOk;
}

void cEventListener::ReturnEventData(llk::cData* buffer) {
  if (buffer) state_->Recycle(buffer);
}

}  // namespace ktr
