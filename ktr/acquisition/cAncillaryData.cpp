#include "ktr/acquisition/cAncillaryData.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ktr/ProductStatus.h"
#include "ktr/acquisition/cChunkFeatureSet.h"
#include "ktr/devices/cFeatures.h"
#include "llk/text/cString.h"

namespace ktr {

namespace {

// The chunk data starts behind the image and the image's 8-byte trailer.
constexpr uint64_t kChunkOffset = 8;

}  // namespace

void cAncillaryData::FrameKey(const KtrFrame& frame, char (&key)[kKeySize]) {
  const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(frame.buffer));
  std::snprintf(key, sizeof key, "%x", address);
}

cAncillaryData* cAncillaryData::Create(const KtrFrame& frame, llk::cString* key,
                                       llk::Status* status) {
  // Held, so that an exception out of opening takes it along.
  auto object = llk::Ref<cAncillaryData>::Adopt(new (std::nothrow) cAncillaryData());
  const llk::Status result = object ? object->Open(frame, key) : llk::kNoMemory;
  if (status) *status = result;
  if (result != llk::kOk) return nullptr;
  return llk::Autoreleased(object.Detach());
}

cAncillaryData::cAncillaryData() = default;

// The copy goes with the last reference, not at closing: a reader that
// resolved the handle before may still be reading it.
cAncillaryData::~cAncillaryData() { cChunkFeatureSet::Give(set_.get()); }

llk::Status cAncillaryData::Open(const KtrFrame& frame, llk::cString* key) {
  if (!key) return llk::kNoMemory;
  Setup(nullptr, key, nullptr);
  // The copy first: a frame without usable chunk data takes no set.
  const llk::Status status = Copy(frame);
  if (status != llk::kOk) return status;
  llk::Status loaded = llk::kOk;
  set_ = cChunkFeatureSet::Take(this, &loaded);
  return loaded;
}

llk::Status cAncillaryData::Copy(const KtrFrame& frame) {
  const uint64_t size = frame.chunkDataSize;
  const uint64_t begin = uint64_t{frame.imageSize} + kChunkOffset;
  if (size == 0) return llk::kNotFound;
  // Both values come from the producer; nothing outside the caller's buffer
  // is read for them.
  if (!frame.buffer || begin > frame.bufferSize || size > frame.bufferSize - begin) {
    return llk::kOutOfRange;
  }
  chunkData_.reset(new (std::nothrow) uint8_t[size]);
  if (!chunkData_) return llk::kNoMemory;
  std::memcpy(chunkData_.get(), static_cast<const uint8_t*>(frame.buffer) + begin, size);
  chunkDataSize_ = static_cast<uint32_t>(size);
  return llk::kOk;
}

llk::Status cAncillaryData::ListFeatures(void* list, uint32_t recordSize, uint32_t listLength,
                                         uint32_t* pNumFound, bool treeOrder) {
  if (!set_) return llk::kClosed;
  return set_->Features()->ListFeatures(list, recordSize, listLength, pNumFound, treeOrder);
}

llk::Status cAncillaryData::GetFeature(const char* name, uint32_t dataType, void* buffer,
                                       uint32_t size, uint32_t* pSizeFilled) {
  cFeatures* features = set_ ? set_->Features() : nullptr;
  llk::Status status;
  if (!features) {
    status = llk::kClosed;
  } else {
    switch (dataType) {
      case KtrTypeInteger:
        status = features->GetInt(name, static_cast<int64_t*>(buffer));
        break;
      case KtrTypeFloat:
        status = features->GetFloat(name, static_cast<double*>(buffer));
        break;
      case KtrTypeString:
        status = features->GetString(name, static_cast<char*>(buffer), &size);
        break;
      case KtrTypeBoolean: {
        bool value = false;
        status = buffer ? features->GetBool(name, &value) : kNullPointer;
        if (status == llk::kOk) *static_cast<KtrBool*>(buffer) = value ? 1 : 0;
        break;
      }
      default:
        status = llk::kNotSupported;
        break;
    }
  }
  if (pSizeFilled) *pSizeFilled = size;
  return status;
}

llk::Status cAncillaryData::Read(uint32_t, uint64_t address, uint64_t length, void* buffer,
                                 uint64_t* done) {
  if (done) *done = 0;
  // Compared without adding: a huge address or length never wraps into range.
  if (address > chunkDataSize_ || length > chunkDataSize_ - address) return llk::kLimitReached;
  if (length != 0) std::memcpy(buffer, chunkData_.get() + address, length);
  if (done) *done = length;
  return llk::kOk;
}

}  // namespace ktr
