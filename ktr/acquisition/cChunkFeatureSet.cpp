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
  auto* set = global ? static_cast<cChunkFeatureSet*>(global->TakeRecycled(kStockTag)) : nullptr;
  if (!set) {
    set = new (std::nothrow) cChunkFeatureSet();
    *status = set ? set->Init() : llk::kNoMemory;
    if (*status != llk::kOk) {
      if (set) set->Release();
      return nullptr;
    }
    llk::Autoreleased(set);
  }
  set->Bind(delegate);
  return set;
}

void cChunkFeatureSet::Give(cChunkFeatureSet* set) {
  if (!set) return;
  set->Bind(&gUnbound);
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
  const llk::Status finalized = features->Finalize();
  if (status == llk::kOk) status = finalized;
  if (status != llk::kOk) return status;
  features_ = features;
  BuildFeatureList();
  return llk::kOk;
}

void cChunkFeatureSet::Bind(pPortDelegate* delegate) { chunkPort_->SetDelegate(delegate); }

void cChunkFeatureSet::BuildFeatureList() {
  uint32_t count = 0;
  if (features_->ListFeatures(nullptr, sizeof(KtrFeatureInfo), 0, &count) != llk::kOk ||
      count == 0) {
    return;
  }
  std::unique_ptr<KtrFeatureInfo[]> list(new (std::nothrow) KtrFeatureInfo[count]);
  if (!list) return;
  uint32_t listed = 0;
  if (features_->ListFeatures(list.get(), sizeof(KtrFeatureInfo), count, &listed) != llk::kOk ||
      listed != count) {
    return;
  }
  featureList_ = std::move(list);
  featureCount_ = count;
}

}  // namespace ktr
