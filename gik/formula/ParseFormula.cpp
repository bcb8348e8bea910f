#include "gik/formula/ParseFormula.h"

#include <mutex>
#include <new>
#include <string>

#include "gik/EngineState.h"
#include "gik/formula/cFormulaParser.h"
#include "llk/system/Trace.h"

namespace gik {

pExpression* ParseFormula(std::string_view text) {
  cEngineState& state = cEngineState::Get();
  std::lock_guard<std::mutex> lock(state.Mutex());
  auto& cache = state.FormulaCache();
  std::string key(text);
  auto found = cache.find(key);
  if (found != cache.end()) return static_cast<pExpression*>(found->second);

  pExpression* tree = cFormulaParser::Parse(text);
  if (!tree) {
    llk::TraceError("Parsing of '%s' failed", key.c_str());
    return nullptr;
  }
  // The cache keeps the parser's owner.
  cache.emplace(std::move(key), tree);
  return tree;
}

}  // namespace gik
