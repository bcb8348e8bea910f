// A listener's subscriptions, found both ways: by the GenTL event handle
// (where an event comes from) and by actor and id (what Unsubscribe names).
// A handle is subscribed at most once, and an actor's id too.
//
// No lock: the listener that owns the index guards it.
#pragma once
#include <cstdint>
#include <vector>

#include "gentl/GenTL.h"
#include "llk/core/Ref.h"
#include "llk/core/pObject.h"

namespace llk {
class cObjectMap;
}

namespace ktr {

class pActor;

// One subscription: whose it is, under which id, for which event handle,
// and what serves it (the event listener's thread; none for the union's).
class cListenerSubscription final : public llk::pObject {
 public:
  llk::Status Init() override { return llk::kNotSupported; }
  llk::Status Init(pActor* actor, uint64_t id, EVENT_HANDLE event, llk::pObject* worker);
  const char* ClassName() const override { return "cListenerSubscription"; }

  pActor* Actor() const { return actor_.get(); }
  uint64_t Id() const { return id_; }
  EVENT_HANDLE Event() const { return event_; }
  llk::pObject* Worker() const { return worker_.get(); }

 private:
  llk::Ref<pActor> actor_;
  uint64_t id_ = 0;
  EVENT_HANDLE event_ = nullptr;
  llk::Ref<llk::pObject> worker_;
};

class cSubscriptionIndex {
 public:
  using List = std::vector<llk::Ref<cListenerSubscription>>;

  cSubscriptionIndex();
  ~cSubscriptionIndex();
  cSubscriptionIndex(const cSubscriptionIndex&) = delete;
  cSubscriptionIndex& operator=(const cSubscriptionIndex&) = delete;

  // 2 when the maps cannot be made.
  llk::Status Init();

  // 17 when the handle, or the actor's id, is subscribed already; 2 without
  // memory. On failure nothing stays filed.
  llk::Status Add(cListenerSubscription* subscription);
  // The subscription of the handle (borrowed), or null.
  cListenerSubscription* ForEvent(EVENT_HANDLE event) const;
  // The actor's subscription under the id, or all of them for id 0: 17
  // when the actor has none, 5 when it has none under the id.
  llk::Status Find(const pActor* actor, uint64_t id, List* found) const;
  // Takes it out both ways. True when it was still filed under its handle.
  bool Remove(cListenerSubscription* subscription);
  List All() const;

 private:
  llk::Ref<llk::cObjectMap> byEvent_;  // event handle -> subscription
  llk::Ref<llk::cObjectMap> byActor_;  // actor -> map (id -> subscription)
};

}  // namespace ktr
