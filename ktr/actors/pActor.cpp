#include "ktr/actors/pActor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "ktr/CaughtStatus.h"
#include "ktr/ProductStatus.h"
#include "ktr/actors/FeatureRequest.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cHelper.h"
#include "ktr/actors/pProxy.h"
#include "ktr/devices/cAggregate.h"
#include "llk/containers/cData.h"
#include "llk/containers/cObjectGrid.h"
#include "llk/containers/cObjectList.h"
#include "llk/containers/cObjectMap.h"
#include "llk/containers/cObjectQueue.h"
#include "llk/runtime/cFunction.h"
#include "llk/runtime/cMessage.h"
#include "llk/runtime/cObjectWorks.h"
#include "llk/runtime/cRequest.h"
#include "llk/system/Kernel.h"
#include "llk/system/Trace.h"
#include "llk/system/cMutex.h"
#include "llk/text/cString.h"

namespace ktr {

namespace {

// These are the values of the second activation word. The first word is a sub-id whose meaning
// depends on the kind, the third an extra value.
constexpr uint64_t kTick = 10;
// Has to equal the number cUnionListener.cpp puts into its activations.
constexpr uint64_t kListenerEvent = 11;
constexpr uint64_t kServe = 12;
constexpr uint64_t kModule13 = 13;
// Reports that a function handed over with OffloadWithNotice has ended.
constexpr uint64_t kFunctionDone = 14;
constexpr uint32_t kStoreCells = 8;
// Requests of other callers one claim serves at most.
constexpr uint32_t kInlineStride = 8;

// One registration: what to call, with what, for which feature.
class cFCallback final : public llk::pObject {
 public:
  llk::Status Init() override { return llk::kNotSupported; }
  llk::Status Init(KtrInvalidationCallback callback, void* context, uint64_t handle,
                   const char* name) {
    callback_ = callback;
    context_ = context;
    handle_ = handle;
    name_ = llk::cString::WithText(name, false);
    return name_ ? llk::kOk : llk::kNoMemory;
  }
  const char* ClassName() const override { return "cFCallback"; }
  KtrInvalidationCallback Function() const { return callback_; }
  const char* Name() const { return name_->Text(); }

  void Call() const {
    // The old marker is put back afterwards instead of being cleared, so a call made inside
    // another marked stretch leaves that one marked.
    const uint64_t previous = llk::GetThreadMarker();
    llk::SetThreadMarker(pActor::kCallbackMarker);
    callback_(reinterpret_cast<KtrHandle>(static_cast<uintptr_t>(handle_)), name_->Text(),
              context_);
    llk::SetThreadMarker(previous);
  }

 private:
  KtrInvalidationCallback callback_ = nullptr;
  void* context_ = nullptr;
  uint64_t handle_ = 0;
  llk::Ref<llk::cString> name_;
};

// Adapts a record to the shape cFunction calls. Its address also serves MatchesDelivery as the
// sign that a function carries a callback record.
llk::pObject* CallbackTrampoline(llk::pObject* first, llk::pObject*) {
  static_cast<cFCallback*>(first)->Call();
  return nullptr;
}

// The context is not part of the key: one function can be registered once per feature name, and a
// second registration with another context is refused.
uint64_t CallbackKey(KtrInvalidationCallback callback) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(callback));
}

// Borrows both pointers, so it may live only as long as the call it is passed to.
struct cDeliveryMatch {
  KtrInvalidationCallback callback;
  const char* name;
};

bool MatchesDelivery(llk::cFunction* function, void* context) {
  const auto* match = static_cast<const cDeliveryMatch*>(context);
  auto* record = static_cast<cFCallback*>(function->FirstArgument());
  // The first argument is known to be a callback record only when the callee is the trampoline, so
  // this test comes before any use of it.
  if (!record || function->Callee() != &CallbackTrampoline) return false;
  return record->Function() == match->callback && std::strcmp(record->Name(), match->name) == 0;
}


// Takes the request out of the store, waiting while it is being served: the
// caller may not leave while the actor can still write into its payload.
void WithdrawFully(llk::cObjectWorks* store, llk::cRequest* request) {
  for (;;) {
    const llk::Status status = store->Withdraw(request, 0);
    // Not being in the store is as good as being withdrawn: nobody is serving the request any
    // more. Any other answer means another try.
    if (status == llk::kOk || status == llk::kNotFound) return;
  }
}

}  // namespace

