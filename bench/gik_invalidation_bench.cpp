// Feature engine: the cost of spreading one change to 50 dependents, as the
// product layer's write protocol does it (clear the touched list, write,
// read the touched features), for a value node and for a device register
// (whose write also broadcasts the memory write to every node).
#include <benchmark/benchmark.h>

#include <string>

#include "gik/NodeFactory.h"
#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "gik/pNode.h"
#include "gik/testing/cByteArrayPort.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"

namespace {

// The element table refers to the register factories weakly; keep them linked.
[[gnu::used]] void* const kLinkRegisterKinds[] = {
    reinterpret_cast<void*>(&gik::NewIntRegNode),    reinterpret_cast<void*>(&gik::NewMaskedIntRegNode),
    reinterpret_cast<void*>(&gik::NewStringRegNode), reinterpret_cast<void*>(&gik::NewFloatRegNode),
    reinterpret_cast<void*>(&gik::NewMemoryNode),    reinterpret_cast<void*>(&gik::NewPortNode),
    reinterpret_cast<void*>(&gik::ExpandStructReg),
};

constexpr int kDependents = 50;

// Source is the written feature; D0..D49 are features that each depend on it
// (half through a swiss-knife variable, half through pIsAvailable).
std::string Fixture(bool sourceIsRegister) {
  std::string features = "<pFeature>Source</pFeature>";
  std::string body;
  for (int i = 0; i < kDependents; ++i) {
    const std::string name = "D" + std::to_string(i);
    features += "<pFeature>" + name + "</pFeature>";
    if (i % 2 == 0) {
      body += "<IntSwissKnife Name=\"" + name + "\"><pVariable Name=\"S\">Source</pVariable>"
              "<Formula>S + " + std::to_string(i) + "</Formula></IntSwissKnife>";
    } else {
      body += "<Integer Name=\"" + name + "\"><Value>1</Value><pIsAvailable>Source</pIsAvailable>"
              "</Integer>";
    }
  }
  body += sourceIsRegister
              ? "<IntReg Name=\"Source\"><Address>0x10</Address><Length>4</Length>"
                "<AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>"
              : "<Integer Name=\"Source\"><Value>1</Value></Integer>";
  return "<RegisterDescription SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\">"
         "<Category Name=\"Root\">" + features + "</Category>" + body +
         "<Port Name=\"Device\"/></RegisterDescription>";
}

struct cMap {
  llk::Ref<gik::cRuntime> runtime;
  llk::Ref<gik::cByteArrayPort> port;
  gik::pNode* source = nullptr;

  explicit cMap(bool sourceIsRegister) {
    llk::ScopedPool pool;
    runtime = gik::cRuntime::Create(false);
    port = gik::cByteArrayPort::Create(0x1000);
    runtime->SetPort("Device", port);
    if (runtime->LoadDocument(Fixture(sourceIsRegister).c_str(), false, nullptr, false) == 0 &&
        runtime->Finalize() == 0) {
      source = runtime->FindNode("Source", true);
    }
    if (source && source->Dependents().size() != size_t(kDependents)) source = nullptr;
  }
};

void WriteLoop(benchmark::State& state, bool sourceIsRegister) {
  cMap map(sourceIsRegister);
  if (!map.source) {
    state.SkipWithError("fixture failed");
    return;
  }
  llk::ScopedPool pool;
  llk::Ref<gik::cValue> value = gik::cValue::FromInt64(0);
  size_t touched = 0;
  int64_t next = 0;
  for (auto _ : state) {
    value->SetInt64(++next & 0xffff);
    map.runtime->ClearTouched();
    if (map.source->SetValue(map.runtime, value, nullptr) != 0) {
      state.SkipWithError("write failed");
      break;
    }
    touched = map.runtime->GetTouched().size();
  }
  state.counters["touched"] = double(touched);
  state.counters["nodes"] = double(map.runtime->Nodes().size());
}

void BM_WriteValueWith50Dependents(benchmark::State& state) { WriteLoop(state, false); }
void BM_WriteRegisterWith50Dependents(benchmark::State& state) { WriteLoop(state, true); }
BENCHMARK(BM_WriteValueWith50Dependents);
BENCHMARK(BM_WriteRegisterWith50Dependents);

// The propagation alone: clearing the list and walking the dependents.
void BM_InvalidateDependents50(benchmark::State& state) {
  cMap map(false);
  if (!map.source) {
    state.SkipWithError("fixture failed");
    return;
  }
  for (auto _ : state) {
    map.runtime->ClearTouched();
    map.runtime->InvalidateDependents(gik::kNotifyValueChanged, nullptr, nullptr, map.source);
  }
}
BENCHMARK(BM_InvalidateDependents50);

}  // namespace

BENCHMARK_MAIN();
