#include "llk/runtime/cActiveOffloader.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

#include "llk/core/AutoreleasePool.h"
#include "llk/runtime/PriorityChain.h"
#include "llk/runtime/cActiveScheduler.h"
#include "llk/runtime/cFunction.h"
#include "llk/runtime/pThread.h"

namespace llk {

namespace {

constexpr uint32_t kSpareShoreLimit = 16;

// One queued call.
struct Shore {
  uint64_t words[3];
  pActiveObject* target;  // retained
  cFunction* function;    // retained
  uint8_t priority;
  Shore* previous;
  Shore* next;

  bool HasWords() const { return words[0] || words[1] || words[2]; }
};

class cActivePeon : public pThread {
 public:
  explicit cActivePeon(cActiveOffloader::State* state) : state_(state) {}
  ~cActivePeon() override { Wait(0); }
  Status RequestStop() override;
  uint32_t Run() override;

 private:
  cActiveOffloader::State* state_;
};

}  // namespace

struct cActiveOffloader::State {
  std::mutex lock;
  std::condition_variable work;
  std::condition_variable done;
  bool closed = false;
  PriorityChain<Shore> queue;
  Shore* spare = nullptr;
  uint32_t spareCount = 0;
  Shore* current = nullptr;
  // The target of the call just run, until the peon has let go of it.
  pActiveObject* releasing = nullptr;
  uint64_t finishedRuns = 0;  // calls the peon has ended, references dropped
  cActivePeon* peon = nullptr;
  cActiveScheduler* scheduler = nullptr;  // retained
  pDelegate* delegate = nullptr;

  Shore* TakeShore() {
    if (Shore* shore = spare) {
      spare = shore->next;
      --spareCount;
      return shore;
    }
    return new (std::nothrow) Shore;
  }
  // Under the lock; the shore's references have been handed on already.
  void GiveShore(Shore* shore) {
    if (spareCount >= kSpareShoreLimit) {
      delete shore;
      return;
    }
    shore->next = spare;
    spare = shore;
    ++spareCount;
  }
  bool Post(Shore* shore) {
    return scheduler->Post(shore->target, shore->words, shore->function, shore->priority) == kOk;
  }
  Status CancelWhere(pActiveObject* target, bool (*select)(cFunction*, void*), void* context,
                     bool wait);
};

namespace {

Status cActivePeon::RequestStop() {
  SetStopFlag();
  std::lock_guard<std::mutex> hold(state_->lock);
  state_->closed = true;
  state_->work.notify_all();
  return kOk;
}

uint32_t cActivePeon::Run() {
  cActiveOffloader::State& s = *state_;
  ScopedPool pool;
  std::unique_lock<std::mutex> hold(s.lock);
  while (!s.closed) {
    Shore* shore = s.queue.PopFirst();
    if (!shore) {
      s.work.wait(hold, [&] { return s.closed || s.queue.first != nullptr; });
      continue;
    }
    s.current = shore;
    hold.unlock();

    shore->function->Invoke(nullptr);
    // No longer current before anybody hears of it: whoever is told may
    // recycle and rebind the function, and a cancelling waiter must not look
    // at it then.
    hold.lock();
    s.current = nullptr;
    s.releasing = shore->target;
    hold.unlock();
    if (!shore->HasWords()) {
      if (s.delegate) s.delegate->OnFunctionDone(shore->function, false);
    } else {
      const bool posted = s.Post(shore);
      if (s.delegate) s.delegate->OnFunctionDone(shore->function, posted);
    }

    hold.lock();
    pActiveObject* target = shore->target;
    cFunction* function = shore->function;
    shore->target = nullptr;
    shore->function = nullptr;
    shore->words[0] = shore->words[1] = shore->words[2] = 0;
    s.GiveShore(shore);
    hold.unlock();
    target->Release();
    function->Release();
    // A cancelling waiter is let go only now: it then drops the last
    // references itself. Dropped here, the target could take its owner, and
    // with it this offloader, down on the peon's own thread.
    hold.lock();
    s.releasing = nullptr;
    ++s.finishedRuns;
    s.done.notify_all();
    hold.unlock();
    pool.Drain();
    hold.lock();
  }
  return 0;
}

struct FunctionMatch {
  cFunction* function;
};

bool SameFunction(cFunction* function, void* context) {
  cFunction* wanted = static_cast<FunctionMatch*>(context)->function;
  return !wanted || wanted == function;
}

}  // namespace

cActiveOffloader* cActiveOffloader::Create(cActiveScheduler* scheduler, pDelegate* delegate) {
  return CreateAutoreleased<cActiveOffloader>(scheduler, delegate);
}

Status cActiveOffloader::Init(cActiveScheduler* scheduler, pDelegate* delegate) {
  if (!scheduler) return kNoMemory;
  state_ = new (std::nothrow) State;
  if (!state_) return kNoMemory;
  state_->scheduler = Retained(scheduler);
  state_->delegate = delegate;
  state_->peon = new (std::nothrow) cActivePeon(state_);
  if (!state_->peon) return kNoMemory;
  Status status = state_->peon->Init();
  if (status != kOk) return status;
  state_->peon->SetPriority(pThread::kPriorityTimeCritical);
  return state_->peon->Start();
}

cActiveOffloader::~cActiveOffloader() {
  if (!state_) return;
  State& s = *state_;
  if (s.peon) {
    s.peon->StopAndWait(0);
    s.peon->Release();
  }
  while (Shore* shore = s.queue.PopFirst()) {
    shore->target->Release();
    shore->function->Release();
    delete shore;
  }
  while (Shore* shore = s.spare) {
    s.spare = shore->next;
    delete shore;
  }
  ReleaseIf(s.scheduler);
  delete state_;
  state_ = nullptr;
}

Status cActiveOffloader::Offload(pActiveObject* target, cFunction* function, uint64_t word0,
                                 uint64_t word1, uint64_t word2, uint8_t priority) {
  if (!target || !function) return kNoMemory;
  State& s = *state_;
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.closed) return kClosed;
  Shore* shore = s.TakeShore();
  if (!shore) return kNoMemory;
  shore->words[0] = word0;
  shore->words[1] = word1;
  shore->words[2] = word2;
  shore->target = Retained(target);
  shore->function = Retained(function);
  shore->priority = priority;
  s.queue.Insert(shore);
  s.work.notify_one();
  return kOk;
}

