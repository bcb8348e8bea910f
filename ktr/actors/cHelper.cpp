/*
 * Sets up an actor environment around one scheduler and passes registration, posting, timers and
 * deliveries on to the objects attached to it. Init makes the lock, the scheduler, the delegate
 * and, with a producer, a listener; MadeOnce fills the ticker and offloader slots later, with one
 * lock for both. Methods that only stop, count or cancel read a slot without filling it, so an
 * empty slot means there is nothing to do. Teardown goes against the flow of work: Unregister cuts
 * an actor's sources of activations before the scheduler lets go of it, and the destructor empties
 * the scheduler before it releases what posts into it.
 */
#include "ktr/actors/cHelper.h"

#include <algorithm>
#include <utility>

#include "ktr/actors/cEventListener.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cProducer.h"
#include "ktr/actors/cUnionListener.h"
#include "ktr/actors/pActor.h"
#include "llk/runtime/cActiveTicker.h"
#include "llk/runtime/cFunction.h"
#include "llk/system/cMutex.h"
#include "llk/system/cXMLBundle.h"

namespace ktr {

llk::Status cHelperDelegate::Init() {
  // Recycle uses the pointer without a test, so a missing global has to fail here.
  global_ = cGlobal::Instance();
  return global_ ? llk::kOk : llk::kRefused;
}

void cHelperDelegate::Recycle(llk::cFunction* function, bool posted) {
  // A posted function travels on with the report to its actor. Recycling it here as well would
  // give it back twice.
  if (posted || !function) return;
  function->Clear();
  global_->Recycle("cFunction", function);
}

void cHelperDelegate::OnFunctionDone(llk::cFunction* function, bool posted) {
  Recycle(function, posted);
}

void cHelperDelegate::OnFunctionCancelled(llk::cFunction* function, bool posted) {
  Recycle(function, posted);
}

// Double-checked creation: once the slot is filled, callers take no lock. The acquire load pairs
// with the release store below, so a thread that sees the pointer also sees the finished object.
// If the object comes out null the slot stays null, and a later call tries again.
template <class T, class Make>
T* cHelper::MadeOnce(std::atomic<T*>& slot, Make make) {
  T* object = slot.load(std::memory_order_acquire);
  if (object) return object;
  llk::cMutexHold hold(lock_);
  // Another thread may have filled the slot while this one waited for the lock; without the second
  // look both would create an object.
  object = slot.load(std::memory_order_acquire);
  if (!object) {
    // The slot is a bare atomic pointer, so the reference is taken by hand and given back by hand
    // in the destructor.
    object = llk::Retained(make());
    slot.store(object, std::memory_order_release);
  }
  return object;
}

llk::cActiveScheduler::Configuration cHelper::SchedulerSettings(
    const llk::cXMLBundle* configuration) {
  llk::cActiveScheduler::Configuration settings = llk::cActiveScheduler::DefaultConfiguration();
  if (configuration) {
    configuration->GetUInt32("Settings/Scheduler/Concurrency/Min", &settings.minimum);
    configuration->GetUInt32("Settings/Scheduler/Concurrency/Max", &settings.maximum);
    configuration->GetUInt32("Settings/Scheduler/Stride", &settings.stride);
    configuration->GetUInt32("Settings/Scheduler/Timeout", &settings.timeout);
  }
  // The order of these steps keeps minimum <= maximum. Min 40 and Max 0 become 40 and 1, are
  // swapped to 1 and 40, and end as 1 and 32. Min 1 and Max 1 end as 1 and 2.
  settings.minimum = std::max<uint32_t>(settings.minimum, 1);
  settings.maximum = std::max<uint32_t>(settings.maximum, 1);
  if (settings.minimum > settings.maximum) std::swap(settings.minimum, settings.maximum);
  settings.minimum = std::min<uint32_t>(settings.minimum, kMaximumRunners);
  // A module may serve a request by asking another module of the same
  // producer and waiting for it: with a single runner that wait never ends.
  settings.maximum = std::clamp<uint32_t>(settings.maximum, 2, kMaximumRunners);
  settings.stride = std::clamp<uint32_t>(settings.stride, 5, 32);
  settings.timeout = std::clamp<uint32_t>(settings.timeout, 10, 200);
  settings.priority = 4;
  return settings;
}

bool cHelper::WantsUnionListener(const cProducer* producer, const llk::cXMLBundle* configuration) {
  const cGenTLFunctions& fn = producer->Fn();
  if (!producer->HasInitLibEx() || !fn.UnionCreate || !fn.UnionDelete || !fn.UnionLinkup ||
      !fn.UnionUnlink || !fn.UnionWait || !fn.UnionKill) {
    return false;
  }
  // Stands when there is no configuration: a capable producer gets the union listener unless it is
  // switched off.
  bool wanted = true;
  if (configuration) configuration->GetBool("Settings/Producer/Union", &wanted);
  return wanted;
}

cHelper* cHelper::Create(cProducer* producer, const llk::cXMLBundle* configuration) {
  return llk::CreateAutoreleased<cHelper>(producer, configuration);
}

llk::Status cHelper::Init(cProducer* producer, const llk::cXMLBundle* configuration) {
  // Without a producer the configuration is not read, and the limits of SchedulerSettings, the
  // two-runner minimum among them, are not applied.
  const llk::cActiveScheduler::Configuration settings =
      producer ? SchedulerSettings(configuration) : llk::cActiveScheduler::DefaultConfiguration();
  lock_ = llk::cMutex::Create();
  scheduler_ = llk::cActiveScheduler::Create(settings, nullptr, nullptr);
  if (!lock_ || !scheduler_) return llk::kNoMemory;
  delegate_ = llk::CreateAutoreleased<cHelperDelegate>();
  if (!delegate_) return llk::kRefused;
  if (producer) {
    // A union that cannot be had is no failure: the plain events still work.
    if (WantsUnionListener(producer, configuration)) {
      listener_ = cUnionListener::Create(scheduler_, producer);
    }
    // Reached both when the union listener is not wanted and when making it failed. Only a failure
    // here too makes Init fail.
    if (!listener_) listener_ = cEventListener::Create(scheduler_, producer);
    if (!listener_) return llk::kNoMemory;
  }
  producer_ = producer;
  return llk::kOk;
}

// Init may have stopped halfway, so members that are called here are tested first. The delegate
// goes after the offloader, which was given a bare pointer to it, and the producer goes after the
// listener made from it.
cHelper::~cHelper() {
  // Runners first: nothing may run on what goes next.
  if (scheduler_) scheduler_->UnregisterAll();
  if (llk::cActiveOffloader* offloader = offloader_.exchange(nullptr)) offloader->Release();
  listener_.Reset();
  if (llk::cActiveTicker* ticker = ticker_.exchange(nullptr)) ticker->Release();
  producer_.Reset();
  delegate_.Reset();
  scheduler_.Reset();
  lock_.Reset();
}

llk::Status cHelper::Register(pActor* actor, uint8_t priority) {
  return scheduler_->Register(actor, priority);
}

llk::Status cHelper::Post(pActor* actor, uint64_t sub, uint8_t priority) {
  return scheduler_->Post(actor, sub, kActivationServe, 0, nullptr, priority);
}

bool cHelper::TryClaim(pActor* actor) { return scheduler_->TryClaim(actor); }

void cHelper::EndClaim(pActor* actor) { scheduler_->EndClaim(actor); }

llk::Status cHelper::StartTimer(pActor* actor, uint64_t id, uint64_t argument, uint32_t period) {
  llk::cActiveTicker* ticker =
      MadeOnce(ticker_, [&] { return llk::cActiveTicker::Create(scheduler_); });
  if (!ticker) return llk::kNoMemory;
  return ticker->AddTimer(actor, id, kActivationTick, argument, nullptr, period, true);
}

llk::Status cHelper::StopTimer(pActor* actor, uint64_t id) {
  // Read directly and not through MadeOnce: a request to stop a timer must not create a ticker.
  llk::cActiveTicker* ticker = ticker_.load(std::memory_order_acquire);
  if (!ticker) return llk::kRejected;
  return ticker->RemoveTimer(actor, id);
}

uint32_t cHelper::TimerCount(pActor* actor) const {
  llk::cActiveTicker* ticker = ticker_.load(std::memory_order_acquire);
  return ticker ? ticker->TimerCount(actor) : 0;
}

llk::cActiveOffloader* cHelper::Offloader() {
  return MadeOnce(offloader_,
                  [&] { return llk::cActiveOffloader::Create(scheduler_, delegate_.get()); });
}

llk::Status cHelper::Offload(pActor* actor, llk::cFunction* function) {
  llk::cActiveOffloader* offloader = Offloader();
  if (!offloader) return llk::kNoMemory;
  // No report goes to the actor, so the function comes back through the delegate, which recycles
  // it.
  return offloader->OffloadQuietly(actor, function, 255);
}

llk::Status cHelper::OffloadWithNotice(pActor* actor, llk::cFunction* function) {
  llk::cActiveOffloader* offloader = Offloader();
  if (!offloader) return llk::kNoMemory;
  return offloader->Offload(actor, function, 0, kActivationFunctionDone, 0, 255);
}

llk::Status cHelper::CancelDeliveries(pActor* actor, llk::cActiveOffloader::Predicate predicate,
                                      void* context, bool wait) {
  llk::cActiveOffloader* offloader = offloader_.load(std::memory_order_acquire);
  // No offloader means nothing was ever queued, which counts as success.
  if (!offloader) return llk::kOk;
  if (!predicate) return offloader->Cancel(actor, nullptr, wait);
  return offloader->CancelIf(actor, predicate, context, wait);
}

llk::Status cHelper::Close(pActor* actor) {
  const llk::Status status = scheduler_->Close(actor, true);
  if (status != llk::kOk) return status;
  // Done after closing and without waiting: a delivery that is already running may still be
  // running when Close returns. Unregister waits for it.
  CancelDeliveries(actor, nullptr, nullptr, false);
  return llk::kOk;
}

// Timers, subscriptions and deliveries are cut first, since each can still bring work to the
// actor. Were the scheduler to drop it first, a late tick or event would be aimed at an actor that
// is no longer registered. Having none of these is normal, so their results are ignored and the
// scheduler's answer is returned.
llk::Status cHelper::Unregister(pActor* actor) {
  if (!scheduler_->IsRegistered(actor)) return llk::kNotFound;
  if (llk::cActiveTicker* ticker = ticker_.load(std::memory_order_acquire)) {
    // Id 0 stands for all of the actor's timers, as it does for its subscriptions below.
    ticker->RemoveTimer(actor, 0);
  }
  if (listener_) listener_->Unsubscribe(actor, 0);
  CancelDeliveries(actor, nullptr, nullptr, true);
  return scheduler_->Unregister(actor, true);
}

}  // namespace ktr
