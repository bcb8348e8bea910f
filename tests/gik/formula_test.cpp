// The formula language: one table of expression -> expected kind and value
// (or no value, or a parse failure), evaluated against a fixed variable table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "gik/cValue.h"
#include "gik/formula/ParseFormula.h"
#include "gik/formula/cFormulaParser.h"
#include "gik/formula/cVariables.h"
#include "gik/formula/pExpression.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/text/cString.h"

namespace {

using gik::cValue;

// Parses formula texts and evaluates them against a small table of named variables, checking the
// result's kind as well as its value. A formula first becomes an expression tree, or null if it
// cannot be parsed. The tree then yields a value, or null if there is none, and the expectation
// kinds keep these two failures apart. Most tests share a fixture that refills the variable table
// for each test, so names added by one test do not reach another. The rest cover variable lookup,
// reuse of parsed trees, parser limits, error messages and one tree evaluated by several threads.
enum class eExpect { kSigned, kUnsigned, kDouble, kBool, kNoValue, kParseError, kString };

// One row of the table. Rows also pin down grouping: "2 ** 3 ** 2" expects 64, which is (2 ** 3)
// ** 2, whereas grouping from the right would give 512. Rows that name variables depend on the
// values that the fixture's SetUp stores.
struct cCase {
  const char* formula;
  eExpect expect;
  double value;  // compared exactly for integers and Booleans, to 1e-12 for doubles
  // Zero means "not given", so the expected number is then taken from value. INT64_MAX needs this
  // field because the nearest double is 2^63, one more than a signed 64-bit integer can hold.
  uint64_t bits = 0;  // exact integer results beyond double precision
};

constexpr double kPi = 3.141592653589793;

// Variables: A = 3 (signed), B = 4 (signed), U = 5 (unsigned), D = 2.5,
// T = true, F = false, S = "text", PI = 7 (must not win over the constant).
const cCase kCases[] = {
    // literals
    {"42", eExpect::kSigned, 42},
    {"0xFF", eExpect::kSigned, 255},
    {"0xffffffff", eExpect::kSigned, 4294967295.0},
    {"0x100000000", eExpect::kSigned, 4294967296.0},           // 64-bit hexadecimal
    {"0xFFFFFFFFFFFFFFFF", eExpect::kSigned, -1},
    {"0x10000000000000000", eExpect::kParseError, 0},          // beyond 64 bits
    {"0XFF", eExpect::kParseError, 0},                         // 0 then identifier XFF
    {"1e3", eExpect::kSigned, 1000},
    {"1e+3", eExpect::kDouble, 1000.0},
    {"1.0e3", eExpect::kDouble, 1000.0},
    {"2.5e-1", eExpect::kDouble, 0.25},
    {"5.", eExpect::kDouble, 5.0},
    {".5", eExpect::kParseError, 0},
    {"9223372036854775807", eExpect::kSigned, 0, uint64_t(INT64_MAX)},
    {"9223372036854775808", eExpect::kNoValue, 0},             // beyond signed 64 bits
    {"99999999999999999999999", eExpect::kNoValue, 0},
    {"1e30", eExpect::kNoValue, 0},
    {"<![CDATA[1 + 2]]>", eExpect::kSigned, 3},
    {"1 + 2]]>", eExpect::kParseError, 0},
    {"1;+[2]", eExpect::kSigned, 3},                           // ';' '[' ']' skipped
    {"1\r\n+ 2", eExpect::kSigned, 3},
    {"", eExpect::kParseError, 0},
    {"1 2", eExpect::kParseError, 0},
    {"(1", eExpect::kParseError, 0},
    {"1 +", eExpect::kParseError, 0},
    // arithmetic and kinds
    {"7 / 2", eExpect::kSigned, 3},
    {"-7 / 2", eExpect::kSigned, -3},
    {"7.0 / 2", eExpect::kDouble, 3.5},
    {"7 / 0", eExpect::kNoValue, 0},
    {"7.0 / 0.0", eExpect::kNoValue, 0},
    {"-7 % 2", eExpect::kSigned, -1},
    {"7.5 % 2", eExpect::kDouble, 1.5},
    {"7 % 0", eExpect::kNoValue, 0},
    {"(-9223372036854775807 - 1) / -1", eExpect::kNoValue, 0},
    {"(-9223372036854775807 - 1) % -1", eExpect::kNoValue, 0},
    {"9223372036854775807 + 1", eExpect::kSigned, 0, uint64_t(INT64_MIN)},  // wraps
    {"U + 1", eExpect::kSigned, 6},                            // signed wins over unsigned
    {"U + U", eExpect::kUnsigned, 10},
    {"U - (U + U)", eExpect::kUnsigned, 0, UINT64_MAX - 4},    // unsigned wraps
    {"A - U", eExpect::kSigned, -2},
    {"T + T", eExpect::kUnsigned, 2},
    {"T - T", eExpect::kSigned, 0},
    {"A * D", eExpect::kDouble, 7.5},
    {"1 + 2 * 3", eExpect::kSigned, 7},
    {"(1 + 2) * 3", eExpect::kSigned, 9},
    {"10 - 3 - 2", eExpect::kSigned, 5},
    // power
    {"2 ** 3 ** 2", eExpect::kSigned, 64},
    {"-2 ** 2", eExpect::kSigned, 4},
    {"2 ** 10", eExpect::kSigned, 1024},
    {"2 ** 0", eExpect::kSigned, 1},
    {"2 ** -1", eExpect::kSigned, 0},
    {"2.0 ** -1", eExpect::kDouble, 0.5},
    {"10 ** (-20 / 20.0)", eExpect::kDouble, 0.1},
    {"0 ** -1", eExpect::kNoValue, 0},
    {"U ** 2", eExpect::kSigned, 25},
    {"U ** U", eExpect::kUnsigned, 3125},
    {"2 * 3 ** 2", eExpect::kSigned, 18},
    // bitwise and shifts
    {"0xF0 | 0x0F", eExpect::kSigned, 255},
    {"0xFF & 0x0F", eExpect::kSigned, 15},
    {"0xFF &amp; 0x0F", eExpect::kSigned, 15},
    {"6 ^ 3", eExpect::kSigned, 5},
    {"U & 4", eExpect::kSigned, 4},
    {"U & U", eExpect::kUnsigned, 5},
    {"D & 3", eExpect::kSigned, 2},
    {"1 << 4", eExpect::kSigned, 16},
    {"1 &lt;&lt; 4", eExpect::kSigned, 16},
    {"-16 >> 2", eExpect::kSigned, -4},
    {"-16 &gt;&gt; 2", eExpect::kSigned, -4},
    {"1 << 65", eExpect::kSigned, 2},                          // count masked to 0-63
    {"1 << -1", eExpect::kNoValue, 0},
    {"1 << T", eExpect::kNoValue, 0},
    {"D << 1", eExpect::kSigned, 4},
    {"U >> 1", eExpect::kUnsigned, 2},
    {"~0", eExpect::kSigned, -1},
    {"~255", eExpect::kSigned, -256},
    {"~U", eExpect::kSigned, -6},
    {"~D", eExpect::kSigned, -3},                               // bitwise on 2
    {"~-2.5", eExpect::kSigned, 1},                             // ~(-2)
    {"~D & 0xFF", eExpect::kSigned, 253},
    {"~0xF0 & 0xFF", eExpect::kSigned, 15},
    {"~T", eExpect::kBool, 0},
    {"~(A < B)", eExpect::kBool, 0},
    {"!D", eExpect::kBool, 0},
    {"!T", eExpect::kBool, 0},
    {"!0.0", eExpect::kBool, 1},
    {"-T", eExpect::kBool, 0},
    {"- -3", eExpect::kSigned, 3},
    {"+-+3", eExpect::kSigned, -3},
    {"-U", eExpect::kSigned, -5},
    // comparisons and logic
    {"1.0 = 1.0000005", eExpect::kBool, 0},  // exact, no tolerance
    {"5e-7 <> 0", eExpect::kBool, 1},
    {"1.0 = 1.00001", eExpect::kBool, 0},
    {"A <> B", eExpect::kBool, 1},
    {"A &lt;&gt; B", eExpect::kBool, 1},
    {"A <= B", eExpect::kBool, 1},
    {"A &lt;= B", eExpect::kBool, 1},
    {"A &gt;= B", eExpect::kBool, 0},
    {"A &lt; B", eExpect::kParseError, 0},
    {"A < B = T", eExpect::kBool, 1},
    {"1 < 2 && 3 > 4", eExpect::kBool, 0},
    {"A &amp;&amp; B", eExpect::kBool, 1},
    {"F || 2", eExpect::kBool, 1},
    {"1 && Y", eExpect::kNoValue, 0},                           // no short-circuit
    {"1 | 2 ^ 3 & 4", eExpect::kSigned, 3},
    // conditional
    {"T ? 1 : 2", eExpect::kSigned, 1},
    {"F ? 1 : F ? 2 : 3", eExpect::kSigned, 3},
    {"X ? 1 : 2", eExpect::kNoValue, 0},
    {"1 ? 5 : Y", eExpect::kSigned, 5},
    {"0 ? Y : D", eExpect::kDouble, 2.5},
    {"A > 2 ? A + 1 : A - 1", eExpect::kSigned, 4},
    // constants and variables
    {"PI", eExpect::kDouble, kPi},
    {"E", eExpect::kDouble, 2.718281828459045},
    {"Y", eExpect::kNoValue, 0},
    {"S", eExpect::kString, 0},
    {"S + 1", eExpect::kNoValue, 0},
    {"-S", eExpect::kNoValue, 0},
    // functions
    {"SQRT(4)", eExpect::kDouble, 2.0},
    {"SQRT(0)", eExpect::kNoValue, 0},
    {"SQRT(-1)", eExpect::kNoValue, 0},
    {"sin(1)", eExpect::kNoValue, 0},
    {"FOO(1)", eExpect::kNoValue, 0},
    {"SIN(0)", eExpect::kDouble, 0.0},
    {"COS(T)", eExpect::kDouble, std::cos(1.0)},
    {"LN(T)", eExpect::kNoValue, 0},
    {"LN(0)", eExpect::kNoValue, 0},
    {"LG(1000)", eExpect::kDouble, 3.0},
    {"EXP(1000)", eExpect::kNoValue, 0},
    {"ABS(-3)", eExpect::kSigned, 3},
    {"ABS(U)", eExpect::kUnsigned, 5},
    {"ABS(-2.5)", eExpect::kDouble, 2.5},
    {"NEG(T)", eExpect::kBool, 0},
    {"NEG(U)", eExpect::kSigned, -5},
    {"SGN(0)", eExpect::kSigned, 1},
    {"SGN(-4)", eExpect::kSigned, -1},
    {"SGN(0.0)", eExpect::kDouble, 0.0},
    {"SGN(U)", eExpect::kUnsigned, 1},
    {"FLOOR(-2.5)", eExpect::kDouble, -3.0},
    {"CEIL(2.1)", eExpect::kDouble, 3.0},
    {"TRUNC(-2.7)", eExpect::kDouble, -2.0},
    {"FLOOR(7)", eExpect::kSigned, 7},
    {"ROUND(2.5)", eExpect::kDouble, 3.0},
    {"ROUND(-2.5)", eExpect::kDouble, -3.0},
    {"ROUND(2.4)", eExpect::kDouble, 2.0},
    {"ROUND(2.567, 1)", eExpect::kDouble, 2.6},
    {"ROUND(2.567, 2)", eExpect::kDouble, 2.57},
    {"ROUND(-2.567, 1)", eExpect::kDouble, -2.6},
    {"ROUND(7, 3)", eExpect::kSigned, 7},
    {"ROUND(2.5, Y)", eExpect::kNoValue, 0},
    {"ROUND()", eExpect::kParseError, 0},
    {"ROUND(1, 2, 3)", eExpect::kParseError, 0},
    {"ABS(ABS(-1) - 3)", eExpect::kSigned, 2},
};

class FormulaTest : public ::testing::Test {
 protected:
  // Runs before each test. A fatal failure here, including one inside Set, makes the framework
  // skip the test body, so no test runs against a half-filled table.
  void SetUp() override {
    variables_ = gik::cVariables::Create(8);
    ASSERT_TRUE(variables_);
    Set("A", cValue::FromInt64(3));
    Set("B", cValue::FromInt64(4));
    Set("U", cValue::FromUInt64(5));
    Set("D", cValue::FromDouble(2.5));
    Set("T", cValue::FromBool(true));
    Set("F", cValue::FromBool(false));
    Set("S", cValue::FromText("text"));
    Set("PI", cValue::FromInt64(7));
  }
  // SetVariable returns 0 on success. The assertion leaves only this helper, so a caller in a test
  // body carries on after a failure.
  void Set(const char* name, cValue* value) {
    ASSERT_EQ(variables_->SetVariable(name, value), 0u);
  }