struct pActor::cState {
  // Handed to the store as well, so the flags below and the store's contents can be examined and
  // changed as one step.
  llk::Ref<llk::cMutex> lock;
  // Exists only while a callback is registered; without it Invalidated returns at once.
  llk::Ref<llk::cObjectGrid> registry;      // (name, callback) -> cFCallback
  // Non-null means the timers are running, even if no feature asked for polling and the map is
  // empty.
  llk::Ref<llk::cObjectMap> pollingGroups;  // ms -> list of names
  // Together with servingRequests this tells a sender whether to post an activation. Scheduled and
  // serving both true means someone will look at the store again, so storing is enough. While
  // ServeRequests works, the flags start as false and true: the first newcomer posts and sets
  // scheduled, the second just stores.
  bool requestsScheduled = false;
  bool servingRequests = false;
  llk::Ref<llk::cObjectWorks> store;
  // Requests declined by OnRequest. The store still counts them as running, and their senders keep
  // waiting until each is completed.
  llk::Ref<llk::cObjectQueue> deferredRequests;
  bool messagesScheduled = false;
  bool servingMessages = false;
  llk::Ref<llk::cObjectQueue> messages;
  llk::Ref<llk::cObjectQueue> deferredMessages;
  llk::Ref<cAggregate> environment;
  // Not retained.
  pProxy* owner = nullptr;
  // The last callback function offloaded for a write. While it is set, further feature writes are
  // put off.
  llk::Ref<llk::cFunction> pendingWrite;
  // Set once by Close and not cleared again.
  bool closed = false;

  cHelper* Helper() const { return environment->Helper(); }
};

pActor::~pActor() { delete state_; }

llk::Status pActor::Init(pProxy* ownerProxy, cAggregate* environment) {
  if (!environment) return llk::kNoMemory;
  // A failure further down leaves a partly filled state, which the destructor deletes.
  state_ = new (std::nothrow) cState;
  if (!state_) return llk::kNoMemory;
  cState& s = *state_;
  s.lock = llk::cMutex::Create();
  if (!s.lock) return llk::kNoMemory;
  s.store = llk::cObjectWorks::Create(kStoreCells, s.lock);
  s.deferredRequests = llk::cObjectQueue::Create(kStoreCells);
  s.messages = llk::cObjectQueue::Create(kStoreCells);
  s.deferredMessages = llk::cObjectQueue::Create(0);
  if (!s.store || !s.deferredRequests || !s.messages || !s.deferredMessages) {
    return llk::kNoMemory;
  }
  s.environment = environment;
  s.owner = ownerProxy;
  return llk::kOk;
}

cAggregate* pActor::Environment() const { return state_ ? state_->environment.get() : nullptr; }

pProxy* pActor::OwnerProxy() const { return state_ ? state_->owner : nullptr; }

// ---- requests, caller side ----

llk::Status pActor::Submit(llk::cRequest* request, uint8_t priority) {
  return SubmitAt(request, priority);
}

llk::Status pActor::SubmitUrgent(llk::cRequest* request) {
  return SubmitAt(request, kUrgentPriority);
}

