#include "ktr/devices/cAggregate.h"

#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cHelper.h"
#include "ktr/actors/cProducer.h"

namespace ktr {

cAggregate* cAggregate::Create(cProducer* producer, cGlobal* global) {
  return llk::CreateAutoreleased<cAggregate>(producer, global);
}

llk::Status cAggregate::Init(cProducer* producer, cGlobal* global) {
  if (!global) return llk::kNoMemory;
  global_ = global;
  producer_ = producer;
  helper_ = cHelper::Create(producer, global->Configuration());
  return helper_ ? llk::kOk : llk::kNoMemory;
}

}  // namespace ktr
