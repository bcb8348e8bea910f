// The listener of a producer that offers the union extension: one union
// holds every subscribed event handle and one thread waits on it, so a
// producer's events cost one thread however many handles are subscribed.
//
// The thread reads each signalled event's data into a pooled buffer and
// posts it to the subscribed actor as the activation {id, 11, 0} at
// priority 0, except for id 11 (new buffers), which it hands to the actor's
// OnActivation itself: that handler must not block. Data that cannot be read
// is not delivered; the thread grows a buffer that is too small once per
// event and otherwise pauses briefly, so an unreadable event never makes it
// spin. Once Unsubscribe returned, the actor gets no more events of the
// subscriptions it removed (a direct delivery still running is waited for,
// unless the handler itself unsubscribes). The thread never holds the last
// reference to a subscription that was removed from another thread; a
// handler that unsubscribes itself must keep its actor referenced elsewhere,
// since dropping the listener on its own thread cannot wait for that thread.
//
// Every operation is safe from any thread; the listener's lock is never held
// while an actor runs or while the thread waits.
#pragma once
#include <cstdint>

#include "ktr/actors/pListener.h"

namespace llk {
class cActiveScheduler;
}

namespace ktr {

class cProducer;

class cUnionListener final : public pListener {
 public:
  static constexpr uint32_t kKind = 0x20000003;
  // The pause after an event that could not be read or a failed wait.
  static constexpr uint32_t kBackOffMilliseconds = 5;

  // Autoreleased, or null (see Init).
  static cUnionListener* Create(llk::cActiveScheduler* scheduler, cProducer* producer);

  cUnionListener() = default;
  // Stops the thread and waits for it, then deletes the union.
  ~cUnionListener() override;
  llk::Status Init() override { return llk::kNotSupported; }
  // Retains both. 2 without them or memory; 7 when the producer lacks one of
  // the union functions used here, UnionCreate fails or no thread can be
  // started (the kernel is stopping).
  llk::Status Init(llk::cActiveScheduler* scheduler, cProducer* producer);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cUnionListener"; }

  // 2 for a null actor or handle or the id 0; 17 when the handle, or the
  // actor's id, is subscribed already; 7 when the union does not take the
  // handle. The buffers grow to the handle's maximum event size.
  llk::Status Subscribe(pActor* actor, uint64_t id, EVENT_HANDLE event) override;
  // 17 when the actor has no subscription, 5 when it has none with the id.
  llk::Status Unsubscribe(pActor* actor, uint64_t id) override;
  void ReturnEventData(llk::cData* buffer) override;

  struct cState;

 private:
  cState* state_ = nullptr;
};

}  // namespace ktr
