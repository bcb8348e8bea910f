// Text-to-number and number-to-text functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "llk/text/TextNumbers.h"
#include "tests/support/CommaLocale.h"

namespace {

// value counts only where ok is true; for a refused text the test expects the output to stay as it
// was.
struct UInt32Case {
  const char* text;
  bool ok;
  uint32_t value;
};

TEST(TextNumbersTest, ParseUInt32ReadsHexAfterTheMarkerAndDecimalOtherwise) {
  // Once the marker has selected hexadecimal there is no way back to decimal: "0xZ" fails instead
  // of giving the 0 in front of the x. "0X10" is read as decimal and stops at the X after that 0.
  const UInt32Case cases[] = {
      {"0x1F", true, 31},      {"0x1f", true, 31},  {"0xffffffff", true, 0xffffffffu},
      {"42", true, 42},        {"  7 rest", true, 7}, {"0x", true, 0},  // two bytes: "%u" reads the 0
      {"0xZ", false, 0},       {"", false, 0},      {"abc", false, 0},
      {"0X10", true, 0},  // only the lower-case marker selects hexadecimal
  };
  for (const auto& c : cases) {
    // No case expects 12345, so finding it afterwards proves that a refused text left the output
    // alone.
    uint32_t value = 12345;
    EXPECT_EQ(llk::ParseUInt32(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 12345u) << c.text;
  }
  uint32_t value = 0;
  EXPECT_FALSE(llk::ParseUInt32(nullptr, &value));
}

TEST(TextNumbersTest, ParseSixtyFourBitValues) {
  uint64_t u = 0;
  EXPECT_TRUE(llk::ParseUInt64("0xFFFFFFFFFFFFFFFF", &u));
  EXPECT_EQ(u, UINT64_MAX);
  EXPECT_TRUE(llk::ParseUInt64("18446744073709551615", &u));
  EXPECT_EQ(u, UINT64_MAX);
  EXPECT_FALSE(llk::ParseUInt64("x", &u));

  // INT64_MIN is here because its magnitude is one more than INT64_MAX, so it cannot be read as a
  // positive int64_t and then negated.
  struct {
    const char* text;
    int64_t value;
  } const signedCases[] = {
      {"-5", -5},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"0x10", 16},
      {"0xFFFFFFFFFFFFFFFF", -1},  // hexadecimal is read as the raw bits
      {" +12abc", 12},
  };
  for (const auto& c : signedCases) {
    int64_t value = 0;
    EXPECT_TRUE(llk::ParseInt64(c.text, &value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  int64_t untouched = 3;
  // A sign without a digit is no number, and the output keeps its old value.
  EXPECT_FALSE(llk::ParseInt64("-", &untouched));
  EXPECT_EQ(untouched, 3);
}

TEST(TextNumbersTest, ParseDouble) {
  double d = 0;
  EXPECT_TRUE(llk::ParseDouble("1.5e3", &d));
  EXPECT_DOUBLE_EQ(d, 1500.0);
  EXPECT_TRUE(llk::ParseDouble(" -0.25xyz", &d));
  EXPECT_DOUBLE_EQ(d, -0.25);
  d = 9;
  // An exponent letter needs digits in front of it; alone it gives no number.
  EXPECT_FALSE(llk::ParseDouble("e", &d));
  EXPECT_DOUBLE_EQ(d, 9);
}

TEST(TextNumbersTest, FormatWritesAndReportsWhetherTheTextFitted) {
  char buffer[32];
  // INT64_MIN is the longest text an int64_t can give: 20 characters plus the terminating zero.
  EXPECT_TRUE(llk::FormatInt64(buffer, sizeof buffer, INT64_MIN));
  EXPECT_STREQ(buffer, "-9223372036854775808");
  EXPECT_TRUE(llk::FormatDouble(buffer, sizeof buffer, 1.5));
  // Always six decimals, as "%f" writes them, and not the shortest form.
  EXPECT_STREQ(buffer, "1.500000");
  char small[4];
  // Four bytes hold three characters and the terminating zero. The text is cut to "123" and stays
  // terminated, and false reports the loss.
  EXPECT_FALSE(llk::FormatInt64(small, sizeof small, 12345));
  EXPECT_STREQ(small, "123");
  // With a size of 0 there is no room even for the terminating zero.
  EXPECT_FALSE(llk::FormatDouble(buffer, 0, 1.0));
}

// The exact form reads back as the same double through the "%lf" reader.
TEST(TextNumbersTest, ExactDoublesReadBackUnchanged) {
  // Each text has only as many digits as it takes to get the same double back: 0.1 stays "0.1",
  // while a third needs sixteen. The last two rows are the largest float and the smallest positive
  // double.
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.1, "0.1"}, {1e-9, "1e-09"}, {123456.789012345, "123456.789012345"}, {-2.5, "-2.5"},
               {0.0, "0"}, {1.0 / 3.0, "0.3333333333333333"}, {3.4028234663852886e38, "3.4028234663852886e+38"},
               {5e-324, "5e-324"}};
  for (const auto& c : cases) {
    char buffer[40];
    ASSERT_TRUE(llk::FormatDoubleExact(buffer, sizeof buffer, c.value)) << c.text;
    EXPECT_STREQ(buffer, c.text);
    double back = -1;
    ASSERT_TRUE(llk::ParseDouble(buffer, &back)) << c.text;
    // Compared with EXPECT_EQ because EXPECT_DOUBLE_EQ would let neighbouring doubles pass.
    EXPECT_EQ(back, c.value) << c.text;
  }
  char small[4];
  // "0.125" needs six bytes with its terminating zero.
  EXPECT_FALSE(llk::FormatDoubleExact(small, sizeof small, 0.125));
}

// The readers take exactly what the C library's readers take in the "C"
// locale (the process starts in it), compared case by case.
TEST(TextNumbersTest, ReadersTakeWhatTheCLibraryTakesInTheCLocale) {
  const char* const doubles[] = {
      "0.1",       " -0.25xyz", "+1.5",     "1e",      "1.5e+",      "5.",       ".5",
      "1e5",       "-0",        "+-1",      "- 1",     "",           "   ",      ".",
      "e5",        "1,5",       "0x1.8p1",  "0X10",    "0x",         "0xg",      "-0x",
      "0x-1",      "inf",       "-INFINITY", "nan",    "NaN(1)",     "infx",     "1e400",
      "-1e400",    "1e-400",    "-1e-400",  "4e-324",  "2e-324",     "0.0000000000001e-320",
      "1234567890123456789012345678901234567890e290", "0x1p99999", "0x1p-99999",
      "\t\n 7",     "1.7976931348623157e308", "5e-324x"};
  for (const char* text : doubles) {
    SCOPED_TRACE(text);
    char* cEnd = nullptr;
    // strtod supplies both the expected value and the expected end. An end equal to the start
    // means that it found no number, for which ReadDouble must return null and leave value alone.
    const double expected = std::strtod(text, &cEnd);
    const char* last = text + std::strlen(text);
    double value = 12345;
    const char* end = llk::ReadDouble(text, last, &value);
    if (cEnd == text) {
      EXPECT_EQ(end, nullptr);
      EXPECT_EQ(value, 12345);
      continue;
    }
    ASSERT_NE(end, nullptr);
    // The number of characters taken matters as much as the value: "1e" ends after the 1 because
    // the exponent has no digits, and "0xg" ends after the 0.
    EXPECT_EQ(end - text, cEnd - text);
    // NaN compares unequal even to itself, so it needs its own check.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(value));
    } else {
      EXPECT_EQ(value, expected);
      // -0.0 equals 0.0, so only the sign bit shows that "-0" and "-1e-400" kept their minus.
      EXPECT_EQ(std::signbit(value), std::signbit(expected));
    }
  }

  const char* const integers[] = {"42",  "  +12abc", "-0", "-5", "9223372036854775807",
                                  "9223372036854775808", "-9223372036854775808",
                                  "-9223372036854775809", "18446744073709551615",
                                  "18446744073709551616", "-18446744073709551615",
                                  "-18446744073709551616", "-1", "0x10", "+", "- 5", "x",
                                  "99999999999999999999999999"};
  for (const char* text : integers) {
    SCOPED_TRACE(text);
    const char* last = text + std::strlen(text);
    char* cEnd = nullptr;
    // strtoll stops at the nearest limit when the value does not fit: "9223372036854775808" gives
    // INT64_MAX. In base 10, "0x10" is a 0 that ends before the x.
    const long long expectedSigned = std::strtoll(text, &cEnd, 10);
    int64_t s = 7;
    const char* end = llk::ReadInt64(text, last, &s);
    if (cEnd == text) {
      EXPECT_EQ(end, nullptr);
      EXPECT_EQ(s, 7);
    } else {
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(end - text, cEnd - text);
      EXPECT_EQ(s, expectedSigned);
    }
    // strtoull accepts a minus and negates modulo 2 to the 64th, so "-18446744073709551615" gives
    // 1. A magnitude that does not fit, such as "-18446744073709551616", gives the maximum
    // instead.
    const unsigned long long expectedUnsigned = std::strtoull(text, &cEnd, 10);
    uint64_t u = 7;
    end = llk::ReadUInt64(text, last, &u);
    if (cEnd == text) {
      EXPECT_EQ(end, nullptr);
    } else {
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(end - text, cEnd - text);
      EXPECT_EQ(u, expectedUnsigned);
    }
  }

  uint64_t hex = 0;
  const char digits[] = "1fFz";
  // Both letter cases count as digits and reading stops at the z, so the returned pointer is three
  // characters in and the value is 511.
  EXPECT_EQ(llk::ReadHex64(digits, digits + 4, &hex), digits + 3);
  EXPECT_EQ(hex, 0x1ffu);
  const char wide[] = "10000000000000000";
  // Seventeen digits make 2 to the 64th, one more than fits. All of them are still taken, and the
  // value stops at UINT64_MAX.
  EXPECT_NE(llk::ReadHex64(wide, wide + 17, &hex), nullptr);
  EXPECT_EQ(hex, UINT64_MAX);
  EXPECT_EQ(llk::ReadHex64(digits + 3, digits + 4, &hex), nullptr);
  // The range ends where the caller says, terminated or not.
  const char longer[] = "12.5";
  double d = 0;
  // Only "12" lies inside the range, so the point and the 5 behind it must not be looked at.
  EXPECT_EQ(llk::ReadDouble(longer, longer + 2, &d), longer + 2);
  EXPECT_EQ(d, 12.0);
  EXPECT_EQ(llk::ReadDouble(longer, longer, &d), nullptr);
}

// A process whose locale has a decimal comma (as GUI toolkits set at
// start-up) reads and writes numbers with a point all the same.
TEST(TextNumbersTest, NumbersDoNotFollowTheLocale) {
  KTR_USE_COMMA_LOCALE(locale);
  double d = 0;
  EXPECT_TRUE(llk::ParseDouble("0.1", &d));
  EXPECT_EQ(d, 0.1);
  EXPECT_TRUE(llk::ParseDouble("1,5", &d));  // the comma ends the number
  EXPECT_EQ(d, 1.0);
  // Seven characters that use sign, point and exponent together: -2.75 times ten is -27.5.
  const char text[] = "-2.75e1";
  EXPECT_EQ(llk::ReadDouble(text, text + 7, &d), text + 7);
  EXPECT_EQ(d, -27.5);

  char buffer[40];
  EXPECT_TRUE(llk::FormatDouble(buffer, sizeof buffer, 1.5));
  EXPECT_STREQ(buffer, "1.500000");
  EXPECT_TRUE(llk::FormatDoubleExact(buffer, sizeof buffer, 1234.5));
  // Neither a decimal comma nor a grouping mark may appear, or the read just below would stop
  // early and not return 1234.5.
  EXPECT_STREQ(buffer, "1234.5");
  EXPECT_TRUE(llk::ParseDouble(buffer, &d));
  EXPECT_EQ(d, 1234.5);
  EXPECT_TRUE(llk::FormatInt64(buffer, sizeof buffer, -1234567));
  EXPECT_STREQ(buffer, "-1234567");
  uint32_t u = 0;
  EXPECT_TRUE(llk::ParseUInt32(" 1234567", &u));
  EXPECT_EQ(u, 1234567u);
  int64_t i = 0;
  EXPECT_TRUE(llk::ParseInt64("-1234567", &i));
  EXPECT_EQ(i, -1234567);
}

TEST(TextNumbersTest, ValuesBeyondTheTargetGiveItsNearestEnd) {
  uint32_t u = 0;
  // 4294967296 is one more than a uint32_t holds. Overflow still counts as success, so a caller
  // cannot tell it from a genuine UINT32_MAX.
  EXPECT_TRUE(llk::ParseUInt32("4294967296", &u));
  EXPECT_EQ(u, UINT32_MAX);
  EXPECT_TRUE(llk::ParseUInt32("0x100000000", &u));
  EXPECT_EQ(u, UINT32_MAX);
  EXPECT_TRUE(llk::ParseUInt32("-1", &u));  // as "%u" reads it
  EXPECT_EQ(u, UINT32_MAX);
  int64_t i = 0;
  EXPECT_TRUE(llk::ParseInt64("-99999999999999999999", &i));
  EXPECT_EQ(i, INT64_MIN);
  double d = 0;
  EXPECT_TRUE(llk::ParseDouble("1e999", &d));
  EXPECT_EQ(d, HUGE_VAL);
  // Too small for a double, so it becomes zero but keeps its minus; the comparison with 0.0 cannot
  // see that, hence the signbit check.
  EXPECT_TRUE(llk::ParseDouble("-1e-999", &d));
  EXPECT_EQ(d, 0.0);
  EXPECT_TRUE(std::signbit(d));
}

// The two answers are independent: "1.5" passes both tests and "0x" passes neither.
struct ShapeCase {
  const char* text;
  bool isFloat;
  bool isInteger;
};

TEST(TextNumbersTest, ShapeTests) {
  // These are quick looks at the shape, not checks that a text will parse. "1..5" and even the
  // empty text pass as integers, and a lone point passes as a float. A text with the hexadecimal
  // marker is looked at more closely: the G in "0x1G" makes it fail.
  const ShapeCase cases[] = {
      {"1.5", true, true},  // longer texts are left to the scanning function
      {"1e5", false, true},     // no point
      {"-1.5e-3", false, true},  // two sign characters
      {"-1.5e3", true, true},
      {"1.5e3e", false, true},  // two exponent letters
      {"1..5", false, true},
      {"1.5x", false, true},
      {"", false, true},
      {"0x1G", false, false},
      {"0x1aF", false, true},
      {"0x", false, false},   // two bytes: 'x' is no digit
      {"1a", false, false},
      {"+12", false, true},
      {"12abc", false, true},
      {"-1", false, true},
      {"+-", false, false},  // two bytes with two signs
      {"7", false, true},
      {".", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(llk::LooksLikeFloat(c.text), c.isFloat) << '"' << c.text << '"';
    EXPECT_EQ(llk::LooksLikeInteger(c.text), c.isInteger) << '"' << c.text << '"';
  }
  EXPECT_FALSE(llk::LooksLikeFloat(nullptr));
  EXPECT_FALSE(llk::LooksLikeInteger(nullptr));
}

}  // namespace
