// Feature engine: the cost of both rewriting passes on large descriptions.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "bench/support/LargeDescriptions.h"
#include "gik/preprocess/DescriptionRewriter.h"

namespace {

// Parsing from memory with and without both passes: the difference is the
// cost of the passes (timing pauses would cost more than the passes).
void ParseLoop(benchmark::State& state, int passes) {
  const cBenchDescription& description = LargeDescriptions()[state.range(0)];
  const std::string& path = description.path;
  state.SetLabel(description.label);
  pugi::xml_document original;
  if (!original.load_file(path.c_str())) {
    state.SkipWithError("parse failed");
    return;
  }
  std::ostringstream text;
  original.save(text);
  const std::string xml = text.str();
  for (auto _ : state) {
    pugi::xml_document document;
    document.load_buffer(xml.data(), xml.size());
    const uint32_t status = passes == 3   ? gik::RewriteDescription(document)
                            : passes == 1 ? gik::MoveEmbeddedSwissKnives(document)
                            : passes == 2 ? gik::GenerateAddressSwissKnives(document)
                                          : 0;
    if (status != 0) {
      state.SkipWithError("rewrite failed");
      break;
    }
    benchmark::DoNotOptimize(document.first_child());
  }
}

void BM_ParseOnly(benchmark::State& state) { ParseLoop(state, 0); }
void BM_ParseAndEmbeddedPass(benchmark::State& state) { ParseLoop(state, 1); }
void BM_ParseAndAddressPass(benchmark::State& state) { ParseLoop(state, 2); }
void BM_ParseAndRewrite(benchmark::State& state) { ParseLoop(state, 3); }
BENCHMARK(BM_ParseOnly)->DenseRange(0, LastDescription())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndEmbeddedPass)->DenseRange(0, LastDescription())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndAddressPass)->DenseRange(0, LastDescription())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndRewrite)->DenseRange(0, LastDescription())->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