llk::Status pActor::SubmitAt(llk::cRequest* request, uint8_t priority) {
  if (!request) return llk::kNoMemory;
  request->SetResult(llk::kClosed);
  cState& s = *state_;
  cHelper* helper = s.Helper();
  s.lock->Lock();
  if (s.closed) {
    s.lock->Unlock();
    return llk::kClosed;
  }
  if (!s.requestsScheduled && !s.servingRequests && s.store->PendingCount() == 0 &&
      helper->TryClaim(this)) {
    // Idle: serve it here. Meanwhile the actor counts as scheduled and
    // serving, so requests that come are only stored: this loop looks at the
    // store again before the claim ends.
    s.requestsScheduled = true;
    s.servingRequests = true;
    s.lock->Unlock();
    const bool finished = Serve(request);
    s.lock->Lock();
    bool deferred = false;
    if (!finished) {
      if (s.store->Adopt(request) == llk::kOk) {
        deferred = true;
        if (s.deferredRequests->Push(request, 0) != llk::kOk) {
          request->SetResult(llk::kNoMemory);
          s.store->Complete(request);
        }
      } else {
        request->SetResult(llk::kClosed);
      }
    }
    // Requests that came meanwhile are served here too, since the claim is
    // ours and handing them to a runner costs more than serving them; after
    // a few, the rest goes to a runner.
    for (uint32_t served = 0;; ++served) {
      if (served >= kInlineStride && s.store->PendingCount() != 0) {
        // The rest goes to a runner, which starts once the claim ends.
        if (helper->Post(this, 0, kUrgentPriority) == llk::kOk) break;
      }
      llk::pObject* object = nullptr;
      if (s.store->Take(&object) != llk::kOk) {
        s.requestsScheduled = false;
        break;
      }
      s.lock->Unlock();
      auto* other = static_cast<llk::cRequest*>(object);
      const bool done = Serve(other);
      s.lock->Lock();
      if (done) {
        s.store->Complete(other);
      } else if (s.closed || s.deferredRequests->Push(other, 0) != llk::kOk) {
        other->SetResult(s.closed ? llk::kClosed : llk::kNoMemory);
        s.store->Complete(other);
      }
    }
    s.servingRequests = false;
    s.lock->Unlock();
    helper->EndClaim(this);
    if (!deferred) return llk::kOk;
  } else {
    llk::Status status = s.store->Submit(request, priority);
    if (status != llk::kOk) {
      s.lock->Unlock();
      return status;
    }
    if (!(s.requestsScheduled && s.servingRequests)) {
      status = helper->Post(this, 0, kUrgentPriority);
      if (status != llk::kOk) {
        s.lock->Unlock();
        WithdrawFully(s.store, request);
        return llk::kClosed;
      }
      s.requestsScheduled = true;
    }
    s.lock->Unlock();
  }
  const llk::Status status = s.store->WaitFinished(request, 0);
  if (status != llk::kOk) WithdrawFully(s.store, request);
  return status;
}

llk::Status pActor::PostMessage(llk::cMessage* message, uint8_t priority) {
  if (!message) return llk::kNoMemory;
  cState& s = *state_;
  llk::cMutexHold hold(s.lock);
  if (s.closed) return llk::kClosed;
  // Queued before posting, so that the activation cannot run and miss it.
  llk::Status status = s.messages->Push(message, priority);
  if (status != llk::kOk) return status;
  // The same rule as for requests: no new activation is needed when one is scheduled while
  // messages are being served.
  if (!(s.messagesScheduled && s.servingMessages)) {
    status = s.Helper()->Post(this, 1, kUrgentPriority);
    if (status != llk::kOk) {
      // A refused post takes the message out again, so an error means that the queue keeps no hold
      // on it.
      s.messages->Remove(message, priority);
      return status;
    }
    s.messagesScheduled = true;
  }
  return llk::kOk;
}

bool pActor::Close() {
  if (!state_) return false;
  cState& s = *state_;
  // Declared outside the block so that a last reference to the function, and to the callback
  // record it holds, is dropped after the lock is released.
  llk::Ref<llk::cFunction> pending;
  {
    llk::cMutexHold hold(s.lock);
    // Only the first call does the work and returns true.
    if (s.closed) return false;
    // Set before anything is emptied: from here on SubmitAt and PostMessage refuse, so the queues
    // cannot fill up again.
    s.closed = true;
    s.store->Close(true);
    // Queued requests finish with their preset 11; deferred ones are running
    // in the store's eyes and are completed here.
    s.store->FinishAll();
    while (llk::pObject* object = s.deferredRequests->Pop(false)) {
      auto* request = static_cast<llk::cRequest*>(object);
      request->SetResult(llk::kClosed);
      s.store->Complete(request);
      // Pop hands over the queue's reference, which ends here.
      request->Release();
    }
    pending = s.pendingWrite;
    s.pendingWrite.Reset();
  }
  // Made without the lock, which a handler still running may need in order to finish.
  s.Helper()->Close(this);
  {
    llk::cMutexHold hold(s.lock);
    // Messages have no waiting sender, so they are dropped without an answer.
    s.messages->RemoveAll();
    s.deferredMessages->RemoveAll();
  }
  return true;
}

// ---- activations ----

