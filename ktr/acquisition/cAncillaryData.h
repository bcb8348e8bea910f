// The chunk data of one delivered frame, readable as features: what an
// ancillary-data handle names.
//
// Opening copies the chunk bytes out of the frame's buffer, so the frame may
// be queued again or revoked while the data stays readable. The features come
// from a chunk feature set (the embedded "ChunkData" description over a chunk
// port) that this object serves from its copy while it lives.
//
// A proxy without actor: listing and reading are answered on the caller's
// thread, every other feature operation answers 7. The bridge has no lock, so
// one object must not be used by two threads at once; closing may race with
// a reader, which keeps the object (and its copy) alive through its
// reference.
#pragma once
#include <cstdint>
#include <memory>

#include "KeltraC.h"
#include "ktr/actors/pProxy.h"
#include "ktr/devices/cDelegatingPorts.h"
#include "llk/core/Ref.h"

namespace llk {
class cString;
}

namespace ktr {

class cChunkFeatureSet;

class cAncillaryData final : public pProxy, public cChunkPort::pDelegate {
 public:
  static constexpr uint32_t kKind = kAncillaryKind;
  // The frame key's longest text: 8 hexadecimal digits and the terminator.
  static constexpr size_t kKeySize = 9;

  // The key of the frame: the lowest 32 bits of its buffer address in
  // lower-case hexadecimal, no prefix. At most one object exists per key.
  static void FrameKey(const KtrFrame& frame, char (&key)[kKeySize]);

  // Copies the frame's chunk data and takes a chunk feature set.
  // Autoreleased, or null with *status (when given): 5 without chunk data,
  // 15 when the chunk data the record describes does not lie inside the
  // frame's buffer, 2 when memory runs out, else the first failure of
  // loading the features.
  static cAncillaryData* Create(const KtrFrame& frame, llk::cString* key,
                                llk::Status* status = nullptr);

  cAncillaryData();
  ~cAncillaryData() override;
  llk::Status Init() override { return llk::kNotSupported; }
  llk::Status Open(const KtrFrame& frame, llk::cString* key);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cAncillaryData"; }

  // The records of every chunk feature but the invisible ones: *pNumFound
  // (when given) the full count, 18 when the list is shorter.
  llk::Status ListFeatures(void* list, uint32_t recordSize, uint32_t listLength,
                           uint32_t* pNumFound, bool treeOrder = false) override;
  // Integers, floats, strings and booleans; 8 for any other type.
  llk::Status GetFeature(const char* name, uint32_t dataType, void* buffer, uint32_t size,
                         uint32_t* pSizeFilled) override;

  // cChunkPort::pDelegate: reads from the copy; 9 for a range beyond it.
  llk::Status Read(uint32_t portId, uint64_t address, uint64_t length, void* buffer,
                   uint64_t* done) override;

  uint32_t ChunkDataSize() const { return chunkDataSize_; }

 private:
  llk::Status Copy(const KtrFrame& frame);

  llk::Ref<cChunkFeatureSet> set_;
  std::unique_ptr<uint8_t[]> chunkData_;
  uint32_t chunkDataSize_ = 0;
};

}  // namespace ktr
