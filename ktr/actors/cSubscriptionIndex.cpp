/*
 * Files each subscription in two maps, so that it can be reached from its event handle or from its
 * actor and id. The actor side has two levels, and an inner map stays only while it holds
 * something. Add checks both sides before it writes and calls Remove to undo a half-done filing.
 * Find and All copy references into a list, so their results stay valid while entries are taken
 * out.
 */
#include "ktr/actors/cSubscriptionIndex.h"

#include "ktr/actors/pActor.h"
#include "llk/containers/cObjectMap.h"

namespace ktr {

namespace {

// Keys are plain addresses: two handles or actors are the same only if their pointers are.
uint64_t KeyOf(const void* pointer) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace

llk::Status cListenerSubscription::Init(pActor* actor, uint64_t id, EVENT_HANDLE event,
                                        llk::pObject* worker) {
  actor_ = actor;
  id_ = id;
  event_ = event;
  worker_ = worker;
  return llk::kOk;
}

cSubscriptionIndex::cSubscriptionIndex() = default;
cSubscriptionIndex::~cSubscriptionIndex() = default;

llk::Status cSubscriptionIndex::Init() {
  byEvent_ = llk::cObjectMap::Create(16, 0, true);
  byActor_ = llk::cObjectMap::Create(16, 0, true);
  return byEvent_ && byActor_ ? llk::kOk : llk::kNoMemory;
}

llk::Status cSubscriptionIndex::Add(cListenerSubscription* subscription) {
  const uint64_t eventKey = KeyOf(subscription->Event());
  const uint64_t actorKey = KeyOf(subscription->Actor());
  if (byEvent_->HasKey(eventKey)) return llk::kAlreadyRegistered;
  llk::Ref<llk::cObjectMap> ids = static_cast<llk::cObjectMap*>(byActor_->ObjectForKey(actorKey));
  if (ids && ids->HasKey(subscription->Id())) return llk::kAlreadyRegistered;
  if (!ids) {
    ids = llk::cObjectMap::Create(4, 0, true);
    if (!ids || byActor_->SetObjectForKey(actorKey, ids) != llk::kOk) return llk::kNoMemory;
  }
  llk::Status status = byEvent_->SetObjectForKey(eventKey, subscription);
  if (status == llk::kOk) status = ids->SetObjectForKey(subscription->Id(), subscription);
  if (status != llk::kOk) Remove(subscription);
  return status;
}

cListenerSubscription* cSubscriptionIndex::ForEvent(EVENT_HANDLE event) const {
  return static_cast<cListenerSubscription*>(byEvent_->ObjectForKey(KeyOf(event)));
}

llk::Status cSubscriptionIndex::Find(const pActor* actor, uint64_t id, List* found) const {
  auto* ids = static_cast<llk::cObjectMap*>(byActor_->ObjectForKey(KeyOf(actor)));
  // The code Add uses for a duplicate means here that the actor has nothing filed; kNotFound means
  // it has subscriptions, but not this one.
  if (!ids) return llk::kAlreadyRegistered;
  // Id 0 is the wildcard, so it cannot pick out a single subscription.
  if (id != 0) {
    auto* subscription = static_cast<cListenerSubscription*>(ids->ObjectForKey(id));
    if (!subscription) return llk::kNotFound;
    found->emplace_back(subscription);
    return llk::kOk;
  }
  for (uint32_t i = 0; i < ids->Count(); ++i) {
    found->emplace_back(static_cast<cListenerSubscription*>(ids->ObjectAt(i, nullptr)));
  }
  return llk::kOk;
}

bool cSubscriptionIndex::Remove(cListenerSubscription* subscription) {
  // Held here: the maps may hold its last references.
  llk::Ref<cListenerSubscription> keep(subscription);
  const uint64_t actorKey = KeyOf(subscription->Actor());
  if (auto* ids = static_cast<llk::cObjectMap*>(byActor_->ObjectForKey(actorKey))) {
    // Compared by pointer: a different subscription filed under the same id stays.
    if (ids->ObjectForKey(subscription->Id()) == subscription) {
      ids->RemoveKey(subscription->Id(), true);
    }
    // With ids 3 and 7, removing 3 keeps the inner map and removing 7 then drops it. Find relies
    // on this to report an actor without subscriptions.
    if (ids->Count() == 0) byActor_->RemoveKey(actorKey, true);
  }
  const uint64_t eventKey = KeyOf(subscription->Event());
  // False means it was no longer, or never, filed under its handle, so of two removals only the
  // first gets true.
  if (byEvent_->ObjectForKey(eventKey) != subscription) return false;
  byEvent_->RemoveKey(eventKey, true);
  return true;
}

cSubscriptionIndex::List cSubscriptionIndex::All() const {
  List all;
  // The map is null until Init has made it; the list is then empty.
  if (!byEvent_) return all;
  for (uint32_t i = 0; i < byEvent_->Count(); ++i) {
    all.emplace_back(static_cast<cListenerSubscription*>(byEvent_->ObjectAt(i, nullptr)));
  }
  return all;
}

}  // namespace ktr
