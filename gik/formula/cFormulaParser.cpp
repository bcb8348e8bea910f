/*
 * Turns formula text into an expression tree by operator precedence, with two explicit stacks
 * instead of recursion. Run alternates between waiting for an operand and waiting for an operator:
 * finished subtrees go to operands_, pending operators and open brackets to ops_. Before an
 * operator that binds no tighter, or a closing symbol, is accepted, ReduceDown lets ReduceTop pop
 * operators with their operands and push the combined node back. depth_ counts the pending symbols
 * and Shift checks it, which bounds the nesting. The first failure sets failed_, which stops the
 * loop and makes Parse return null.
 */
#include "gik/formula/cFormulaParser.h"

#include <new>

#include "gik/formula/cVariables.h"
#include "llk/system/Trace.h"

namespace gik {

namespace {

// Binding level of a binary operator token; 0 for anything else.
int Level(eToken type) {
  // A larger level binds tighter. In 1 + 2 * 3 the star (10) arrives while the plus (9) waits; 9
  // is below 10, so the plus stays pending and 2 * 3 is built first.
  switch (type) {
    case eToken::kOrOr: return 1;
    case eToken::kAndAnd: return 2;
    case eToken::kBar: return 3;
    case eToken::kCaret: return 4;
    case eToken::kAmpersand: return 5;
    case eToken::kEqual:
    case eToken::kNotEqual: return 6;
    case eToken::kLess:
    case eToken::kGreater:
    case eToken::kLessEqual:
    case eToken::kGreaterEqual: return 7;
    case eToken::kShiftLeft:
    case eToken::kShiftRight: return 8;
    case eToken::kPlus:
    case eToken::kMinus: return 9;
    case eToken::kStar:
    case eToken::kSlash:
    case eToken::kPercent: return 10;
    // Still below the unary operators, which ReduceDown completes before a binary one: a minus in
    // front of 2 raised to 2 gives 4, not -4.
    case eToken::kPower: return 11;
    default: return 0;
  }
}

cBinOpExpression::Operator BinaryOperator(eToken type) {
  switch (type) {
    case eToken::kOrOr: return cBinOpExpression::kLogicalOr;
    case eToken::kAndAnd: return cBinOpExpression::kLogicalAnd;
    case eToken::kBar: return cBinOpExpression::kBitOr;
    case eToken::kCaret: return cBinOpExpression::kBitXor;
    case eToken::kAmpersand: return cBinOpExpression::kBitAnd;
    case eToken::kEqual: return cBinOpExpression::kEqual;
    case eToken::kNotEqual: return cBinOpExpression::kNotEqual;
    case eToken::kLess: return cBinOpExpression::kLess;
    case eToken::kGreater: return cBinOpExpression::kGreater;
    case eToken::kLessEqual: return cBinOpExpression::kLessEqual;
    case eToken::kGreaterEqual: return cBinOpExpression::kGreaterEqual;
    case eToken::kShiftLeft: return cBinOpExpression::kShiftLeft;
    case eToken::kShiftRight: return cBinOpExpression::kShiftRight;
    case eToken::kPlus: return cBinOpExpression::kAdd;
    case eToken::kMinus: return cBinOpExpression::kSubtract;
    case eToken::kStar: return cBinOpExpression::kMultiply;
    case eToken::kSlash: return cBinOpExpression::kDivide;
    case eToken::kPercent: return cBinOpExpression::kRemainder;
    // Only tokens with a level above 0 reach this function, so the power operator is the one left
    // here.
    default: return cBinOpExpression::kPower;
  }
}

// Constructs a tree node with one owner, or null when memory runs out or
// its initialiser refuses.
template <class T, class... Args>
llk::Ref<pExpression> Build(Args&&... args) {
  T* node = new (std::nothrow) T();
  if (!node) return {};
  // The arguments can be bare child pointers whose references the caller drops afterwards, so Init
  // has to retain the children it keeps.
  if (node->Init(std::forward<Args>(args)...) != kOk) {
    node->Release();
    return {};
  }
  return llk::Ref<pExpression>::Adopt(node);
}

// A literal or constant value with one owner.
llk::Ref<cValue> NewNumber(bool isReal, int64_t integer, double real) {
  cValue* value = new (std::nothrow) cValue();
  if (!value) return {};
  if (isReal) {
    value->SetDouble(real);
  } else {
    value->SetInt64(integer);
  }
  return llk::Ref<cValue>::Adopt(value);
}

}  // namespace

pExpression* cFormulaParser::Parse(std::string_view text) {
  cFormulaParser parser(text);
  Node tree = parser.Run();
  if (parser.failed_) return nullptr;
  return tree.Detach();
}

void cFormulaParser::Fail(const char* why) {
  if (failed_) return;
  failed_ = true;
  llk::TraceError("Parsing error = %s\n", why);
}

// Must run before the accepted symbol is counted: callers add to depth_ afterwards, so depth_
// stays at most kMaxStack - 1. It overwrites token_, so whatever is still needed of the old token
// has to be copied first.
bool cFormulaParser::Shift() {
  if (failed_) return false;
  if (depth_ + 1 >= kMaxStack) {
    Fail("memory exhausted");
    return false;
  }
  token_ = scanner_.Next();
  return true;
}

bool cFormulaParser::PushOperand(Node node) {
  if (!node) {
    OutOfMemory();
    return false;
  }
  operands_.push_back(std::move(node));
  depth_ += 1;
  return true;
}

// Replaces the top operator and its operands by one node. Needs a non-empty ops_ and a complete
// last operand, which holds because Run reduces only after it has read an operand.
bool cFormulaParser::ReduceTop() {
  cOp op = ops_.back();
  ops_.pop_back();
  Node node;
  switch (op.mark) {
    case eMark::kUnary: {
      Node operand = std::move(operands_.back());
      operands_.pop_back();
      depth_ -= 2;  // the operator and its operand become one symbol
      if (op.token == eToken::kPlus) {
        node = std::move(operand);  // "+" changes nothing
      } else {
        const cUnaOpExpression::Operator unary =
            op.token == eToken::kMinus   ? cUnaOpExpression::kNegate
            : op.token == eToken::kTilde ? cUnaOpExpression::kComplement
                                         : cUnaOpExpression::kNot;
        node = Build<cUnaOpExpression>(unary, operand.get());
      }
      break;
    }
    case eMark::kBinary: {
      Node right = std::move(operands_.back());
      operands_.pop_back();
      Node left = std::move(operands_.back());
      operands_.pop_back();
      depth_ -= 3;
      node = Build<cBinOpExpression>(BinaryOperator(op.token), left.get(), right.get());
      break;
    }
    case eMark::kColon: {
      Node elseBranch = std::move(operands_.back());
      operands_.pop_back();
      Node thenBranch = std::move(operands_.back());
      operands_.pop_back();
      Node condition = std::move(operands_.back());
      operands_.pop_back();
      // Condition, question mark, then-branch, colon and else-branch were five symbols;
      // PushOperand counts the new node as one.
      depth_ -= 5;
      node = Build<cCondiExpression>(condition.get(), thenBranch.get(), elseBranch.get());
      break;
    }
    default:
      SyntaxError();
      return false;
  }
  return PushOperand(std::move(node));
}

// Builds nodes until the top operator has to wait. Equal levels reduce, so 8 - 3 - 2 becomes (8 -
// 3) - 2. An open parenthesis, a call or a question mark without its colon matches no test and
// stops the loop, which keeps reductions inside the innermost bracket. Completed conditionals
// reduce only when the caller asks, so in a ? b : c || d the || joins the else-branch.
bool cFormulaParser::ReduceDown(int level, bool conditionals) {
  while (!ops_.empty() && !failed_) {
    const cOp& top = ops_.back();
    bool reduce = top.mark == eMark::kUnary ||
                  (top.mark == eMark::kBinary && top.level >= level) ||
                  (top.mark == eMark::kColon && conditionals);
    if (!reduce) break;
    if (!ReduceTop()) return false;
  }
  return !failed_;
}

cFormulaParser::Node cFormulaParser::Run() {
  operands_.reserve(16);
  ops_.reserve(16);
  token_ = scanner_.Next();
  bool cdata = false;
  bool cdataClosed = false;
  if (token_.type == eToken::kCdataBegin) {
    cdata = true;
    if (!Shift()) return {};
    depth_ += 1;
  }
  bool expectOperand = true;
  while (!failed_) {
    const eToken type = token_.type;
    if (cdataClosed && type != eToken::kEnd) {
      SyntaxError();
      break;
    }
    // The state decides how a token is read: a minus is a sign here and a subtraction further
    // down. An empty text, () or a text ending in an operator reaches the default case and is
    // refused.
    if (expectOperand) {
      switch (type) {
        case eToken::kInteger:
        case eToken::kReal:
        case eToken::kNoValue: {
          cToken literal = token_;
          // The break leaves only the switch; Shift fails only with failed_ set, so the loop then
          // ends.
          if (!Shift()) break;
          llk::Ref<cValue> value;
          if (literal.type != eToken::kNoValue) {
            value = NewNumber(literal.type == eToken::kReal, literal.integer, literal.real);
            if (!value) {
              OutOfMemory();
              break;
            }
          }
          PushOperand(Build<cValueExpression>(value.get()));
          expectOperand = false;
          break;
        }
        case eToken::kIdentifier: {
          std::string_view name = token_.text;
          if (!Shift()) break;
          if (token_.type == eToken::kLeftParen) {
            // A call: the name and "(" stay pending until ")".
            depth_ += 1;
            if (!Shift()) break;
            // args starts at 1 and expectOperand stays true, so a call needs at least one
            // argument. The name and the parenthesis count as two symbols.
            ops_.push_back(cOp{eMark::kCall, eToken::kIdentifier, 0, 1, FormulaKey(name), name});
            depth_ += 1;
            break;
          }
          llk::Ref<cValue> constant;
          if (name == "PI" || name == "E") {
            constant = NewNumber(true, 0, name == "PI" ? 3.141592653589793 : 2.718281828459045);
            if (!constant) {
              OutOfMemory();
              break;
            }
          }
          PushOperand(Build<cIdentExpression>(FormulaKey(name), name, constant.get()));
          expectOperand = false;
          break;
        }
        case eToken::kPlus:
        case eToken::kMinus:
        case eToken::kTilde:
        case eToken::kBang:
          if (!Shift()) break;
          ops_.push_back(cOp{eMark::kUnary, type, 12, 0, 0});
          depth_ += 1;
          break;
        case eToken::kLeftParen:
          if (!Shift()) break;
          ops_.push_back(cOp{eMark::kParen, type, 0, 0, 0});
          depth_ += 1;
          break;
        default:
          SyntaxError();
          break;
      }
      continue;
    }

    // An operand was read: an operator, a closing symbol or the end follows.
    int level = Level(type);
    if (level > 0) {
      // Left-associative: equal levels reduce first.
      if (!ReduceDown(level, false) || !Shift()) break;
      ops_.push_back(cOp{eMark::kBinary, type, uint8_t(level), 0, 0});
      depth_ += 1;
      expectOperand = true;
      continue;
    }
    switch (type) {
      case eToken::kQuestion:
        // Completed conditionals stay: the operator is right-associative.
        if (!ReduceDown(1, false) || !Shift()) break;
        ops_.push_back(cOp{eMark::kQuestion, type, 0, 0, 0});
        depth_ += 1;
        expectOperand = true;
        break;
      case eToken::kColon:
        // In a ? b ? c : d : e the second colon first completes the inner conditional, which
        // uncovers the outer question mark it belongs to.
        if (!ReduceDown(1, true)) break;
        if (ops_.empty() || ops_.back().mark != eMark::kQuestion) {
          SyntaxError();
          break;
        }
        if (!Shift()) break;
        ops_.back().mark = eMark::kColon;
        depth_ += 1;
        expectOperand = true;
        break;
      case eToken::kComma:
        if (!ReduceDown(1, true)) break;
        if (ops_.empty() || ops_.back().mark != eMark::kCall || ops_.back().args != 1) {
          SyntaxError();  // no call, or a third argument
          break;
        }
        if (!Shift()) break;
        ops_.back().args = 2;
        depth_ += 1;
        expectOperand = true;
        break;
      case eToken::kRightParen: {
        if (!ReduceDown(1, true)) break;
        if (ops_.empty() ||
            (ops_.back().mark != eMark::kParen && ops_.back().mark != eMark::kCall)) {
          SyntaxError();
          break;
        }
        if (!Shift()) break;
        cOp open = ops_.back();
        ops_.pop_back();
        if (open.mark == eMark::kParen) {
          depth_ -= 1;
          break;
        }
        Node second;
        if (open.args == 2) {
          second = std::move(operands_.back());
          operands_.pop_back();
        }
        Node first = std::move(operands_.back());
        operands_.pop_back();
        // With two arguments the name, the parenthesis, both operands and the comma were counted,
        // with one only the first three; the closing parenthesis never was.
        depth_ -= open.args == 2 ? 5 : 3;
        PushOperand(Build<cFunctExpression>(open.key, uint32_t(open.args), first.get(),
                                            second.get(), open.name));
        break;
      }
      case eToken::kCdataEnd:
      case eToken::kEnd:
        if (!ReduceDown(1, true)) break;
        // Entries left in ops_ are unclosed brackets or a question mark without a colon. The last
        // test accepts the closing CDATA mark exactly while a section is open, so it refuses both
        // a stray one and an end that comes before it.
        if (!ops_.empty() || operands_.size() != 1 ||
            (type == eToken::kCdataEnd) != (cdata && !cdataClosed)) {
          SyntaxError();
          break;
        }
        if (type == eToken::kEnd) return std::move(operands_.back());
        if (!Shift()) break;
        depth_ -= 1;
        // The finished tree stays on operands_; the next pass returns it if the end follows.
        cdataClosed = true;
        break;
      default:
        SyntaxError();
        break;
    }
  }
  return {};
}

}  // namespace gik
