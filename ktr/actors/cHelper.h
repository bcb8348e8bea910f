// One environment's execution context: the active scheduler its actors run
// on, the ticker behind their timers, the offloader that delivers their
// callbacks and, for a producer's environment, the listener that turns the
// producer's events into activations. The ticker and the offloader (each
// with its own thread) are made at the first timer and the first delivery,
// so an environment that never needs them costs no threads.
//
// Every operation is safe from any thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "llk/core/Ref.h"
#include "ktr/actors/pListener.h"
#include "llk/core/pObject.h"
#include "llk/runtime/cActiveOffloader.h"
#include "llk/runtime/cActiveScheduler.h"

namespace llk {
class cActiveTicker;
class cFunction;
class cMutex;
class cXMLBundle;
}  // namespace llk

namespace ktr {

class cGlobal;
class cProducer;
class pActor;

// Recycles the functions the offloader ran (or dropped) without a report to
// their actor; the actor recycles those with a report itself.
class cHelperDelegate final : public llk::pObject, public llk::cActiveOffloader::pDelegate {
 public:
  llk::Status Init() override;  // 7 without a cGlobal
  const char* ClassName() const override { return "cHelperDelegate"; }
  void OnFunctionDone(llk::cFunction* function, bool posted) override;
  void OnFunctionCancelled(llk::cFunction* function, bool posted) override;

 private:
  void Recycle(llk::cFunction* function, bool posted);
  cGlobal* global_ = nullptr;  // borrowed: lives as long as the library
};

class cHelper final : public llk::pObject {
 public:
  static constexpr uint32_t kKind = 0x20000002;
  // Polling and other library timers use ids from here up.
  static constexpr uint64_t kActivationTick = 10;
  static constexpr uint64_t kActivationServe = 12;
  static constexpr uint64_t kActivationFunctionDone = 14;

  static constexpr uint32_t kMaximumRunners = 32;

  // The scheduler settings of a producer's environment from the
  // configuration (defaults 1 … 6 runners, stride 5, time-out 150 ms): Min
  // and Max are at least 1 and swapped when Min is the greater, then both at
  // most 32, and Max at least 2; the stride is held within 5 … 32 and the
  // time-out within 10 … 200 ms; the priority level is always 4.
  static llk::cActiveScheduler::Configuration SchedulerSettings(
      const llk::cXMLBundle* configuration);
  // The union listener serves the producer when it was initialised through
  // GCInitLibEx, has every union function and "Settings/Producer/Union" is
  // not false; else the event listener does.
  static bool WantsUnionListener(const cProducer* producer,
                                 const llk::cXMLBundle* configuration);

  // Autoreleased, or null. Without a producer (the supervisor's environment)
  // the fixed defaults apply and there is no listener; with one, the
  // configuration's settings and the producer's listener (the event listener
  // when the union listener cannot be made).
  static cHelper* Create(cProducer* producer, const llk::cXMLBundle* configuration);

  cHelper() = default;
  // Stops the scheduler's runners first, then lets go of the rest:
  // offloader, listener, ticker, producer.
  ~cHelper() override;
  llk::Status Init() override { return llk::kNotSupported; }
  llk::Status Init(cProducer* producer, const llk::cXMLBundle* configuration);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cHelper"; }

  cProducer* Producer() const { return producer_.get(); }
  llk::cActiveScheduler* Scheduler() const { return scheduler_.get(); }
  // The producer's event listener; null without a producer.
  pListener* Listener() const { return listener_.get(); }

  llk::Status Register(pActor* actor, uint8_t priority);
  // Posts the activation {sub, 12, 0}.
  llk::Status Post(pActor* actor, uint64_t sub, uint8_t priority);
  // The calling thread serves the actor itself (see cActiveScheduler).
  bool TryClaim(pActor* actor);
  void EndClaim(pActor* actor);

  // A repeating timer posting {id, 10, argument} every period ms.
  llk::Status StartTimer(pActor* actor, uint64_t id, uint64_t argument, uint32_t period);
  // 4 without a ticker; else the ticker's answer for that timer.
  llk::Status StopTimer(pActor* actor, uint64_t id);
  uint32_t TimerCount(pActor* actor) const;

  // Runs the function on the offloader thread at priority 255, without and
  // with the report {0, 14, 0} back to the actor.
  llk::Status Offload(pActor* actor, llk::cFunction* function);
  llk::Status OffloadWithNotice(pActor* actor, llk::cFunction* function);
  // Drops the actor's queued deliveries that satisfy the predicate (every one
  // with a null predicate); with wait, also waits for such a delivery that is
  // running, unless the caller is the offloader thread itself.
  llk::Status CancelDeliveries(pActor* actor, llk::cActiveOffloader::Predicate predicate,
                               void* context, bool wait);

  // 5 when the actor is not registered; else the scheduler closes it (waiting
  // for a running activation) and its deliveries are cancelled.
  llk::Status Close(pActor* actor);
  // 5 when not registered; else its timers, its listener subscriptions and
  // its deliveries are cancelled and the scheduler unregisters it, waiting
  // for a running activation.
  llk::Status Unregister(pActor* actor);

 private:
  // The object in the slot, made (and retained there) by the first caller.
  template <class T, class Make>
  T* MadeOnce(std::atomic<T*>& slot, Make make);
  llk::cActiveOffloader* Offloader();

  llk::Ref<cProducer> producer_;
  llk::Ref<pListener> listener_;
  llk::Ref<cHelperDelegate> delegate_;
  llk::Ref<llk::cMutex> lock_;
  llk::Ref<llk::cActiveScheduler> scheduler_;
  std::atomic<llk::cActiveTicker*> ticker_{nullptr};        // retained, made on first use
  std::atomic<llk::cActiveOffloader*> offloader_{nullptr};  // retained, made on first use
};

}  // namespace ktr
