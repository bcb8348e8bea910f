/*
 * Lends out loaded chunk feature sets and takes them back for reuse. Take prefers a stocked set
 * and loads a new one through Init only when there is none, then points the set's port at the
 * caller's delegate. Give points the port at a shared idle delegate first, so a stocked set never
 * refers to its last user's.
 */
#include "ktr/acquisition/cChunkFeatureSet.h"

#include <new>

#include "ktr/EmbeddedDocuments.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/devices/cFeatures.h"

namespace ktr {

namespace {

constexpr const char* kChunkDocument = "ChunkData";
constexpr const char* kChunkPortName = "ChunkPort";
constexpr const char* kStockTag = "cChunkFeatureSet";

// Serves a stocked set's port: nothing can be read through it.
class cUnbound final : public pPortDelegate {};
cUnbound gUnbound;

}  // namespace

cChunkFeatureSet* cChunkFeatureSet::Take(pPortDelegate* delegate, llk::Status* status) {
  *status = llk::kOk;
  cGlobal* global = cGlobal::Instance();
  // The cast relies on the tag: only sets of this class may be stocked under it.
  auto* set = global ? static_cast<cChunkFeatureSet*>(global->TakeRecycled(kStockTag)) : nullptr;
  if (!set) {
    // Held, so that an exception out of loading takes it along.
    auto made = llk::Ref<cChunkFeatureSet>::Adopt(new (std::nothrow) cChunkFeatureSet());
    *status = made ? made->Init() : llk::kNoMemory;
    if (*status != llk::kOk) return nullptr;
    set = llk::Autoreleased(made.Detach());
  }
  set->chunkPort_->SetDelegate(delegate);
  return set;
}

void cChunkFeatureSet::Give(cChunkFeatureSet* set) {
  if (!set) return;
  // Must precede Recycle: once stocked, the set may be taken and given its next delegate, which
  // this would overwrite.
  set->chunkPort_->SetDelegate(&gUnbound);
  if (cGlobal* global = cGlobal::Instance()) global->Recycle(kStockTag, set, kStockLimit);
}

cChunkFeatureSet::~cChunkFeatureSet() {
  // The bridge holds the port.
  features_.Reset();
  chunkPort_.Reset();
}

llk::Status cChunkFeatureSet::Init() {
  chunkPort_ = cChunkPort::Create(0, &gUnbound, false);
  llk::Ref<cFeatures> features = cFeatures::CreateUncached();
  if (!chunkPort_ || !features) return llk::kNoMemory;
  llk::Status status = features->BeginLoading();
  if (status != llk::kOk) return status == llk::kRejected ? status : llk::kNoMemory;
  const char* text = EmbeddedDocument(kChunkDocument);
  status = text ? features->LoadFromText(kChunkPortName, chunkPort_.get(), text) : llk::kNotFound;
  // Runs after a failed load too, whose status then wins over this one.
  const llk::Status finalized = features->Finalize();
  if (status == llk::kOk) status = finalized;
  if (status != llk::kOk) return status;
  features_ = features;
  return llk::kOk;
}

}  // namespace ktr