Status cActiveOffloader::State::CancelWhere(pActiveObject* target,
                                            bool (*select)(cFunction*, void*), void* context,
                                            bool wait) {
  Shore* removed = nullptr;  // chained through next
  {
    std::lock_guard<std::mutex> hold(lock);
    if (closed) return kClosed;
    for (Shore* shore = queue.first; shore;) {
      Shore* next = shore->next;
      if (shore->target == target && select(shore->function, context)) {
        queue.Unlink(shore);
        shore->next = removed;
        removed = shore;
      }
      shore = next;
    }
  }
  // Reports go out in queue order; the chain above is reversed.
  Shore* ordered = nullptr;
  while (removed) {
    Shore* next = removed->next;
    removed->next = ordered;
    ordered = removed;
    removed = next;
  }
  while (Shore* shore = ordered) {
    ordered = shore->next;
    const bool posted = shore->HasWords() && Post(shore);
    if (delegate) delegate->OnFunctionCancelled(shore->function, posted);
    shore->target->Release();
    shore->function->Release();
    std::lock_guard<std::mutex> hold(lock);
    GiveShore(shore);
  }
  if (wait && pThread::Current() != peon) {
    std::unique_lock<std::mutex> hold(lock);
    // A call of the target that just ended counts until the peon let go of
    // the target (its function may be rebound already, so it is not asked).
    if ((current && current->target == target && select(current->function, context)) ||
        releasing == target) {
      const uint64_t runs = finishedRuns;
      done.wait(hold, [&] { return finishedRuns != runs; });
    }
  }
  return kOk;
}

Status cActiveOffloader::Cancel(pActiveObject* target, cFunction* function, bool wait) {
  FunctionMatch match{function};
  return state_->CancelWhere(target, SameFunction, &match, wait);
}

Status cActiveOffloader::CancelIf(pActiveObject* target, Predicate predicate, void* context,
                                  bool wait) {
  if (!predicate) return kNoMemory;
  return state_->CancelWhere(target, predicate, context, wait);
}

void cActiveOffloader::Stop() {
  if (!state_->peon) return;
  if (pThread::Current() == state_->peon) {
    state_->peon->RequestStop();  // from one of its own calls: cannot wait for itself
  } else {
    state_->peon->StopAndWait(0);
  }
}

uint32_t cActiveOffloader::QueuedCount() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->queue.count;
}

}  // namespace llk
