// The entry point through which nodes get formula trees.
#pragma once
#include <string_view>

namespace gik {

class pExpression;

// The parsed tree of the formula text, shared through the process-wide
// formula cache (each distinct text is parsed once per process; the tree
// lives until unload). Borrowed: callers that keep it retain it. Null when
// the text does not parse, which is traced as "Parsing of '%s' failed";
// failures are not cached. Takes the engine mutex.
pExpression* ParseFormula(std::string_view text);

}  // namespace gik
