// An environment: what the modules of one producer share (the producer, its
// cHelper and the process-wide cGlobal), or the supervisor's, which has no
// producer.
#pragma once
#include <cstdint>

#include "llk/core/Ref.h"
#include "llk/core/pObject.h"

namespace ktr {

class cGlobal;
class cHelper;
class cProducer;

class cAggregate final : public llk::pObject {
 public:
  // Autoreleased, or null when the helper cannot be made. producer may be
  // null (the supervisor's environment); global must exist.
  static cAggregate* Create(cProducer* producer, cGlobal* global);

  llk::Status Init() override { return llk::kNotSupported; }
  llk::Status Init(cProducer* producer, cGlobal* global);
  const char* ClassName() const override { return "cAggregate"; }

  cProducer* Producer() const { return producer_.get(); }
  cHelper* Helper() const { return helper_.get(); }
  cGlobal* Global() const { return global_.get(); }

 private:
  llk::Ref<cProducer> producer_;
  llk::Ref<cHelper> helper_;
  llk::Ref<cGlobal> global_;
};

}  // namespace ktr
