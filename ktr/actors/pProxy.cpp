/*
 * Turns calls on a module into requests to its actor and blocks the calling thread until the
 * answer is there. Listing, reading a feature and starting capture pack their arguments and pass
 * through Request, while the raw memory and register calls are refused here without reaching the
 * actor. Request objects circulate between a per-thread spare and a shared pool. CloseActor ends
 * the actor, at the latest when the proxy is destroyed.
 */
#include "ktr/actors/pProxy.h"

#include <new>

#include "ktr/ProductStatus.h"
#include "ktr/actors/FeatureRequest.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cHelper.h"
#include "ktr/actors/pActor.h"
#include "ktr/devices/cAggregate.h"
#include "llk/runtime/cRequest.h"
#include "llk/text/cString.h"

namespace ktr {

namespace {

// Not the feature kind, so the base pActor::OnRequest leaves it at the preset result 11; an actor
// must handle it itself.
constexpr uint32_t kCaptureStartRequest = 241;

// One spare request per thread: a thread that calls again and again takes
// its request back without touching the shared pool (and its lock).
struct cSpareRequest {
  llk::cRequest* request = nullptr;  // retained
  ~cSpareRequest() {
    if (request) request->Release();
  }
};
thread_local cSpareRequest tSpare;

// A request the caller owns (one reference), or null.
llk::cRequest* TakeRequest() {
  if (llk::cRequest* request = tSpare.request) {
    // Emptied while the request is out: an idle actor serves on the caller's thread, so a nested
    // Request there must get another object.
    tSpare.request = nullptr;
    return request;
  }
  cGlobal* global = cGlobal::Instance();
  llk::pObject* recycled = global ? global->TakeRecycled("cRequest") : nullptr;
  if (recycled) return static_cast<llk::cRequest*>(llk::Retained(recycled));
  // Owned, not autoreleased: it goes back to this thread's spare afterwards.
  return new (std::nothrow) llk::cRequest();
}

// Submission has returned, so the actor's store has let go of the request.
void GiveRequest(llk::cRequest* request) {
  request->Reset();
  // After nested calls the inner request already fills the slot, and the outer one goes to the
  // pool.
  if (!tSpare.request) {
    tSpare.request = request;
    return;
  }
  if (cGlobal* global = cGlobal::Instance()) global->Recycle("cRequest", request);
  request->Release();
}

}  // namespace

pProxy::pProxy() = default;

pProxy::~pProxy() { CloseActor(); }

void pProxy::Setup(pProxy* parent, llk::cString* id, cAggregate* environment) {
  parent_ = parent;
  id_ = id;
  environment_ = environment;
}

void pProxy::SetActor(pActor* actor) { actor_ = actor; }

uint64_t pProxy::PublicHandle() const {
  // The supervisor answers 1 even while its own handle is still 0.
  return KindCode() == kSupervisorKind ? 1 : GetHandle();
}

void pProxy::CloseActor() {
  pActor* actor = actor_.get();
  // Close is true only once, so the steps below run once, and after any running activation has
  // ended. actor_ stays set: a later Submit is answered 11.
  if (!actor || !actor->Close()) return;
  actor->Detach();
  if (cAggregate* environment = actor->Environment()) environment->Helper()->Unregister(actor);
}

// The payload may live on the caller's stack, because Submit returns only when the actor no longer
// uses the request.
llk::Status pProxy::Request(uint32_t kind, uint32_t tag, void* payload, uint8_t priority) {
  pActor* actor = GetActor();
  if (!actor) return llk::kRefused;
  llk::cRequest* request = TakeRequest();
  if (!request) return llk::kNoMemory;
  request->SetKindAndTag(kind, tag);
  request->SetPayload(payload);
  llk::Status status = actor->Submit(request, priority);
  // An ok status only says that an answer came; the result must be read before GiveRequest resets
  // the request.
  if (status == llk::kOk) status = request->Result();
  GiveRequest(request);
  return status;
}

llk::Status pProxy::RequestCaptureStart(void* payload) {
  return Request(kCaptureStartRequest, 0, payload, kCallerPriority);
}

llk::Status pProxy::ListFeatures(void* list, uint32_t recordSize, uint32_t listLength,
                                 uint32_t* pNumFound, bool treeOrder) {
  cListPayload payload{nullptr, 0, list, recordSize, listLength, uint8_t(treeOrder ? 1 : 0)};
  const llk::Status status = Request(kFeatureRequest, kTagList, &payload, kCallerPriority);
  if (status == llk::kOk && pNumFound) *pNumFound = payload.count;
  return status;
}

llk::Status pProxy::GetFeature(const char* name, uint32_t dataType, void* buffer, uint32_t size,
                               uint32_t* pSizeFilled) {
  cGetPayload payload{name, dataType, buffer, size};
  const llk::Status status = Request(kFeatureRequest, kTagGet, &payload, kCallerPriority);
  // On failure the caller's value stays as it was.
  if (status == llk::kOk && pSizeFilled) *pSizeFilled = payload.size;
  return status;
}

llk::Status pProxy::MemoryRead(uint64_t, void*, uint32_t*) {
  return FromSigned(KtrStatusAccessDenied);
}

llk::Status pProxy::MemoryWrite(uint64_t, const void*, uint32_t*) {
  return FromSigned(KtrStatusAccessDenied);
}

llk::Status pProxy::RegistersRead(const uint64_t*, uint64_t*, uint32_t*) {
  return FromSigned(KtrStatusAccessDenied);
}

llk::Status pProxy::RegistersWrite(const uint64_t*, const uint64_t*, uint32_t*) {
  return FromSigned(KtrStatusAccessDenied);
}

}  // namespace ktr
