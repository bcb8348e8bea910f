#include "llk/containers/cObjectHeap.h"

#include <cstdlib>

namespace llk {

cObjectHeap* cObjectHeap::Create(uint32_t spareNodes) {
  return CreateAutoreleased<cObjectHeap>(spareNodes, uint64_t{1}, UINT64_MAX);
}

cObjectHeap* cObjectHeap::Create(uint32_t spareNodes, uint64_t lowKey, uint64_t highKey) {
  return CreateAutoreleased<cObjectHeap>(spareNodes, lowKey, highKey);
}

Status cObjectHeap::Init() { return Init(16, 1, UINT64_MAX); }

Status cObjectHeap::Init(uint32_t spareNodes, uint64_t lowKey, uint64_t highKey) {
  if (lowKey > highKey) return kOutOfRange;
  low_ = lowKey;
  high_ = highKey;
  map_ = new (std::nothrow) cObjectMap();
  if (!map_) return kNoMemory;
  return map_->Init(spareNodes, 0, true);
}

cObjectHeap::~cObjectHeap() { ReleaseIf(map_); }

uint64_t cObjectHeap::DrawKey() const {
  const uint64_t span = high_ - low_ + 1;  // 0 when the range is all 64-bit numbers
  const auto r = static_cast<uint64_t>(std::rand());
  return span == 0 ? r : low_ + r % span;
}

Status cObjectHeap::Add(pObject* object, uint64_t* key) {
  if (!object) return kNoMemory;
  const uint64_t span = high_ - low_ + 1;
  if (span != 0 && map_->Count() >= span) return kLimitReached;
  uint64_t candidate = DrawKey();
  // A nearly full range makes random draws slow, and a range wider than the
  // generator's reach may leave no drawable key free: after a bounded number
  // of misses, walk upward from the last draw to the next free key.
  for (uint32_t misses = 0; map_->HasKey(candidate);) {
    if (++misses < 32) {
      candidate = DrawKey();
      continue;
    }
    do {
      candidate = candidate == high_ ? low_ : candidate + 1;
    } while (map_->HasKey(candidate));
    break;
  }
  const Status status = map_->SetObjectForKey(candidate, object);
  if (status == kOk && key) *key = candidate;
  return status;
}

bool cObjectHeap::RemoveObject(pObject* object, bool release) {
  uint64_t key = 0;
  return map_->KeyOfObject(object, &key) && map_->RemoveKey(key, release);
}

}  // namespace llk