llk::Status pActor::OnActivation(const uint64_t* words, llk::pObject* object) {
  // An event for subscription 10 arrives as {10, 11, 0} and ends in OnListenerEvent with id 10. A
  // sub-id of 0 or 1 with kind 12 serves requests or messages, and higher ones go to the derived
  // class.
  const uint64_t sub = words[0];
  const uint64_t kind = words[1];
  const uint64_t extra = words[2];
  switch (kind) {
    case kTick:
      // Sub-ids from kPollingTimerBase upwards belong to StartPolling, so a derived class must
      // keep its own timers below that. The polling interval comes in the extra word.
      if (sub >= kPollingTimerBase) {
        PollingTick(extra);
      } else {
        OnTick(sub, extra, object);
      }
      break;
    case kListenerEvent:
      ListenerEvent(sub, object);
      break;
    case kServe:
      if (sub == 0) {
        ServeRequests();
      } else if (sub == 1) {
        ServeMessages();
      } else {
        OnActivation12(sub, object, extra);
      }
      break;
    case kModule13:
      OnActivation13(sub, object, extra);
      break;
    case kFunctionDone:
      if (sub == 0) {
        FunctionFinished(object);
      } else {
        OnActivation14(sub, object, extra);
      }
      break;
    default:
      break;
  }
  return llk::kOk;
}

bool pActor::Serve(llk::cRequest* request) {
  try {
    return OnRequest(request);
  } catch (...) {
    // The caller waits for the answer whichever thread serves the request.
    char where[64];
    std::snprintf(where, sizeof where, "%s::OnRequest", ClassName());
    request->SetResult(CaughtStatus(where));
    return true;
  }
}

void pActor::ServeRequests() {
  cState& s = *state_;
  {
    llk::cMutexHold hold(s.lock);
    s.requestsScheduled = false;
    s.servingRequests = true;
  }
  for (;;) {
    llk::pObject* object = nullptr;
    {
      llk::cMutexHold hold(s.lock);
      if (s.store->Take(&object) != llk::kOk) object = nullptr;
      s.servingRequests = object != nullptr;
    }
    if (!object) return;
    auto* request = static_cast<llk::cRequest*>(object);
    if (Serve(request)) {
      s.store->Complete(request);
      continue;
    }
    llk::cMutexHold hold(s.lock);
    if (s.closed || s.deferredRequests->Push(request, 0) != llk::kOk) {
      request->SetResult(s.closed ? llk::kClosed : llk::kNoMemory);
      s.store->Complete(request);
    }
  }
}

void pActor::ServeMessages() {
  cState& s = *state_;
  cGlobal* global = s.environment->Global();
  {
    llk::cMutexHold hold(s.lock);
    s.messagesScheduled = false;
    s.servingMessages = true;
  }
  for (;;) {
    llk::pObject* object = nullptr;
    {
      llk::cMutexHold hold(s.lock);
      object = s.messages->Pop(false);
      // Follows the request loop: the empty queue and the cleared flag are one step under the
      // lock.
      s.servingMessages = object != nullptr;
    }
    if (!object) return;
    auto* message = static_cast<llk::cMessage*>(object);
    bool consumed = OnMessage(message);
    if (!consumed) {
      llk::cMutexHold hold(s.lock);
      // A declined message is kept at priority 0 whatever priority it was posted with. When the
      // actor is closed or the queue is full it counts as consumed and is recycled.
      consumed = s.closed || s.deferredMessages->Push(message, 0) != llk::kOk;
    }
    if (consumed) {
      // Emptied first, so the next user of the recycled message does not find old values in it.
      message->Reset();
      global->Recycle("cMessage", message);
    }
    // Gives up the reference from Pop; a deferred or recycled message is then held by its new
    // place.
    message->Release();
  }
}

