// Text-to-number and number-to-text functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "llk/text/TextNumbers.h"

namespace {

// Checks the conversions between text and numbers with tables of inputs and expected answers. The
// parsers skip leading blanks, stop at the first byte that doesn't fit and report whether they
// read a number. The formatters report whether the whole text fitted into the buffer. The exact
// form is fed back through ParseDouble to prove that nothing is lost, and the shape tests judge a
// text without converting it.
struct UInt32Case {
  const char* text;
  bool ok;
  uint32_t value;
};

TEST(TextNumbersTest, ParseUInt32ReadsHexAfterTheMarkerAndDecimalOtherwise) {
  const UInt32Case cases[] = {
      {"0x1F", true, 31},      {"0x1f", true, 31},  {"0xffffffff", true, 0xffffffffu},
      {"42", true, 42},        {"  7 rest", true, 7}, {"0x", true, 0},  // two bytes: "%u" reads the 0
      {"0xZ", false, 0},       {"", false, 0},      {"abc", false, 0},
      {"0X10", true, 0},  // only the lower-case marker selects hexadecimal
  };
  for (const auto& c : cases) {
    // No row expects 12345, so finding it afterwards proves that a failed parse stored nothing.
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
  // A sign without digits is no number, and the output keeps its earlier value.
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
  EXPECT_FALSE(llk::ParseDouble("e", &d));
  EXPECT_DOUBLE_EQ(d, 9);
}

TEST(TextNumbersTest, FormatWritesAndReportsWhetherTheTextFitted) {
  char buffer[32];
  EXPECT_TRUE(llk::FormatInt64(buffer, sizeof buffer, INT64_MIN));
  EXPECT_STREQ(buffer, "-9223372036854775808");
  EXPECT_TRUE(llk::FormatDouble(buffer, sizeof buffer, 1.5));
  EXPECT_STREQ(buffer, "1.500000");
  char small[4];
  // Four bytes hold three digits and the terminator, so the text is cut to "123" and the result is
  // false.
  EXPECT_FALSE(llk::FormatInt64(small, sizeof small, 12345));
  EXPECT_STREQ(small, "123");
  // With a size of 0 not even a terminator fits, so the call can only fail.
  EXPECT_FALSE(llk::FormatDouble(buffer, 0, 1.0));
}

// The exact form reads back as the same double through the "%lf" reader.
TEST(TextNumbersTest, ExactDoublesReadBackUnchanged) {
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
    // No row holds -1, so a parse that stored nothing would be noticed.
    double back = -1;
    ASSERT_TRUE(llk::ParseDouble(buffer, &back)) << c.text;
    // Compares exactly. EXPECT_DOUBLE_EQ tolerates a few units in the last place and would hide a
    // lost digit.
    EXPECT_EQ(back, c.value) << c.text;
  }
  char small[4];
  // "0.125" needs six bytes with its terminator, two more than there are.
  EXPECT_FALSE(llk::FormatDoubleExact(small, sizeof small, 0.125));
}

// The two answers are independent: "1.5" passes both tests, and "0x" passes neither.
struct ShapeCase {
  const char* text;
  bool isFloat;
  bool isInteger;
};

// The integer test is loose for longer texts: "1.5" and "12abc" pass because they begin with
// digits that can be read. A true answer therefore doesn't rule out a fraction or trailing text.
TEST(TextNumbersTest, ShapeTests) {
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
    // The quotes in the message keep the row with the empty text recognizable.
    EXPECT_EQ(llk::LooksLikeFloat(c.text), c.isFloat) << '"' << c.text << '"';
    EXPECT_EQ(llk::LooksLikeInteger(c.text), c.isInteger) << '"' << c.text << '"';
  }
  EXPECT_FALSE(llk::LooksLikeFloat(nullptr));
  EXPECT_FALSE(llk::LooksLikeInteger(nullptr));
}

}  // namespace
