// A request from a caller to an active object: what is asked (kind and tag),
// the answer (result) and the caller's parameter record (payload, not owned).
//
// The requester changes it until it submits it, the serving thread until it
// completes it; the store's lock orders the two.
#pragma once
#include <cstdint>

#include "llk/core/pObject.h"

namespace llk {

class cRequest : public pObject {
 public:
  static constexpr uint32_t kKind = 0x34;

  static cRequest* Create();

  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cRequest"; }

  void SetKindAndTag(uint32_t kind, uint32_t tag) {
    kind_ = kind;
    tag_ = tag;
  }
  void SetKind(uint32_t kind) { kind_ = kind; }
  uint32_t Kind() const { return kind_; }
  uint32_t Tag() const { return tag_; }
  void SetResult(Status result) { result_ = result; }
  Status Result() const { return result_; }
  void SetPayload(void* payload) { payload_ = payload; }
  void* Payload() const { return payload_; }
  // Clears kind, tag, result and payload for reuse.
  void Reset() {
    kind_ = tag_ = 0;
    result_ = kOk;
    payload_ = nullptr;
  }

 private:
  uint32_t kind_ = 0;
  uint32_t tag_ = 0;
  Status result_ = kOk;
  void* payload_ = nullptr;
};

}  // namespace llk
