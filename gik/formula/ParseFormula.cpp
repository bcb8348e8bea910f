/*
 * Looks a formula up in the shared cache and, on a miss, parses and stores it, holding the engine
 * mutex throughout so that two threads cannot parse the same text twice.
 */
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
  cEngineState::cGuard guard(state.Mutex());
  auto& cache = state.FormulaCache();
  auto found = cache.find(text);
  if (found != cache.end()) return static_cast<pExpression*>(found->second);

  // Serves as the cache key and gives the trace the zero-terminated text that %s needs.
  std::string key(text);
  pExpression* tree = cFormulaParser::Parse(text);
  if (!tree) {
    llk::TraceError("Parsing of '%s' failed", key.c_str());
    return nullptr;
  }
  // The cache keeps the parser's owner.
  try {
    cache.emplace(std::move(key), tree);
  } catch (const std::bad_alloc&) {
    tree->Release();
    return nullptr;
  }
  return tree;
}

}  // namespace gik
