// Formula language: evaluating a shared tree against a variable table, and
// parsing a formula of typical length.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "gik/cValue.h"
#include "gik/formula/ParseFormula.h"
#include "gik/formula/cFormulaParser.h"
#include "gik/formula/cVariables.h"
#include "gik/formula/pExpression.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"

namespace {

// Three variables, a conditional, arithmetic and a comparison: the shape of
// the computed limits and selectors in camera descriptions.
const char* const kThreeVariables = "(A + B * 2) > C ? (A + B * 2) - C : C / (B + 1)";
// 60 characters.
const char* const kSixty = "((N>=1)&&C)?(RAW/(2**FRACBITS))*10+OFFSET:ROUND(X*100,2)-1.0";

struct cTable {
  llk::Ref<gik::cVariables> variables;
  llk::Ref<gik::cValue> a, b, c;
  cTable() {
    llk::ScopedPool pool;
    variables = gik::cVariables::Create(3);
    a = gik::cValue::FromInt64(100);
    b = gik::cValue::FromInt64(7);
    c = gik::cValue::FromDouble(50.5);
    variables->SetVariable("A", a);
    variables->SetVariable("B", b);
    variables->SetVariable("C", c);
  }
};

void BM_EvaluateThreeVariables(benchmark::State& state) {
  cTable table;
  gik::pExpression* tree = gik::ParseFormula(kThreeVariables);
  if (!tree) {
    state.SkipWithError("parse failed");
    return;
  }
  gik::cValue out;
  int64_t n = 0;
  for (auto _ : state) {
    table.a->SetInt64(100 + (n++ & 15));  // a fresh input each time
    bool ok = tree->EvaluateInto(table.variables, &out);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out.AsDouble());
  }
}
BENCHMARK(BM_EvaluateThreeVariables);

// The same through Evaluate, which hands out a new autoreleased value.
void BM_EvaluateThreeVariablesToNewValue(benchmark::State& state) {
  cTable table;
  gik::pExpression* tree = gik::ParseFormula(kThreeVariables);
  if (!tree) {
    state.SkipWithError("parse failed");
    return;
  }
  llk::ScopedPool pool;
  int64_t n = 0;
  for (auto _ : state) {
    table.a->SetInt64(100 + (n++ & 15));
    gik::cValue* value = tree->Evaluate(table.variables);
    benchmark::DoNotOptimize(value);
    if ((n & 1023) == 0) {
      state.PauseTiming();
      pool.Drain();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_EvaluateThreeVariablesToNewValue);

void BM_ParseSixtyCharacters(benchmark::State& state) {
  for (auto _ : state) {
    gik::pExpression* tree = gik::cFormulaParser::Parse(kSixty);
    benchmark::DoNotOptimize(tree);
    if (tree) tree->Release();
  }
  state.SetLabel(std::to_string(std::string(kSixty).size()) + " characters");
}
BENCHMARK(BM_ParseSixtyCharacters);

// A cache hit: the engine mutex, one lookup.
void BM_ParseFormulaCached(benchmark::State& state) {
  gik::ParseFormula(kSixty);
  for (auto _ : state) {
    benchmark::DoNotOptimize(gik::ParseFormula(kSixty));
  }
}
BENCHMARK(BM_ParseFormulaCached);

}  // namespace

BENCHMARK_MAIN();
