// The listener of a producer without the union extension (or when the union
// is not wanted): one thread per subscription, each waiting on its event
// handle with plain GenTL calls.
//
// Each thread reads its handle's events into pooled buffers and posts them
// to the subscribed actor as the activation {id, 11, 0} at priority 0, id 11
// included: nothing runs on these threads but the producer's wait. A failed
// read is not delivered; one that fails at once is followed by a short pause
// so that a broken handle cannot spin its thread. Unsubscribe stops the
// threads it removes and waits for them, so that once it returned the actor
// gets no more events of those subscriptions.
//
// Every operation is safe from any thread; the listener's lock is never held
// while a thread waits for an event.
#pragma once
#include <cstdint>

#include "ktr/actors/pListener.h"

namespace llk {
class cActiveScheduler;
}

namespace ktr {

class cProducer;

class cEventListener final : public pListener {
 public:
  static constexpr uint32_t kKind = 0x20000012;
  // One wait for an event; a thread whose producer ignores EventKill still
  // notices its stop within this time.
  static constexpr uint64_t kWaitMilliseconds = 4000;
  // Unsubscribe asks a thread to stop again at this interval until it ended.
  static constexpr uint32_t kStopStep = 50;
  // The pause after a read that failed other than by its time-out.
  static constexpr uint32_t kBackOffMilliseconds = 5;

  // Autoreleased, or null (see Init).
  static cEventListener* Create(llk::cActiveScheduler* scheduler, cProducer* producer);

  cEventListener() = default;
  // Stops every thread and waits for them.
  ~cEventListener() override;
  llk::Status Init() override { return llk::kNotSupported; }
  // Retains both. 2 without them or memory.
  llk::Status Init(llk::cActiveScheduler* scheduler, cProducer* producer);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cEventListener"; }

  // 2 for a null actor or handle or the id 0, or without memory; 17 when the
  // handle, or the actor's id, is subscribed already; 7 when the producer
  // cannot tell the handle's maximum event size; else the thread's start.
  llk::Status Subscribe(pActor* actor, uint64_t id, EVENT_HANDLE event) override;
  // 17 when the actor has no subscription, or none with the id.
  llk::Status Unsubscribe(pActor* actor, uint64_t id) override;
  void ReturnEventData(llk::cData* buffer) override;

  struct cState;

 private:
  cState* state_ = nullptr;
};

}  // namespace ktr