void pActor::FunctionFinished(llk::pObject* object) {
  cState& s = *state_;
  auto* function = static_cast<llk::cFunction*>(object);
  bool wasPending = false;
  {
    llk::cMutexHold hold(s.lock);
    if (function && s.pendingWrite.get() == function) {
      s.pendingWrite.Reset();
      wasPending = true;
    }
  }
  if (wasPending) {
    // The requests held back for the delivery, oldest first, until one is
    // declined again.
    for (;;) {
      llk::pObject* head = nullptr;
      {
        llk::cMutexHold hold(s.lock);
        head = s.closed ? nullptr : s.deferredRequests->Peek(nullptr);
        if (head) head->Retain();
      }
      if (!head) break;
      auto* request = static_cast<llk::cRequest*>(head);
      const bool accepted = Serve(request);
      if (accepted) {
        llk::cMutexHold hold(s.lock);
        if (s.deferredRequests->RemoveAnywhere(request) == llk::kOk) s.store->Complete(request);
      }
      request->Release();
      if (!accepted) break;
    }
    // Then the deferred messages, highest priority first.
    cGlobal* global = s.environment->Global();
    for (int priority = 255; priority >= 0; --priority) {
      for (;;) {
        llk::pObject* head = nullptr;
        {
          llk::cMutexHold hold(s.lock);
          head = s.deferredMessages->PeekAt(static_cast<uint8_t>(priority));
          if (head) head->Retain();
        }
        if (!head) break;
        auto* message = static_cast<llk::cMessage*>(head);
        const bool accepted = OnMessage(message);
        if (accepted) {
          {
            llk::cMutexHold hold(s.lock);
            s.deferredMessages->Remove(message, static_cast<uint8_t>(priority));
          }
          message->Reset();
          global->Recycle("cMessage", message);
        }
        message->Release();
        if (!accepted) break;
      }
    }
  }
  if (function) {
    function->Clear();
    s.environment->Global()->Recycle("cFunction", function);
  }
}

void pActor::PollingTick(uint64_t pollingTime) {
  cState& s = *state_;
  llk::Ref<llk::cObjectList> names;
  {
    llk::cMutexHold hold(s.lock);
    if (s.pollingGroups) {
      // The reference keeps the list alive after the lock is released, even if the last callback
      // is unregistered and polling stops meanwhile.
      names = static_cast<llk::cObjectList*>(s.pollingGroups->ObjectForKey(pollingTime));
    }
  }
  if (!names) return;
  // Fresh values first, so that a callback reads what the camera has now.
  if (cFeatures* features = GetFeatures()) {
    for (uint32_t i = 0; i < names->Count(); ++i) {
      features->InvalidateNode(static_cast<llk::cString*>(names->ObjectAt(i))->Text());
    }
  }
  for (uint32_t i = 0; i < names->Count(); ++i) {
    // Passed as not coming from a write, so deliveries caused by polling do not hold up feature
    // writes.
    Invalidated(static_cast<llk::cString*>(names->ObjectAt(i))->Text(), false);
  }
}

void pActor::ListenerEvent(uint64_t id, llk::pObject* object) {
  // After Close the module's GenTL handles may be gone: late events are
  // dropped, and their buffers still go back for reuse.
  if (!IsClosed()) OnListenerEvent(id, object);
  cAggregate* environment = Environment();
  pListener* listener = environment ? environment->Helper()->Listener() : nullptr;
  // The object may be missing or of another kind; only data buffers belong to the listener's pool.
  if (listener && object && object->KindCode() == llk::cData::kKind) {
    listener->ReturnEventData(static_cast<llk::cData*>(object));
  }
}

// The answer may be outdated as soon as the lock is released, so it suits a decision to put work
// off but not a guarantee.
bool pActor::WriteDeliveryPending() const {
  llk::cMutexHold hold(state_->lock);
  return state_->pendingWrite.get() != nullptr;
}

bool pActor::IsClosed() const {
  // An actor without state, because Init has not run or ran out of memory, counts as closed.
  if (!state_) return true;
  llk::cMutexHold hold(state_->lock);
  return state_->closed;
}

void pActor::OnListenerEvent(uint64_t, llk::pObject*) {}
void pActor::OnTick(uint64_t, uint64_t, llk::pObject*) {}
void pActor::OnActivation12(uint64_t, llk::pObject*, uint64_t) {}
void pActor::OnActivation13(uint64_t, llk::pObject*, uint64_t) {}
void pActor::OnActivation14(uint64_t, llk::pObject*, uint64_t) {}
// Messages count as consumed by default, so ServeMessages recycles them instead of keeping them
// for later.
bool pActor::OnMessage(llk::cMessage*) { return true; }

// ---- callbacks ----

void pActor::OnFeatureInvalidated(gik::pNode* node, bool fromWrite) {
  if (node) Invalidated(node->Name(), fromWrite);
}

