// gik::cValue: parsing, conversions with saturation, equality, locking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "gik/cValue.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/text/cString.h"
#include "tests/support/CommaLocale.h"

namespace {

using gik::cValue;

// GoogleTest builds a new fixture for every test, so pool_ exists before a body calls its first
// factory and outlives the body. The tests release none of the factory values by hand.
class ValueTest : public ::testing::Test {
 protected:
  llk::ScopedPool pool_;
};

TEST_F(ValueTest, FreshValueIsEmptySigned) {
  cValue* v = cValue::Create();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetKind(), cValue::kSigned);
  EXPECT_FALSE(v->IsValid());
  EXPECT_FALSE(v->HasNumber());
  EXPECT_EQ(v->AsInt64(), 0);
  // An empty value reads as 0 through AsInt64() but does not equal a real 0, so equality depends
  // on more than the number read.
  EXPECT_FALSE(cValue::Equals(v, cValue::FromInt64(0)));
}

struct cParseCase {
  const char* text;
  cValue::Kind kind;
  double number;
};

const cParseCase kParseCases[] = {
    {"1.5", cValue::kDouble, 1.5},
    {"-2.5e3", cValue::kDouble, -2500.0},
    {"+0.125", cValue::kDouble, 0.125},
    {"42", cValue::kSigned, 42},
    {"-7", cValue::kSigned, -7},
    {"0x1F", cValue::kSigned, 31},
    {"12abc", cValue::kSigned, 12},   // read up to the other characters
    {"0x1G", cValue::kString, 0},     // "0x" needs hexadecimal digits only
    {"1.2.3", cValue::kSigned, 1},     // two points: no real; the integer stops at "."
    {"1,5", cValue::kSigned, 1},       // a comma is no decimal separator
    {"Mono8", cValue::kString, 0},
    {"+", cValue::kString, 0},
    {"", cValue::kString, 0},
};

// Run by two tests, so that one table holds under both the default and the comma locale. All the
// fractions in it are exact in binary, which allows comparing doubles with EXPECT_EQ.
void ExpectParsedByShape() {
  for (const auto& c : kParseCases) {
    SCOPED_TRACE(c.text);
    cValue* v = cValue::Parse(c.text, true);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetKind(), c.kind);
    if (c.kind != cValue::kString) {
      EXPECT_EQ(v->AsDouble(), c.number);
    }
  }
}

TEST_F(ValueTest, ParseChoosesKindByShape) {
  ExpectParsedByShape();
  // With false as second argument even numeric text stays text.
  cValue* text = cValue::Parse("42", false);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetKind(), cValue::kString);
  EXPECT_STREQ(text->TextOrNull(), "42");
}

TEST_F(ValueTest, ParseDoesNotFollowTheLocale) {
  // The locale has to change before the first Parse. A parser that followed it would stop "1.5" at
  // the point and take "1,5" as 1.5.
  KTR_USE_COMMA_LOCALE(locale);
  ExpectParsedByShape();
}

TEST_F(ValueTest, ConversionsSaturate) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr uint64_t kUMax = std::numeric_limits<uint64_t>::max();
  // One row holds a value and its four expected conversions. Fractions are cut toward zero (-3.9
  // gives -3) and negatives become 0 as unsigned. 9223372036854775808.0 is 2^63, one above kMax,
  // so the signed result is clamped while the unsigned one is exact. NaN counts as true yet gives
  // 0 as an integer, and the text "12" is not parsed at all.
  struct {
    cValue* value;
    bool b;
    int64_t i;
    uint64_t u;
    double d;
  } cases[] = {
      {cValue::FromBool(true), true, 1, 1, 1.0},
      {cValue::FromInt64(-5), true, -5, 0, -5.0},
      {cValue::FromUInt64(kUMax), true, kMax, kUMax, 18446744073709551615.0},
      {cValue::FromDouble(-3.9), true, -3, 0, -3.9},
      {cValue::FromDouble(1e300), true, kMax, kUMax, 1e300},
      {cValue::FromDouble(-1e300), true, kMin, 0, -1e300},
      {cValue::FromDouble(9223372036854775808.0), true, kMax, 9223372036854775808ull,
       9223372036854775808.0},
      {cValue::FromDouble(std::nan("")), true, 0, 0, std::nan("")},
      {cValue::FromDouble(0.0), false, 0, 0, 0.0},
      {cValue::FromText("12"), false, 0, 0, 0.0},
  };
  for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
    SCOPED_TRACE(n);
    const auto& c = cases[n];
    ASSERT_NE(c.value, nullptr);
    EXPECT_EQ(c.value->AsBool(), c.b);
    EXPECT_EQ(c.value->AsInt64(), c.i);
    EXPECT_EQ(c.value->AsUInt64(), c.u);
    // NaN is unequal to itself, so EXPECT_EQ would fail even on the right result.
    if (std::isnan(c.d)) {
      EXPECT_TRUE(std::isnan(c.value->AsDouble()));
    } else {
      EXPECT_EQ(c.value->AsDouble(), c.d);
    }
  }
}

