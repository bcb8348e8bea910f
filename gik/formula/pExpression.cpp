/*
 * Computes formula trees: a node's Compute fills a cScalar with a kind and its bits, or returns
 * false for "no value", which surfaces as null from Evaluate and false from EvaluateInto.
 * Operators read their operands through ComputeChild, which answers literals, constants and
 * variables from fields their Init cached and calls Compute for other nodes. The two operand kinds
 * then decide whether the work is done as double, signed or unsigned. Init must succeed before
 * Compute, because operators follow their child pointers unchecked. Nodes retain their children in
 * Init and release them in the destructor.
 */
#include "gik/formula/pExpression.h"

#include <cmath>
#include <limits>

#include "gik/formula/cVariables.h"

namespace gik {

namespace {

using Kind = cValue::Kind;

// The kind a binary operator computes in: double if either side is one,
// else signed if either is, else unsigned if either is; two Booleans
// compute as unsigned for "+" and as signed otherwise.
Kind CommonKind(const cScalar& a, const cScalar& b, bool plus) {
  // The order of the tests is the promotion rule. Unsigned 5 minus signed 7 computes as signed and
  // gives -2, at the price that an unsigned side above INT64_MAX is clamped by AsInt64.
  if (a.kind == cValue::kDouble || b.kind == cValue::kDouble) return cValue::kDouble;
  if (a.kind == cValue::kSigned || b.kind == cValue::kSigned) return cValue::kSigned;
  if (a.kind == cValue::kUnsigned || b.kind == cValue::kUnsigned) return cValue::kUnsigned;
  // true + true is unsigned 2, while false - true must be signed to give -1 instead of wrapping.
  return plus ? cValue::kUnsigned : cValue::kSigned;
}

// Converts both sides to the one kind before comparing, so signed -1 is less than unsigned 1. The
// comparison is a generic lambda because it is instantiated for double, int64_t and uint64_t.
template <class Compare>
bool Relate(Kind kind, const cScalar& a, const cScalar& b, Compare compare) {
  switch (kind) {
    case cValue::kDouble: return compare(a.AsDouble(), b.AsDouble());
    case cValue::kSigned: return compare(a.AsInt64(), b.AsInt64());
    default: return compare(a.AsUInt64(), b.AsUInt64());
  }
}

// An operand loaded from a literal: a double in the floating formula kinds.
// (Their variables are bound as doubles.)
inline void Operand(const cVariables* variables, cScalar* out) {
  // Booleans and values without a number stay as they are. Integers beyond 2 to the 53rd may lose
  // low bits here.
  if (variables && variables->FloatArithmetic() && out->numeric &&
      (out->kind == cValue::kSigned || out->kind == cValue::kUnsigned)) {
    out->SetDouble(out->AsDouble());
  }
}

// A row of the built-in function table; the id is cast back to Function in cFunctExpression::Init.
struct cFunctionName {
  const char* name;
  uint32_t id;
};

}  // namespace

// --- cScalar ---------------------------------------------------------------

void cScalar::Load(const cValue* value) {
  // Keeps a borrowed pointer to the source, so that Evaluate can hand back the very same object
  // and EvaluateInto can copy a value that has no number. No reference is taken here.
  origin = value;
  kind = value->GetKind();
  numeric = value->HasNumber();
  // The bits are copied untyped; kind tells which member may be read afterwards.
  u = numeric ? value->RawBits() : 0;
}

// Any nonzero number is true, and so is a NaN, since it compares unequal to 0.0.
bool cScalar::AsBool() const {
  switch (kind) {
    case cValue::kBoolean: return b;
    case cValue::kSigned: return i != 0;
    case cValue::kUnsigned: return u != 0;
    case cValue::kDouble: return d != 0.0;
    default: return false;
  }
}

int64_t cScalar::AsInt64() const {
  switch (kind) {
    case cValue::kBoolean: return b ? 1 : 0;
    case cValue::kSigned: return i;
    // Clamps instead of wrapping: unsigned 2 to the 63rd becomes INT64_MAX, not a negative number.
    case cValue::kUnsigned: return u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(u);
    case cValue::kDouble: return cValue::DoubleToInt64(d);
    default: return 0;
  }
}

uint64_t cScalar::AsUInt64() const {
  switch (kind) {
    case cValue::kBoolean: return b ? 1 : 0;
    // A negative number becomes 0, so callers for which the sign matters must test it before
    // converting.
    case cValue::kSigned: return i < 0 ? 0 : uint64_t(i);
    case cValue::kUnsigned: return u;
    case cValue::kDouble: return cValue::DoubleToUInt64(d);
    default: return 0;
  }
}

// Integers beyond 2 to the 53rd round to a nearby double, so two different large integers can
// become equal once one side of an operator is a double.
double cScalar::AsDouble() const {
  switch (kind) {
    case cValue::kBoolean: return b ? 1.0 : 0.0;
    case cValue::kSigned: return double(i);
    case cValue::kUnsigned: return double(u);
    case cValue::kDouble: return d;
    default: return 0.0;
  }
}

// --- pExpression -----------------------------------------------------------

[[gnu::always_inline]] inline bool pExpression::ComputeChild(const pExpression* child,
                                                             const cVariables* variables,
                                                             cScalar* out) {
  // Leaves are answered in place to save a call per operand, so a change to a leaf's own Compute
  // usually needs its counterpart here.
  switch (child->leaf_) {
    case kFixedLeaf:
      out->Load(child->leafValue_);
      Operand(variables, out);
      return true;
    case kVariableLeaf: {
      // Variables of the floating kinds are bound as doubles already.
      const cValue* value = variables ? variables->GetVariable(child->leafKey_, child->leafName_) : nullptr;
      // The name is unbound or its lazy read gave nothing; the operator that asked then has no
      // value either.
      if (!value) return false;
      out->Load(value);
      return true;
    }
    default:
      return child->Compute(variables, out);
  }
}

cValue* pExpression::Evaluate(const cVariables* variables) const {
  cScalar result;
  if (!Compute(variables, &result)) return nullptr;
  // A formula that merely selects a stored value, such as a lone name, returns that literal's or
  // variable's own object. Callers share it with its owner and must not change it.
  if (result.origin) return const_cast<cValue*>(result.origin);
  // Tested after origin, because a stored value without a number is still a valid result when
  // nothing was computed from it.
  if (!result.numeric) return nullptr;
  switch (result.kind) {
    case cValue::kBoolean: return cValue::FromBool(result.b);
    case cValue::kSigned: return cValue::FromInt64(result.i);
    case cValue::kUnsigned: return cValue::FromUInt64(result.u);
    default: return cValue::FromDouble(result.d);
  }
}

bool pExpression::EvaluateInto(const cVariables* variables, cValue* out) const {
  cScalar result;
  if (!Compute(variables, &result)) return false;
  // Numbers are written by kind below; only a value without a number has to be copied from its
  // source object.
  if (!result.numeric) return result.origin && out->Assign(result.origin);
  switch (result.kind) {
    case cValue::kBoolean: return out->SetBool(result.b);
    case cValue::kSigned: return out->SetInt64(result.i);
    case cValue::kUnsigned: return out->SetUInt64(result.u);
    default: return out->SetDouble(result.d);
  }
}

// --- cValueExpression ------------------------------------------------------

cValueExpression::~cValueExpression() { llk::ReleaseIf(literal_); }

// A null literal is accepted: the node then stays out of the leaf shortcut and its Compute reports
// no value.
Status cValueExpression::Init(cValue* literal) {
  literal_ = llk::Retained(literal);
  if (literal_) {
    leaf_ = kFixedLeaf;
    // Borrowed from literal_, whose reference keeps it alive as long as the node.
    leafValue_ = literal_;
  }
  return kOk;
}

bool cValueExpression::Compute(const cVariables* variables, cScalar* out) const {
  if (!literal_) return false;
  out->Load(literal_);
  Operand(variables, out);
  return true;
}

// --- cIdentExpression ------------------------------------------------------

cIdentExpression::~cIdentExpression() { llk::ReleaseIf(constant_); }

Status cIdentExpression::Init(uint32_t key, std::string_view name, cValue* constant) {
  key_ = key;
  try {
    // Copied so that the node does not depend on the formula text. This is the one step that can
    // fail, so it comes before the constant is retained.
    name_.assign(name);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  constant_ = llk::Retained(constant);
  // The choice is made once: a name with a constant never consults the variable table, even if a
  // variable of that name is bound.
  leaf_ = constant_ ? kFixedLeaf : kVariableLeaf;
  leafKey_ = key;
  // Views the characters of name_, so it must be set after the assignment, and name_ must not
  // change afterwards.
  leafName_ = name_;
  leafValue_ = constant_;
  return kOk;
}

bool cIdentExpression::Compute(const cVariables* variables, cScalar* out) const {
  const cValue* value = constant_;
  if (!value) {
    value = variables ? variables->GetVariable(key_, name_) : nullptr;
    if (!value) return false;
  }
  out->Load(value);
  Operand(variables, out);
  return true;
}

// --- cUnaOpExpression ------------------------------------------------------

cUnaOpExpression::~cUnaOpExpression() { llk::ReleaseIf(operand_); }

Status cUnaOpExpression::Init(Operator op, pExpression* operand) {
  // Refused here because Compute passes operand_ on without a null check.
  if (!operand) return kMissingOperand;
  op_ = op;
  operand_ = llk::Retained(operand);
  return kOk;
}

bool cUnaOpExpression::Compute(const cVariables* variables, cScalar* out) const {
  cScalar a;
  if (!ComputeChild(operand_, variables, &a) || !a.numeric) return false;
  if (op_ == kNegate) {
    switch (a.kind) {
      case cValue::kBoolean: out->SetBool(!a.b); break;
      case cValue::kDouble: out->SetDouble(-a.d); break;
      // The result is signed even for an unsigned operand: 5 becomes -5. Subtracting as unsigned
      // lets INT64_MIN wrap to itself instead of overflowing, which would be undefined.
      default: out->SetInt64(int64_t(0 - uint64_t(a.AsInt64()))); break;
    }
  } else if (op_ == kComplement) {
    // Bitwise on the operand as a 64-bit integer, a double too (the
    // floating kinds compute "~255" as -256 like the integer kinds); an
    // unsigned operand keeps all of its bits. A Boolean (a comparison's
    // result) is negated.
    switch (a.kind) {
      case cValue::kBoolean: out->SetBool(!a.b); break;
      // Reads the bits directly, because AsInt64 would clamp first: all 64 bits set must give 0,
      // but clamped to INT64_MAX they would give INT64_MIN.
      case cValue::kUnsigned: out->SetInt64(int64_t(~a.u)); break;
      default: out->SetInt64(~a.AsInt64()); break;
    }
  } else {
    switch (a.kind) {
      case cValue::kBoolean: out->SetBool(!a.b); break;
      case cValue::kDouble: out->SetBool(a.d == 0.0); break;
      default: out->SetInt64(~a.AsInt64()); break;
    }
  }
  return true;
}

// --- cBinOpExpression ------------------------------------------------------

cBinOpExpression::~cBinOpExpression() {
  llk::ReleaseIf(left_);
  llk::ReleaseIf(right_);
}

Status cBinOpExpression::Init(Operator op, pExpression* left, pExpression* right) {
  if (!left || !right) return kMissingOperand;
  op_ = op;
  left_ = llk::Retained(left);
  right_ = llk::Retained(right);
  return kOk;
}

bool cBinOpExpression::Compute(const cVariables* variables, cScalar* out) const {
  // Both operands are always evaluated (no short-circuit).
  cScalar a;
  cScalar b;
  bool haveA = ComputeChild(left_, variables, &a);
  bool haveB = ComputeChild(right_, variables, &b);
  // This holds for the logical operators too: "0 && X" has no value when X has none, although the
  // left side alone would settle it.
  if (!haveA || !haveB || !a.numeric || !b.numeric) return false;

  switch (op_) {
    case kAdd:
    case kSubtract:
    case kMultiply: {
      Kind kind = CommonKind(a, b, op_ == kAdd);
      if (kind == cValue::kDouble) {
        double x = a.AsDouble(), y = b.AsDouble();
        out->SetDouble(op_ == kAdd ? x + y : op_ == kSubtract ? x - y : x * y);
        return true;
      }
      // Integer kinds wrap around; compute unsigned to keep that defined.
      uint64_t x = kind == cValue::kSigned ? uint64_t(a.AsInt64()) : a.AsUInt64();
      uint64_t y = kind == cValue::kSigned ? uint64_t(b.AsInt64()) : b.AsUInt64();
      // Signed and unsigned arithmetic agree in the low 64 bits, so one computation serves both
      // kinds. Signed INT64_MAX + 1 becomes INT64_MIN, and unsigned 3 - 5 becomes 2 to the 64th
      // minus 2.
      uint64_t r = op_ == kAdd ? x + y : op_ == kSubtract ? x - y : x * y;
      if (kind == cValue::kSigned) {
        out->SetInt64(int64_t(r));
      } else {
        out->SetUInt64(r);
      }
      return true;
    }
    case kDivide: {
      Kind kind = CommonKind(a, b, false);
      if (kind == cValue::kDouble) {
        double y = b.AsDouble();
        // Division by zero has no value in the floating kinds either, rather than giving infinity.
        if (y == 0.0) return false;
        out->SetDouble(a.AsDouble() / y);
      } else if (kind == cValue::kSigned) {
        int64_t x = a.AsInt64(), y = b.AsInt64();
        // The quotient of INT64_MIN and -1 does not fit in 64 bits and is undefined in C++, so it
        // must be caught before dividing. Other quotients truncate toward zero: -7 / 2 is -3.
        if (y == 0 || (x == INT64_MIN && y == -1)) return false;
        out->SetInt64(x / y);
      } else {
        uint64_t y = b.AsUInt64();
        if (y == 0) return false;
        out->SetUInt64(a.AsUInt64() / y);
      }
      return true;
    }
    case kRemainder: {
      // Booleans count as unsigned here.
      if (a.kind == cValue::kDouble || b.kind == cValue::kDouble) {
        double y = b.AsDouble();
        if (y == 0.0) return false;
        // The result takes the sign of the dividend, as the integer "%" below does: -7 % 3 is -1
        // in both.
        out->SetDouble(std::fmod(a.AsDouble(), y));
      } else if (a.kind == cValue::kSigned || b.kind == cValue::kSigned) {
        int64_t x = a.AsInt64(), y = b.AsInt64();
        if (y == 0 || (x == INT64_MIN && y == -1)) return false;
        out->SetInt64(x % y);
      } else {
        uint64_t y = b.AsUInt64();
        if (y == 0) return false;
        out->SetUInt64(a.AsUInt64() % y);
      }
      return true;
    }
    case kPower: {
      // The kind only selects the type of the result; the power itself is computed in double, so
      // large integer powers are limited to double precision.
      Kind kind = CommonKind(a, b, false);
      // IEEE arithmetic: an overflow is infinity (TO / (2 ** 2000) is 0);
      // only a result that is no number at all has no value.
      // Zero to a negative power is a division by zero, which has no value.
      const double x = a.AsDouble(), y = b.AsDouble();
      if (x == 0.0 && y < 0.0) return false;
      double r = std::pow(x, y);
      // For example a negative base with a fractional exponent, such as -8 ** 0.5.
      if (std::isnan(r)) return false;
      if (kind == cValue::kDouble) {
        out->SetDouble(r);
      } else if (kind == cValue::kSigned) {
        out->SetInt64(cValue::DoubleToInt64(r));
      } else {
        out->SetUInt64(cValue::DoubleToUInt64(r));
      }
      return true;
    }
    case kBitAnd:
    case kBitOr:
    case kBitXor: {
      Kind kind = CommonKind(a, b, false);
      // Only an unsigned pair, or unsigned with Boolean, keeps the top bit intact. Doubles are
      // converted to signed integers, so 6.0 & 3.0 gives the integer 2.
      if (kind == cValue::kUnsigned) {
        uint64_t x = a.AsUInt64(), y = b.AsUInt64();
        out->SetUInt64(op_ == kBitAnd ? x & y : op_ == kBitOr ? x | y : x ^ y);
      } else {
        int64_t x = a.AsInt64(), y = b.AsInt64();
        out->SetInt64(op_ == kBitAnd ? x & y : op_ == kBitOr ? x | y : x ^ y);
      }
      return true;
    }
    case kShiftLeft:
    case kShiftRight: {
      if (b.kind == cValue::kBoolean) return false;
      // Must come before AsUInt64, which would turn a count of -1 into 0 and return the operand
      // unshifted.
      if (b.kind == cValue::kSigned && b.i < 0) return false;
      if (b.kind == cValue::kDouble && b.d < 0.0) return false;
      // Counts wrap at 64, so 65 shifts by 1. Shifting by the full width or more would be
      // undefined.
      unsigned count = unsigned(b.AsUInt64() & 63);
      // The left operand alone decides the kind. Unsigned shifts in zeros from the left, while the
      // others keep the sign: -8 >> 1 is -4.
      if (a.kind == cValue::kUnsigned) {
        out->SetUInt64(op_ == kShiftLeft ? a.u << count : a.u >> count);
      } else {
        int64_t x = a.AsInt64();
        out->SetInt64(op_ == kShiftLeft ? int64_t(uint64_t(x) << count) : x >> count);
      }
      return true;
    }
    case kLess:
      out->SetBool(Relate(CommonKind(a, b, false), a, b, [](auto x, auto y) { return x < y; }));
      return true;
    case kGreater:
      out->SetBool(Relate(CommonKind(a, b, false), a, b, [](auto x, auto y) { return x > y; }));
      return true;
    case kLessEqual:
      out->SetBool(Relate(CommonKind(a, b, false), a, b, [](auto x, auto y) { return x <= y; }));
      return true;
    case kGreaterEqual:
      out->SetBool(Relate(CommonKind(a, b, false), a, b, [](auto x, auto y) { return x >= y; }));
      return true;
    case kEqual:
    case kNotEqual: {
      Kind kind = CommonKind(a, b, false);
      bool equal;
      if (kind == cValue::kDouble) {
        // Exact comparison without a tolerance: 0.1 + 0.2 = 0.3 is false in double.
        equal = a.AsDouble() == b.AsDouble();
      } else if (kind == cValue::kSigned) {
        equal = a.AsInt64() == b.AsInt64();
      } else {
        equal = a.AsUInt64() == b.AsUInt64();
      }
      out->SetBool(op_ == kEqual ? equal : !equal);
      return true;
    }
    case kLogicalAnd:
      // Each side is judged in its own kind, with no common conversion: 2 && 1 is true, whereas 2
      // & 1 is 0.
      out->SetBool(a.AsBool() && b.AsBool());
      return true;
    case kLogicalOr:
      out->SetBool(a.AsBool() || b.AsBool());
      return true;
  }
  return false;
}

// --- cCondiExpression ------------------------------------------------------

cCondiExpression::~cCondiExpression() {
  llk::ReleaseIf(condition_);
  llk::ReleaseIf(then_);
  llk::ReleaseIf(else_);
}

Status cCondiExpression::Init(pExpression* condition, pExpression* thenBranch,
                              pExpression* elseBranch) {
  if (!condition || !thenBranch || !elseBranch) return kMissingOperand;
  condition_ = llk::Retained(condition);
  then_ = llk::Retained(thenBranch);
  else_ = llk::Retained(elseBranch);
  return kOk;
}

bool cCondiExpression::Compute(const cVariables* variables, cScalar* out) const {
  cScalar c;
  // A condition without a number leaves the whole expression without a value; it does not fall
  // back to the else branch. The chosen branch writes straight into out, so its origin survives
  // and a stored value without a number can be the result.
  if (!ComputeChild(condition_, variables, &c) || !c.numeric) return false;
  // Only the chosen branch is evaluated.
  return ComputeChild(c.AsBool() ? then_ : else_, variables, out);
}

// --- cFunctExpression ------------------------------------------------------

cFunctExpression::~cFunctExpression() {
  llk::ReleaseIf(args_[0]);
  llk::ReleaseIf(args_[1]);
}

Status cFunctExpression::Init(uint32_t key, uint32_t count, pExpression* first,
                              pExpression* second, std::string_view name) {
  if (count == 0 || !first) return kNoArguments;
  if (count > 2 || (count == 2 && !second)) return kMissingOperand;
  static const cFunctionName kNames[] = {
      {"SIN", kSin},     {"COS", kCos},     {"TAN", kTan},     {"ASIN", kAsin},
      {"ACOS", kAcos},   {"ATAN", kAtan},   {"LN", kLn},       {"LG", kLg},
      {"EXP", kExp},     {"SQRT", kSqrt},   {"ABS", kAbs},     {"NEG", kNeg},
      {"SGN", kSgn},     {"FLOOR", kFloor}, {"CEIL", kCeil},   {"TRUNC", kTrunc},
      {"ROUND", kRound},
  };
  key_ = key;
  // An unknown name is not an error here. The node is built and Compute gives no value, so a
  // formula still works while the call sits in a branch not taken.
  function_ = kUnknown;
  for (const cFunctionName& entry : kNames) {
    // With a name the text decides, so another name with the same checksum is not taken for a
    // built-in. Without one the key must do. The match is case-sensitive: "sin" is unknown.
    if (name.empty() ? FormulaKey(entry.name) == key : name == entry.name) {
      function_ = Function(entry.id);
      break;
    }
  }
  count_ = count;
  args_[0] = llk::Retained(first);
  args_[1] = count == 2 ? llk::Retained(second) : nullptr;
  return kOk;
}

namespace {

// Rounds half away from zero at `places` decimal places. The integer part is
// kept apart so that large values do not lose their fraction to the scaling.
double RoundAt(double x, int32_t places) {
  // The split below would compute infinity minus infinity and return NaN.
  if (!std::isfinite(x)) return x;
  if (places <= 0) {
    // With places -2 the scale is 100: 1250 becomes 12.5, rounds to 13 and returns as 1300. With
    // places 0 the scale is 1.
    double scale = std::pow(10.0, -double(places));
    return std::round(x / scale) * scale;
  }
  if (places > 17) return x;  // a double has no digits that far out
  double whole = std::trunc(x);
  double scale = std::pow(10.0, double(places));
  // For 12.375 at 2 places, whole is 12 and 0.375 * 100 is 37.5, which rounds to 38 and gives
  // 12.38. A negative x has a negative fraction, so the sum still holds.
  return whole + std::round((x - whole) * scale) / scale;
}

}  // namespace

bool cFunctExpression::Compute(const cVariables* variables, cScalar* out) const {
  cScalar a;
  cScalar b;
  bool haveA = ComputeChild(args_[0], variables, &a);
  // A second argument is evaluated even for functions that ignore it, and its lack of a value
  // fails the call.
  bool haveB = count_ < 2 || ComputeChild(args_[1], variables, &b);
  if (!haveA || !haveB || !a.numeric || (count_ == 2 && !b.numeric)) return false;

  bool isBool = a.kind == cValue::kBoolean;
  bool isInteger = a.kind == cValue::kSigned || a.kind == cValue::kUnsigned;
  // Turns infinity and NaN into no value, as for LN(0) or ASIN(2). The "**" operator differs: it
  // lets infinity through.
  auto finite = [out](double r) {
    if (!std::isfinite(r)) return false;
    out->SetDouble(r);
    return true;
  };

  switch (function_) {
    case kSin: return finite(std::sin(a.AsDouble()));
    case kCos: return finite(std::cos(a.AsDouble()));
    case kTan: return finite(std::tan(a.AsDouble()));
    case kAsin: return finite(std::asin(a.AsDouble()));
    case kAcos: return finite(std::acos(a.AsDouble()));
    case kAtan: return finite(std::atan(a.AsDouble()));
    // The logarithms and EXP refuse a Boolean, while the trigonometric functions above take it as
    // 0 or 1.
    case kLn: return !isBool && finite(std::log(a.AsDouble()));
    case kLg: return !isBool && finite(std::log10(a.AsDouble()));
    case kExp: return !isBool && finite(std::exp(a.AsDouble()));
    case kSqrt: {
      if (isBool) return false;
      double x = a.AsDouble();
      if (!(x > 0.0)) return false;
      return finite(std::sqrt(x));
    }
    case kAbs:
      if (isBool) return false;
      if (a.kind == cValue::kUnsigned) {
        *out = a;
      } else if (a.kind == cValue::kSigned) {
        // Negated as unsigned so that INT64_MIN, which has no positive counterpart, stays
        // INT64_MIN without overflow.
        out->SetInt64(a.i < 0 ? int64_t(0 - uint64_t(a.i)) : a.i);
      } else {
        out->SetDouble(std::fabs(a.d));
      }
      return true;
    case kNeg:
      if (isBool) {
        out->SetBool(!a.b);
      } else if (isInteger) {
        out->SetInt64(int64_t(0 - uint64_t(a.AsInt64())));
      } else {
        out->SetDouble(-a.d);
      }
      return true;
    case kSgn:
      if (isBool) return false;
      if (a.kind == cValue::kUnsigned) {
        out->SetUInt64(1);
      } else if (a.kind == cValue::kSigned) {
        out->SetInt64(a.i < 0 ? -1 : 1);
      } else {
        out->SetDouble(a.d < 0.0 ? -1.0 : a.d > 0.0 ? 1.0 : 0.0);
      }
      return true;
    case kFloor:
    case kCeil:
    case kTrunc:
      if (isBool) return false;
      // Already whole, so the scalar is copied with its origin and Evaluate can return the
      // operand's own object. A double stays a double: FLOOR(2.5) is 2.0.
      if (isInteger) {
        *out = a;
      } else {
        out->SetDouble(function_ == kFloor ? std::floor(a.d)
                       : function_ == kCeil ? std::ceil(a.d)
                                            : std::trunc(a.d));
      }
      return true;
    case kRound:
      if (isBool) return false;
      // Integers are returned unchanged whatever the second argument says.
      if (isInteger) {
        *out = a;
      } else {
        int32_t places = count_ == 2 ? int32_t(uint32_t(b.AsUInt64())) : 0;
        out->SetDouble(RoundAt(a.d, places));
      }
      return true;
    case kUnknown:
      break;
  }
  // Reached for names that Init did not find in its table.
  return false;
}

}  // namespace gik