  // Declared before variables_ and therefore destroyed after it, since members are destroyed in
  // reverse order. The pool is thus in place while SetUp creates the values and until the table
  // has let go of them.
  llk::ScopedPool pool_;
  llk::Ref<gik::cVariables> variables_;
};

// Takes each row through parsing, then evaluation, then comparison, and leaves the row at the
// first stage where null is the expected outcome.
TEST_F(FormulaTest, Table) {
  for (const cCase& c : kCases) {
    // Adds the formula to any failure message. All rows go through the same assertions, so the
    // message would not otherwise tell which row failed.
    SCOPED_TRACE(c.formula);
    gik::pExpression* tree = gik::ParseFormula(c.formula);
    if (c.expect == eExpect::kParseError) {
      EXPECT_EQ(tree, nullptr);
      continue;
    }
    // Fatal because the next statement dereferences the tree. It ends the whole table, so later
    // rows are not checked in that run, while a failed EXPECT lets the loop go on.
    ASSERT_NE(tree, nullptr);
    cValue* value = tree->Evaluate(variables_);
    if (c.expect == eExpect::kNoValue) {
      EXPECT_EQ(value, nullptr);
      continue;
    }
    ASSERT_NE(value, nullptr);
    // The kind matters even when the numbers agree: "T + T" must be unsigned 2, and a signed 2
    // fails. Rows expecting a parse error or no value have already left through continue, so
    // default has nothing to compare.
    switch (c.expect) {
      case eExpect::kSigned:
        EXPECT_EQ(value->GetKind(), cValue::kSigned);
        // For "9223372036854775807 + 1" bits holds 2^63, which converts to INT64_MIN, the wrapped
        // sum. For "0xFF" bits is 0, so 255 comes from value.
        EXPECT_EQ(value->AsInt64(), c.bits ? int64_t(c.bits) : int64_t(c.value));
        break;
      case eExpect::kUnsigned:
        EXPECT_EQ(value->GetKind(), cValue::kUnsigned);
        // "U - (U + U)" is 5 - 10, which wraps to 2^64 - 5. The row writes that as UINT64_MAX - 4
        // in bits, because a double cannot hold it exactly.
        EXPECT_EQ(value->AsUInt64(), c.bits ? c.bits : uint64_t(c.value));
        break;
      case eExpect::kDouble:
        EXPECT_EQ(value->GetKind(), cValue::kDouble);
        // The tolerance is absolute and absorbs rounding in results such as 10 ** (-20 / 20.0). A
        // NaN result fails, as no comparison with it holds.
        EXPECT_NEAR(value->AsDouble(), c.value, 1e-12);
        break;
      case eExpect::kBool:
        EXPECT_EQ(value->GetKind(), cValue::kBoolean);
        EXPECT_EQ(value->AsBool(), c.value != 0);
        break;
      case eExpect::kString:
        EXPECT_EQ(value->GetKind(), cValue::kString);
        break;
      default:
        break;
    }
  }
}

TEST_F(FormulaTest, CdataWrappedEqualsPlain) {
  cValue* plain = gik::ParseFormula("A * (B + 1)")->Evaluate(variables_);
  cValue* wrapped = gik::ParseFormula("<![CDATA[A * (B + 1)]]>")->Evaluate(variables_);
  // Both pointers must be set before Equals is called. The expected result on each side is 3 * (4
  // + 1) = 15.
  ASSERT_TRUE(plain && wrapped);
  EXPECT_TRUE(cValue::Equals(plain, wrapped));
}

TEST_F(FormulaTest, StoredValuesPassThroughUnchanged) {
  // A variable, and a branch choosing one, evaluate to the stored object.
  cValue* d = variables_->GetVariable("D");
  // Compares addresses, so a copy with the same value would fail.
  EXPECT_EQ(gik::ParseFormula("D")->Evaluate(variables_), d);
  EXPECT_EQ(gik::ParseFormula("T ? D : A")->Evaluate(variables_), d);
}

TEST_F(FormulaTest, NamesWithTheSameChecksumAreDifferentVariables) {
  // These two names have the same CRC-32.
  ASSERT_EQ(gik::FormulaKey("Node29685295"), gik::FormulaKey("Node32060020"));
  // Only the first name is stored at this point, so a lookup by checksum alone would wrongly find
  // 10 under the second name.
  Set("Node29685295", cValue::FromInt64(10));
  EXPECT_EQ(variables_->GetVariable("Node32060020"), nullptr);
  EXPECT_EQ(gik::ParseFormula("Node32060020 + 1")->Evaluate(variables_), nullptr);
  Set("Node32060020", cValue::FromInt64(3));
  // Both names now exist side by side, giving 10 - 3 = 7. If they shared one entry, the difference
  // would be 0.
  cValue* value = gik::ParseFormula("Node29685295 - Node32060020")->Evaluate(variables_);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->AsInt64(), 7);
}

