// Fuzz target: the formula scanner, parser and evaluator on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gik/cValue.h"
#include "gik/formula/cFormulaParser.h"
#include "gik/formula/cVariables.h"
#include "gik/formula/pExpression.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  llk::ScopedPool pool;
  // The parser itself rather than the process-wide formula cache, which
  // would keep every tree of the run.
  llk::Ref<gik::pExpression> tree = llk::Ref<gik::pExpression>::Adopt(
      gik::cFormulaParser::Parse(std::string_view(reinterpret_cast<const char*>(data), size)));
  if (!tree) return 0;
  gik::cVariables* variables = gik::cVariables::Create(4);
  variables->SetVariable("A", gik::cValue::FromInt64(-3));
  variables->SetVariable("B", gik::cValue::FromUInt64(0x8000000000000000ull));
  variables->SetVariable("C", gik::cValue::FromDouble(2.5));
  variables->SetVariable("S", gik::cValue::FromText("text"));
  tree->Evaluate(variables);
  tree->Evaluate(nullptr);
  return 0;
}
