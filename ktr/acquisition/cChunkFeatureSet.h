// One loaded set of chunk features: the port "ChunkPort" and the bridge over
// the embedded "ChunkData" description. Loading a set costs many times what reading a frame's chunk
// data does, and the description is the same for every frame, so a set is
// loaded once and, when its ancillary-data object goes, stocked for the next
// one (up to a few sets; the stock lives as long as the library is started).
//
// The bridge caches no value: the bytes behind the port change with the
// object the set serves. A set serves one object at a time, on that
// object's caller's thread.
#pragma once
#include <cstdint>

#include "ktr/devices/cDelegatingPorts.h"
#include "llk/core/Ref.h"
#include "llk/core/pObject.h"

namespace ktr {

class cFeatures;

class cChunkFeatureSet final : public llk::pObject {
 public:
  static constexpr uint32_t kKind = 0x20000015;
  // Sets kept for later objects.
  static constexpr uint32_t kStockLimit = 16;

  // A stocked set, else a newly loaded one, served by the delegate.
  // Autoreleased, or null with *status: the first failure of the load.
  static cChunkFeatureSet* Take(pPortDelegate* delegate, llk::Status* status);
  // Detaches the set from its delegate and stocks it (or lets it go when
  // the stock is full or the library is not started).
  static void Give(cChunkFeatureSet* set);

  cChunkFeatureSet() = default;
  ~cChunkFeatureSet() override;
  llk::Status Init() override;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cChunkFeatureSet"; }

  // Ready, for as long as the set lives.
  cFeatures* Features() const { return features_.get(); }

 private:
  llk::Ref<cChunkPort> chunkPort_;
  llk::Ref<cFeatures> features_;
};

}  // namespace ktr