TEST_F(FormulaTest, FormulaCacheSharesTreesAndDoesNotCacheFailures) {
  gik::pExpression* first = gik::ParseFormula("A + B + 17");
  gik::pExpression* second = gik::ParseFormula("A + B + 17");
  // Needed beside the next check, since two failed parses would both be null and compare equal.
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(gik::ParseFormula("A +* B"), nullptr);
  EXPECT_EQ(gik::ParseFormula("A +* B"), nullptr);
}

TEST_F(FormulaTest, NestingBeyondTheParserStackIsExhaustion) {
  // 20000 parentheses need more than the 10000 symbols the parser allows;
  // 2000 fit.
  std::string deep(20000, '(');
  deep += "1";
  deep += std::string(20000, ')');
  // Capture has to start before the parse that writes the message, and it lasts until
  // GetCapturedStderr.
  testing::internal::CaptureStderr();
  EXPECT_EQ(gik::cFormulaParser::Parse(deep), nullptr);
  std::string trace = testing::internal::GetCapturedStderr();
  // The parentheses balance, so null alone would not show why parsing failed. The message ties it
  // to the stack limit.
  EXPECT_NE(trace.find("memory exhausted"), std::string::npos);

  std::string fine(2000, '(');
  fine += "1";
  fine += std::string(2000, ')');
  // This test calls the parser directly and adopts the tree it returns, so the Ref releases it
  // when the test ends.
  llk::Ref<gik::pExpression> tree = llk::Ref<gik::pExpression>::Adopt(gik::cFormulaParser::Parse(fine));
  ASSERT_TRUE(tree);
  cValue* value = tree->Evaluate(variables_);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->AsInt64(), 1);
}

