// The module's side: an active object on its environment's scheduler that
// owns the module's state and serves the proxy's requests one at a time.
//
// Requests. A caller submits a request and waits for its answer. When the
// actor is idle (nothing queued, nobody serving it) the caller claims it on
// the scheduler and serves the request itself, exactly as a runner would:
// requests stay one at a time per module, but the common call needs no
// hand-off between threads. Otherwise the request is stored and the
// scheduler activates the actor, which serves the store highest priority
// first. A request OnRequest declines is deferred and offered again when the
// write delivery it waits for has finished.
//
// Callbacks. Feature invalidation callbacks registered on the module are
// handed to the environment's offloader and run on its thread with the
// thread marker 0xf00d0001. While the callbacks of a write are being
// delivered, further set requests are held back, so that a callback sees the
// value it was called for.
//
// Activations {sub, kind, extra}: 10 timer tick (ids from 0xf0000000 poll
// features), 11 listener event, 12 serve requests (sub 0) or messages
// (sub 1), 14 a write delivery finished (sub 0). Other subs of 12 and 14,
// and 13, are the module's own.
//
// The actor's lock guards its queues, flags and registrations; it is never
// held while OnRequest or OnMessage runs.
#pragma once
#include <cstdint>

#include "KeltraC.h"
#include "ktr/devices/cFeatures.h"
#include "llk/runtime/pActiveObject.h"

namespace llk {
class cMessage;
class cRequest;
}  // namespace llk

namespace ktr {

class cAggregate;
class pProxy;

class pActor : public llk::pActiveObject, public cFeatures::pDelegate {
 public:
  static constexpr uint64_t kPollingTimerBase = 0xf0000000;
  static constexpr uint64_t kCallbackMarker = 0xf00d0001;

  pActor() = default;
  ~pActor() override;
  llk::Status Init() override { return llk::kNotSupported; }
  // 2 when a part of the actor cannot be made.
  llk::Status Init(pProxy* ownerProxy, cAggregate* environment);
  const char* ClassName() const override { return "pActor"; }

  llk::Status OnActivation(const uint64_t* words, llk::pObject* object) final;
  // Stops polling and drops every callback registration (deliveries still
  // queued are cancelled). Subclasses extend it.
  virtual void Detach();
  virtual void* GetTransportHandle() { return nullptr; }
  // The module's feature bridge, or null.
  virtual cFeatures* GetFeatures() { return nullptr; }
  // A listener event (the object is the llk::cData of the event's data,
  // handed back to the listener afterwards); never called once closed.
  virtual void OnListenerEvent(uint64_t id, llk::pObject* event);
  virtual void OnTick(uint64_t timerId, uint64_t argument, llk::pObject* object);
  virtual void OnActivation12(uint64_t sub, llk::pObject* object, uint64_t argument);
  virtual void OnActivation13(uint64_t sub, llk::pObject* object, uint64_t argument);
  virtual void OnActivation14(uint64_t sub, llk::pObject* object, uint64_t argument);
  // Feature requests (kind 10); true when the request is finished, false to
  // defer it. Other kinds are left untouched (their preset result 11 stands).
  virtual bool OnRequest(llk::cRequest* request);
  virtual bool OnMessage(llk::cMessage* message);

  // Queues the request and waits without limit for its answer: 11 when the
  // actor is closed (or closes meanwhile), else the wait's status; the answer
  // is the request's result (preset to 11). When the wait fails the request
  // is withdrawn, or waited for while it is being served, before returning.
  llk::Status Submit(llk::cRequest* request, uint8_t priority);
  // The same at priority 255, for the library's own queries.
  llk::Status SubmitUrgent(llk::cRequest* request);
  // Queues the message without waiting: 11 when closed, 2 without memory.
  llk::Status PostMessage(llk::cMessage* message, uint8_t priority);

  // Refuses further requests (11 at once), answers every queued and deferred
  // request with 11, forgets a pending write delivery, then closes the actor
  // on the scheduler, waiting for a running activation. False when it was
  // closed already.
  bool Close();
  // Waits until no delivery of the callback for the feature is running or
  // queued; from the offloader thread itself it only drops the queued ones.
  void WaitForDeliveries(const char* name, KtrInvalidationCallback callback);

  cAggregate* Environment() const;
  pProxy* OwnerProxy() const;

  // A feature may have changed: hand its callbacks to the offloader.
  void OnFeatureInvalidated(gik::pNode* node, bool fromWrite) override;

  struct cState;

 protected:
  void Invalidated(const char* name, bool fromWrite);
  // True while the callbacks of a write are being delivered: requests and
  // messages that would change what they read are held back meanwhile.
  bool WriteDeliveryPending() const;
  // True once Close began.
  bool IsClosed() const;

 private:
  llk::Status SubmitAt(llk::cRequest* request, uint8_t priority);
  // OnRequest, which no exception leaves: one that gets out of it finishes
  // the request with the status CaughtStatus gives.
  bool Serve(llk::cRequest* request);
  void ListenerEvent(uint64_t id, llk::pObject* object);
  void ServeRequests();
  void ServeMessages();
  void FunctionFinished(llk::pObject* object);
  void PollingTick(uint64_t pollingTime);
  llk::Status ServeFeature(cFeatures* features, llk::cRequest* request, bool* finished);
  llk::Status Callback(cFeatures* features, void* payload);
  llk::Status StartPolling(cFeatures* features);
  void StopPolling();

  cState* state_ = nullptr;
};

}  // namespace ktr
