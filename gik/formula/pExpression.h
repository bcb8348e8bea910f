// The expression tree of a parsed formula.
//
// A tree is parsed once per process and shared by every node and runtime
// that uses the same formula text, possibly on several threads at once:
// evaluation only reads the tree and keeps everything it computes on the
// evaluating thread's stack and in the caller's variable table.
//
// Internally a subtree computes a cScalar (a number held inline, or a stored
// value passed through unchanged), so evaluating a formula allocates nothing;
// Evaluate turns the root's result into a cValue for callers that want one.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "gik/EngineStatus.h"
#include "gik/cValue.h"
#include "llk/core/pObject.h"

namespace gik {

class cVariables;

// Result of a subtree. `numeric` is false for a text or an empty value,
// which only passes through (operators and functions refuse it). `origin`
// is the stored value (literal, constant, variable) when the result is that
// value itself, null for a computed one.
struct cScalar {
  cValue::Kind kind = cValue::kSigned;
  bool numeric = false;
  union {
    bool b;
    int64_t i;
    uint64_t u;
    double d;
  };
  const cValue* origin = nullptr;

  cScalar() : u(0) {}
  void Load(const cValue* value);
  void SetBool(bool v) { kind = cValue::kBoolean; numeric = true; u = 0; b = v; origin = nullptr; }
  void SetInt64(int64_t v) { kind = cValue::kSigned; numeric = true; i = v; origin = nullptr; }
  void SetUInt64(uint64_t v) { kind = cValue::kUnsigned; numeric = true; u = v; origin = nullptr; }
  void SetDouble(double v) { kind = cValue::kDouble; numeric = true; d = v; origin = nullptr; }
  bool AsBool() const;
  int64_t AsInt64() const;
  uint64_t AsUInt64() const;
  double AsDouble() const;
};

class pExpression : public llk::pObject {
 public:
  uint32_t KindCode() const override { return 0; }
  const char* ClassName() const override { return "pExpression"; }

  // The formula's value: a stored value itself (borrowed) for a literal, a
  // constant or a variable, else a new autoreleased value; null when the
  // formula yields no value (or memory runs out).
  cValue* Evaluate(const cVariables* variables) const;
  // Stores the result in `out` (a text is copied); false for no value.
  bool EvaluateInto(const cVariables* variables, cValue* out) const;
  // The allocation-free core: false means no value.
  virtual bool Compute(const cVariables* variables, cScalar* out) const = 0;

 protected:
  // Leaves (a literal, a constant, a variable) are most of a tree; their
  // parents compute them in place instead of through a virtual call.
  enum eLeaf : uint8_t { kNotLeaf, kFixedLeaf, kVariableLeaf };
  static bool ComputeChild(const pExpression* child, const cVariables* variables,
                           cScalar* out);
  eLeaf leaf_ = kNotLeaf;
  uint32_t leafKey_ = 0;
  std::string_view leafName_;  // points into the variable's own name
  const cValue* leafValue_ = nullptr;
};

// A number literal; a literal without value (a decimal number beyond the
// signed 64-bit range) yields no value.
class cValueExpression final : public pExpression {
 public:
  static constexpr uint32_t kKind = 0x10000008;
  ~cValueExpression() override;
  using llk::pObject::Init;
  // Retains the literal; null makes a literal without value.
  Status Init(cValue* literal);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cValueExpression"; }
  bool Compute(const cVariables* variables, cScalar* out) const override;
  const cValue* Literal() const { return literal_; }

 private:
  cValue* literal_ = nullptr;
};

// A name: one of the built-in constants (PI, E) or a variable.
class cIdentExpression final : public pExpression {
 public:
  static constexpr uint32_t kKind = 0x10000007;
  ~cIdentExpression() override;
  using llk::pObject::Init;
  // constant: retained; null for a variable. `key` is FormulaKey(name).
  Status Init(uint32_t key, std::string_view name, cValue* constant);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cIdentExpression"; }
  bool Compute(const cVariables* variables, cScalar* out) const override;
  uint32_t Key() const { return key_; }

 private:
  uint32_t key_ = 0;
  std::string name_;
  cValue* constant_ = nullptr;
};

class cUnaOpExpression final : public pExpression {
 public:
  static constexpr uint32_t kKind = 0x10000003;
  // "-", "!" (logical) and "~" (bitwise on the 64-bit integer).
  enum Operator : uint32_t { kNegate, kNot, kComplement };
  ~cUnaOpExpression() override;
  using llk::pObject::Init;
  Status Init(Operator op, pExpression* operand);  // retains the operand
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cUnaOpExpression"; }
  bool Compute(const cVariables* variables, cScalar* out) const override;

 private:
  Operator op_ = kNegate;
  pExpression* operand_ = nullptr;
};

class cBinOpExpression final : public pExpression {
 public:
  static constexpr uint32_t kKind = 0x10000004;
  enum Operator : uint32_t {
    kAdd, kSubtract, kMultiply, kDivide, kRemainder, kPower,
    kBitAnd, kBitOr, kBitXor, kShiftLeft, kShiftRight,
    kLess, kGreater, kLessEqual, kGreaterEqual, kEqual, kNotEqual,
    kLogicalAnd, kLogicalOr,
  };
  ~cBinOpExpression() override;
  using llk::pObject::Init;
  Status Init(Operator op, pExpression* left, pExpression* right);  // retains both
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cBinOpExpression"; }
  bool Compute(const cVariables* variables, cScalar* out) const override;

 private:
  Operator op_ = kAdd;
  pExpression* left_ = nullptr;
  pExpression* right_ = nullptr;
};

class cCondiExpression final : public pExpression {
 public:
  static constexpr uint32_t kKind = 0x10000006;
  ~cCondiExpression() override;
  using llk::pObject::Init;
  Status Init(pExpression* condition, pExpression* thenBranch, pExpression* elseBranch);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cCondiExpression"; }
  bool Compute(const cVariables* variables, cScalar* out) const override;

 private:
  pExpression* condition_ = nullptr;
  pExpression* then_ = nullptr;
  pExpression* else_ = nullptr;
};

class cFunctExpression final : public pExpression {
 public:
  static constexpr uint32_t kKind = 0x10000005;
  ~cFunctExpression() override;
  using llk::pObject::Init;
  // One or two arguments (retained); 103 without any.
  // With a name, the function is chosen by its text; the key alone could
  // match a built-in function's checksum by accident.
  Status Init(uint32_t key, uint32_t count, pExpression* first, pExpression* second,
              std::string_view name = {});
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cFunctExpression"; }
  bool Compute(const cVariables* variables, cScalar* out) const override;

 private:
  enum Function : uint32_t {
    kUnknown, kSin, kCos, kTan, kAsin, kAcos, kAtan, kLn, kLg, kExp, kSqrt,
    kAbs, kNeg, kSgn, kFloor, kCeil, kTrunc, kRound,
  };
  uint32_t key_ = 0;
  Function function_ = kUnknown;
  uint32_t count_ = 0;
  pExpression* args_[2] = {nullptr, nullptr};
};

}  // namespace gik