void pActor::Invalidated(const char* name, bool fromWrite) {
  cState& s = *state_;
  llk::cMutexHold hold(s.lock);
  // Holds the lock from this check to the last offload, so a callback cannot be unregistered
  // between being found and being queued.
  if (!s.registry || s.closed || !name || !s.registry->HasText(name)) return;
  cGlobal* global = s.environment->Global();
  cHelper* helper = s.Helper();
  const uint32_t count = s.registry->CountFor(name);
  for (uint32_t i = 0; i < count; ++i) {
    auto* record = static_cast<cFCallback*>(s.registry->ObjectAt(name, i, nullptr));
    if (!record) continue;
    auto* function = static_cast<llk::cFunction*>(global->TakeRecycled("cFunction"));
    if (function) {
      function->Rebind(&CallbackTrampoline, record, nullptr);
    } else {
      function = llk::cFunction::Create(false, &CallbackTrampoline, record, nullptr);
      // One callback that cannot be queued does not stop the others.
      if (!function) continue;
    }
    const llk::Status status =
        fromWrite ? helper->OffloadWithNotice(this, function) : helper->Offload(this, function);
    if (status != llk::kOk) {
      function->Clear();
      global->Recycle("cFunction", function);
      continue;
    }
    // Set only after a successful offload; otherwise no notice would come and writes would be held
    // back for good. The last callback replaces the earlier ones.
    if (fromWrite) s.pendingWrite = function;
  }
}

void pActor::WaitForDeliveries(const char* name, KtrInvalidationCallback callback) {
  if (!state_ || !name) return;
  cDeliveryMatch match{callback, name};
  // Called without the actor's lock, unlike the same call in Callback, which passes false as its
  // last argument.
  state_->Helper()->CancelDeliveries(this, &MatchesDelivery, &match, true);
}

llk::Status pActor::StartPolling(cFeatures* features) {
  cState& s = *state_;
  llk::Ref<llk::cObjectMap> groups = llk::cObjectMap::Create(4, 0, true);
  // Callback calls this with the lock held.
  if (!groups || features->CollectPollingGroups(groups) != llk::kOk) return llk::kNoMemory;
  for (uint32_t i = 0; i < groups->Count(); ++i) {
    uint64_t time = 0;
    groups->ObjectAt(i, &time);
    // The interval is part of the timer id and is also sent as the extra word. A group polled
    // every 500 ms gets the id kPollingTimerBase + 500, and each tick calls PollingTick with 500,
    // the key of its names.
    const llk::Status status = s.Helper()->StartTimer(this, kPollingTimerBase + time, time,
                                                      static_cast<uint32_t>(time));
    if (status != llk::kOk) {
      // Stops the timers started before the failing one, so polling runs for every group or for
      // none.
      for (uint32_t j = 0; j < i; ++j) {
        groups->ObjectAt(j, &time);
        s.Helper()->StopTimer(this, kPollingTimerBase + time);
      }
      return llk::kNoMemory;
    }
  }
  // Stored only once all timers run, because a non-null map keeps Callback from starting them
  // again.
  s.pollingGroups = groups;
  return llk::kOk;
}

// Expects the lock to be held, as Callback and Detach do.
void pActor::StopPolling() {
  cState& s = *state_;
  if (!s.pollingGroups) return;
  for (uint32_t i = 0; i < s.pollingGroups->Count(); ++i) {
    uint64_t time = 0;
    s.pollingGroups->ObjectAt(i, &time);
    s.Helper()->StopTimer(this, kPollingTimerBase + time);
  }
  s.pollingGroups.Reset();
}

llk::Status pActor::Callback(cFeatures* features, void* data) {
  auto* payload = static_cast<cCallbackPayload*>(data);
  cState& s = *state_;
  if (!payload->name || features->FeatureDataType(payload->name, nullptr) != llk::kOk) {
    return llk::kNotFound;
  }
  const uint64_t key = CallbackKey(payload->callback);
  llk::cMutexHold hold(s.lock);
  if (payload->subscribe) {
    // The first registration starts the timers; later ones find the map and skip this.
    if (!s.pollingGroups) {
      const llk::Status status = StartPolling(features);
      if (status != llk::kOk) return status;
    }
    if (!s.registry) {
      s.registry = llk::cObjectGrid::Create(8, 2);
      if (!s.registry) return llk::kNoMemory;
    }
    if (s.registry->HasObject(payload->name, key)) return llk::kAlreadyRegistered;
    // The public handle is read now, so a callback is given the handle the owner had when it was
    // registered, or 0 without an owner.
    llk::Ref<cFCallback> record = llk::CreateAutoreleased<cFCallback>(
        payload->callback, payload->context, s.owner ? s.owner->PublicHandle() : 0,
        payload->name);
    if (!record) return llk::kNoMemory;
    return s.registry->SetObject(payload->name, key, record);
  }
  if (!s.registry) return llk::kOk;
  if (!s.registry->HasObject(payload->name, key)) return llk::kAlreadyRegistered;
  cDeliveryMatch match{payload->callback, payload->name};
  // Deliveries still queued for this pair are cancelled before its record leaves the registry.
  s.Helper()->CancelDeliveries(this, &MatchesDelivery, &match, false);
  s.registry->RemoveObject(payload->name, key, true);
  // The last callback takes the timers with it, so a module nobody observes does not poll.
  if (s.registry->TotalCount() == 0) {
    StopPolling();
    s.registry.Reset();
  }
  return llk::kOk;
}

