// ktr-genicam's value texts in process, under a locale with a decimal comma:
// a dump reads the same whatever locale the process runs in.
#include <gtest/gtest.h>

#include <string>

#include "ValueText.h"
#include "gik/cValue.h"
#include "llk/core/AutoreleasePool.h"
#include "tests/support/CommaLocale.h"

namespace {

using gik::cValue;

TEST(GenicamToolValueText, NumbersHaveADecimalPointInEveryLocale) {
  KTR_USE_COMMA_LOCALE(locale);
  llk::ScopedPool pool;
  const struct {
    cValue* value;
    const char* text;
  } kCases[] = {
      {cValue::FromDouble(0.1), "0.10000000000000001"},
      {cValue::FromDouble(-2.5), "-2.5"},
      {cValue::FromDouble(1e300), "1.0000000000000001e+300"},
      {cValue::FromDouble(1234567.0), "1234567"},
      {cValue::FromInt64(-1234567), "-1234567"},
      {cValue::FromUInt64(18446744073709551615u), "18446744073709551615"},
      {cValue::FromBool(true), "1"},
  };
  for (const auto& c : kCases) {
    ASSERT_NE(c.value, nullptr) << c.text;
    EXPECT_EQ(ktrtool::ValueText(c.value), c.text);
  }
}

}  // namespace
