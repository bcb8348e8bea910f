// Fuzz target: loading, rewriting and finalizing an arbitrary register
// description, then reading every node over a pattern memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../tools/ktr-genicam/cSharedMemoryPort.h"
#include "gik/cRuntime.h"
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
    gik::cValue* value = nullptr;
    node->GetValue(runtime, &value, nullptr);
    gik::cValue *low = nullptr, *high = nullptr, *step = nullptr;
    node->GetRange(runtime, &low, &high, nullptr);
    node->GetIncrement(runtime, &step);
    node->CanRead(runtime);
    node->CanWrite(runtime);
  }
  return 0;
}