TEST_F(ValueTest, Equals) {
  EXPECT_TRUE(cValue::Equals(cValue::FromDouble(1.0), cValue::FromInt64(1)));
  // Doubles just above 1 are about 2.2e-16 apart, so 1.0 + 1e-17 is 1.0 again, whereas 1.0 + 1e-15
  // is a different number and must be told apart.
  EXPECT_TRUE(cValue::Equals(cValue::FromDouble(1.0), cValue::FromDouble(1.0 + 1e-17)));
  EXPECT_FALSE(cValue::Equals(cValue::FromDouble(1.0), cValue::FromDouble(1.0 + 1e-15)));
  EXPECT_TRUE(cValue::Equals(cValue::FromInt64(-1), cValue::FromBool(false)) == false);
  // Integers compare as 64-bit patterns, so unsigned 2^64-1 is -1, not 2^63-1.
  EXPECT_TRUE(cValue::Equals(cValue::FromInt64(-1),
                             cValue::FromUInt64(std::numeric_limits<uint64_t>::max())));
  EXPECT_FALSE(cValue::Equals(cValue::FromInt64(std::numeric_limits<int64_t>::max()),
                              cValue::FromUInt64(std::numeric_limits<uint64_t>::max())));
  EXPECT_TRUE(cValue::Equals(cValue::FromBool(true), cValue::FromUInt64(1)));
  // Text is not parsed for a comparison: "1" differs from the integer 1.
  EXPECT_FALSE(cValue::Equals(cValue::FromText("1"), cValue::FromInt64(1)));
  EXPECT_TRUE(cValue::Equals(cValue::FromText("ab"), cValue::FromText("ab")));
  EXPECT_FALSE(cValue::Equals(cValue::FromText("ab"), cValue::FromText("abc")));
  EXPECT_FALSE(cValue::Equals(nullptr, cValue::FromInt64(0)));
}

TEST_F(ValueTest, SettersRespectTheLockAndDropText) {
  cValue* v = cValue::FromText("abc");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->SetInt64(3));
  EXPECT_EQ(v->GetKind(), cValue::kSigned);
  EXPECT_EQ(v->TextOrNull(), nullptr);
  // The lock comes after SetInt64(3), so the refused SetDouble and Assign must both leave that 3
  // in place.
  v->SetLocked(true);
  EXPECT_FALSE(v->SetDouble(2.0));
  EXPECT_FALSE(v->Assign(cValue::FromInt64(9)));
  EXPECT_EQ(v->AsInt64(), 3);
}

TEST_F(ValueTest, CopyAndAssignDuplicateTheText) {
  cValue* original = cValue::FromText("text");
  ASSERT_NE(original, nullptr);
  llk::Ref<cValue> copy = llk::Ref<cValue>::Adopt(original->Copy());
  ASSERT_TRUE(copy);
  EXPECT_TRUE(cValue::Equals(original, copy));
  // Equal content at different addresses: the copy has its own text, so changing or dropping one
  // leaves the other intact.
  EXPECT_NE(original->Text(), copy->Text());
  cValue number;
  EXPECT_TRUE(number.Assign(cValue::FromUInt64(7)));
  // Assign takes over the kind as well as the number, since a fresh value starts as kSigned.
  EXPECT_EQ(number.GetKind(), cValue::kUnsigned);
  EXPECT_EQ(number.AsUInt64(), 7u);
}

}  // namespace
