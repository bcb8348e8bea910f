// Turns a formula text into an expression tree.
//
// Grammar, loosest binding first: conditional "?:" (right-associative),
// "||", "&&", "|", "^", "&", "=" "<>", "<" ">" "<=" ">=", "<<" ">>",
// "+" "-", "*" "/" "%", "**" (all binary levels left-associative), prefix
// "+" "-" "~" "!" (bind tighter than "**"), then numbers, names, calls with
// one or two arguments and parentheses. The whole text may be wrapped in
// "<![CDATA[" ... "]]>".
//
// The parser is a shift-reduce parser with explicit stacks, so nesting
// costs no thread stack. It counts the symbols a table-driven parser would
// keep pending; 10000 of them fail with "memory exhausted".
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "gik/formula/cFormulaScanner.h"
#include "gik/formula/pExpression.h"
#include "llk/core/Ref.h"

namespace gik {

class cFormulaParser {
 public:
  static constexpr size_t kMaxStack = 10000;

  // The tree with one owner for the caller, or null. Syntax errors and stack
  // exhaustion are traced as "Parsing error = %s\n".
  static pExpression* Parse(std::string_view text);

 private:
  enum class eMark : uint8_t { kBinary, kUnary, kParen, kCall, kQuestion, kColon };
  struct cOp {
    eMark mark;
    eToken token;      // the operator (binary, unary)
    uint8_t level;     // binding level of a binary operator
    uint8_t args;      // arguments of a call seen so far
    uint32_t key;      // function name key of a call
    std::string_view name = {};  // function name of a call (in the formula text)
  };
  using Node = llk::Ref<pExpression>;

  explicit cFormulaParser(std::string_view text) : scanner_(text) {}
  Node Run();

  // Reads the next token after checking that the one being shifted still
  // fits the modelled stack.
  bool Shift();
  void Fail(const char* why);
  void SyntaxError() { Fail("syntax error"); }
  void OutOfMemory() { failed_ = true; }

  bool PushOperand(Node node);
  // Reduces operators on top of the stack: every unary, binary operator of
  // at least `level`, and completed conditionals when `conditionals`.
  bool ReduceDown(int level, bool conditionals);
  bool ReduceTop();

  cFormulaScanner scanner_;
  cToken token_;
  std::vector<Node> operands_;
  std::vector<cOp> ops_;
  size_t depth_ = 1;  // the initial state
  bool failed_ = false;
};

}  // namespace gik
