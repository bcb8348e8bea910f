// Fuzz target: loading, rewriting and finalizing an arbitrary register
// description, then reading, writing back and invalidating every node over a
// pattern memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../tools/ktr-genicam/cSharedMemoryPort.h"
#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "gik/nodes/cPortNode.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  llk::ScopedPool pool;
  const std::string text(reinterpret_cast<const char*>(data), size);
  gik::cRuntime* runtime = gik::cRuntime::Create(false);
  if (!runtime) return 0;
  if (runtime->LoadDocument(text.c_str(), false, nullptr, false) != 0) return 0;
  llk::Ref<ktrtool::cSharedMemoryPort> memory =
      llk::Ref<ktrtool::cSharedMemoryPort>::Adopt(new ktrtool::cSharedMemoryPort());
  for (gik::pNode* node : runtime->Nodes()) {
    if (dynamic_cast<gik::cPortNode*>(node)) runtime->SetPort(node->Name(), memory);
  }
  if (runtime->Finalize() != 0) return 0;
  for (gik::pNode* node : runtime->Nodes()) {
    llk::ScopedPool perNode;
    // Lengths read from the pattern can be gigabytes; such registers are
    // only touched by invalidation.
    gik::pNode* implementation = node->GetImplementation();
    if (implementation && implementation->GetLength(runtime) > (1u << 20)) {
      node->Invalidate(runtime);
      continue;
    }
    gik::cValue* value = nullptr;
    // Writing back what was read spreads the change as a write from the
    // product layer does.
    if (node->GetValue(runtime, &value, nullptr) == 0 && value) {
      llk::Ref<gik::cValue> copy = llk::Ref<gik::cValue>::Adopt(value->Copy());
      if (copy) {
        runtime->ClearTouched();
        node->SetValue(runtime, copy, nullptr);
        runtime->GetTouched();
      }
    }
    gik::NodeList collected;
    node->CollectAffected(runtime, &collected);
    node->CollectSelected(runtime, &collected);
    node->Invalidate(runtime);
    gik::cValue *low = nullptr, *high = nullptr, *step = nullptr;
    node->GetRange(runtime, &low, &high, nullptr);
    node->GetIncrement(runtime, &step);
    node->CanRead(runtime);
    node->CanWrite(runtime);
  }
  return 0;
}