void pActor::Detach() {
  if (!state_) return;
  cState& s = *state_;
  llk::cMutexHold hold(s.lock);
  if (!s.registry && !s.pollingGroups) return;
  // Without a match function, the cancel is not narrowed to one callback or name.
  s.Helper()->CancelDeliveries(this, nullptr, nullptr, false);
  if (s.registry) s.registry->RemoveAll();
  StopPolling();
  s.registry.Reset();
}

// ---- feature requests ----

bool pActor::OnRequest(llk::cRequest* request) {
  // Reported as finished without setting a result, so the sender of an unknown kind sees the
  // preset kClosed.
  if (request->Kind() != kFeatureRequest) return true;
  cFeatures* features = GetFeatures();
  if (!features) {
    request->SetResult(llk::kClosed);
    return true;
  }
  bool finished = true;
  const llk::Status status = ServeFeature(features, request, &finished);
  // An unfinished request gets no result yet; it is served from the start when it comes up again.
  if (finished) request->SetResult(status);
  return finished;
}

llk::Status pActor::ServeFeature(cFeatures* features, llk::cRequest* request, bool* finished) {
  void* data = request->Payload();
  // Registration answers "unknown" for a module whose features are not ready.
  if (request->Tag() == kTagCallback) {
    return features->State() == cFeatures::kReady ? Callback(features, data) : llk::kNotFound;
  }
  if (features->State() != cFeatures::kReady) return llk::kClosed;
  switch (request->Tag()) {
    case kTagList: {
      auto* p = static_cast<cListPayload*>(data);
      if (!p->name) {
        return features->ListFeatures(p->list, p->recordSize, p->count, &p->count, p->treeOrder != 0);
      }
      return p->selected ? features->ListSelected(p->name, p->list, p->recordSize, p->count, &p->count)
                         : features->ListAffected(p->name, p->list, p->recordSize, p->count, &p->count);
    }
    case kTagDescription: {
      auto* p = static_cast<cDescriptionPayload*>(data);
      return features->GetDescription(p->buffer, &p->size);
    }
    case kTagInfo: {
      auto* p = static_cast<cInfoPayload*>(data);
      return features->QueryInfo(p->name, p->record, p->recordSize);
    }
    case kTagRange: {
      auto* p = static_cast<cRangePayload*>(data);
      switch (p->dataType) {
        case KtrTypeInteger:
          if (!p->minimum && !p->maximum) return llk::kOk;
          return features->QueryIntRange(p->name, static_cast<int64_t*>(p->minimum),
                                         static_cast<int64_t*>(p->maximum));
        case KtrTypeFloat:
          if (!p->minimum && !p->maximum) return llk::kOk;
          return features->QueryFloatRange(p->name, static_cast<double*>(p->minimum),
                                           static_cast<double*>(p->maximum));
        case KtrTypeEnumeration:
          return features->QueryEnumRange(p->name, p->symbols, &p->count);
        default:
          return kTypeMismatch;
      }
    }
    case kTagAccess: {
      auto* p = static_cast<cAccessPayload*>(data);
      bool readable = false, writable = false, withControl = false;
      const llk::Status status =
          features->QueryAccess(p->name, &readable, &writable, p->described ? &withControl : nullptr);
      p->readable = readable ? KtrBoolTrue : KtrBoolFalse;
      p->writable = writable ? KtrBoolTrue : KtrBoolFalse;
      p->writableWithControl = withControl ? KtrBoolTrue : KtrBoolFalse;
      return status;
    }
    case kTagGet: {
      auto* p = static_cast<cGetPayload*>(data);
      switch (p->dataType) {
        case KtrTypeInteger:
          return features->GetInt(p->name, static_cast<int64_t*>(p->buffer));
        case KtrTypeFloat:
          return features->GetFloat(p->name, static_cast<double*>(p->buffer));
        case KtrTypeEnumeration:
          return features->GetEnum(p->name, static_cast<const char**>(p->buffer));
        case KtrTypeString:
          return features->GetString(p->name, static_cast<char*>(p->buffer), &p->size);
        case KtrTypeBoolean:
        case KtrTypeCommand: {
          if (!p->buffer) return kNullPointer;
          bool value = false;
          const llk::Status status = p->dataType == KtrTypeBoolean
                                         ? features->GetBool(p->name, &value)
                                         : features->IsCommandDone(p->name, &value);
          if (status == llk::kOk) *static_cast<KtrBool*>(p->buffer) = value ? 1 : 0;
          return status;
        }
        case KtrTypeRaw:
          return features->GetRaw(p->name, p->buffer, &p->size);
        default:
          return kTypeMismatch;
      }
    }
    case kTagSet: {
      {
        llk::cMutexHold hold(state_->lock);
        if (state_->pendingWrite) {
          *finished = false;
          return llk::kOk;
        }
      }
      auto* p = static_cast<cSetPayload*>(data);
      switch (p->dataType) {
        case KtrTypeInteger:
          if (!p->value) return kNullPointer;
          return features->SetInt(p->name, *static_cast<const int64_t*>(p->value));
        case KtrTypeFloat:
          if (!p->value) return kNullPointer;
          return features->SetFloat(p->name, *static_cast<const double*>(p->value));
        case KtrTypeEnumeration:
          return features->SetEnum(p->name, static_cast<const char*>(p->value));
        case KtrTypeString:
          return features->SetString(p->name, static_cast<const char*>(p->value));
        case KtrTypeBoolean:
          if (!p->value) return kNullPointer;
          return features->SetBool(p->name, *static_cast<const KtrBool*>(p->value) != 0);
        case KtrTypeCommand:
          return features->RunCommand(p->name);
        case KtrTypeRaw:
          return features->SetRaw(p->name, p->value, &p->count);
        default:
          return kTypeMismatch;
      }
    }
    case kTagEnumEntry: {
      auto* p = static_cast<cEnumEntryPayload*>(data);
      if (p->entry) return features->GetEnumEntry(p->name, p->symbol, p->entry);
      if (p->value) return features->EnumAsInt(p->name, p->symbol, p->value);
      bool available = false;
      const llk::Status status = features->IsEnumEntryAvailable(p->name, p->symbol, &available);
      p->available = available ? KtrBoolTrue : KtrBoolFalse;
      return status;
    }
    case kTagEnumSymbol: {
      auto* p = static_cast<cEnumSymbolPayload*>(data);
      return features->EnumAsString(p->name, p->value, &p->symbol);
    }
    case kTagLength: {
      auto* p = static_cast<cLengthPayload*>(data);
      KtrFeatureDataType type = KtrTypeUnknown;
      llk::Status status = features->FeatureDataType(p->name, &type);
      if (status != llk::kOk) return status;
      if (p->dataType != KtrTypeRaw && p->dataType != type) return kTypeMismatch;
      uint64_t length = 0;
      status = features->QueryRegisterLength(p->name, &length);
      if (status == llk::kOk) p->length = static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX));
      return status;
    }
    case kTagIncrement: {
      auto* p = static_cast<cIncrementPayload*>(data);
      bool has = false;
      llk::Status status;
      if (p->dataType == KtrTypeInteger) {
        int64_t step = 0;
        status = features->QueryIntIncrement(p->name, &step, &has);
        if (status == llk::kOk && has && p->increment) *static_cast<int64_t*>(p->increment) = step;
      } else if (p->dataType == KtrTypeFloat) {
        double step = 0;
        status = features->QueryFloatIncrement(p->name, &step, &has);
        if (status == llk::kOk && has && p->increment) *static_cast<double*>(p->increment) = step;
      } else {
        return kTypeMismatch;
      }
      p->has = has ? KtrBoolTrue : KtrBoolFalse;
      return status;
    }
    default:
      llk::Trace("%s::OnRequest - unknown tag (%x) for request", ClassName(), request->Tag());
      return llk::kClosed;
  }
}

}  // namespace ktr