TEST_F(FormulaTest, SyntaxErrorsAreTraced) {
  testing::internal::CaptureStderr();
  // The text ends where an operand is due and also leaves the parenthesis open.
  EXPECT_EQ(gik::ParseFormula("(1 + "), nullptr);
  std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("Parsing error = syntax error"), std::string::npos);
  EXPECT_NE(trace.find("Parsing of '(1 + ' failed"), std::string::npos);
}

// One shared tree evaluated on several threads with their own tables.
TEST(FormulaThreads, SharedTreeEvaluatesConcurrently) {
  // Parsed once, before any thread starts, so the threads share nothing but the finished tree and
  // the failure counters.
  gik::pExpression* tree = gik::ParseFormula("(X * 3 + 1) % 1000 + ABS(X)");
  ASSERT_NE(tree, nullptr);
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, so the elements stay in place. Each thread
  // writes only its own element, which needs no lock.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // The loop index is captured by value because it changes while threads run. The counters are
    // captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([tree, t, &failures] {
      llk::ScopedPool pool;
      llk::Ref<gik::cVariables> variables = gik::cVariables::Create(1);
      llk::Ref<cValue> x = llk::Ref<cValue>::Adopt(new cValue());
      // The table must refer to this very object: SetInt64 in the loop changes what X reads
      // without another SetVariable.
      variables->SetVariable("X", x);
      for (int i = 0; i < 2000; ++i) {
        // Gives each thread its own range, for example 200000 to 201999 for thread 2, so a value
        // leaking from another thread gives a wrong sum.
        int64_t n = t * 100000 + i;
        x->SetInt64(n);
        cValue out;
        // The result goes into a local object, and a false return skips the comparison. For n =
        // 100001 the expected sum is 300004 % 1000 + 100001 = 100005.
        if (!tree->EvaluateInto(variables, &out) ||
            out.AsDouble() != double((n * 3 + 1) % 1000) + double(n)) {
          ++failures[t];
        }
      }
    });
  }
  // Joining first makes the counters final and visible to this thread before they are read.
  for (std::thread& thread : threads) thread.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
