// Integers as the tool shows and reads them by their representation.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "NumberText.h"

namespace ktr_tool_test {
namespace {

using namespace ktrtool;

// Each row gives the text expected for a value under one representation. The address forms are
// fixed-width groups cut from the number: 3232238091 is 0xC0A80A0B, whose bytes C0, A8, 0A and 0B
// read 192.168.10.11.
TEST(ToolRepresentation, IntegersShowByTheirRepresentation) {
  const struct {
    int64_t value;
    const char* representation;
    const char* text;
  } cases[] = {
      {3232238091, "IPV4Address", "192.168.10.11"},
      {0, "IPV4Address", "0.0.0.0"},
      {0xFFFFFFFF, "IPV4Address", "255.255.255.255"},
      {0x1C0A80A0B, "IPV4Address", "192.168.10.11"},  // the low 32 bits only
      {0x0030530A0002, "MACAddress", "00:30:53:0a:00:02"},
      {0xFFFFFFFFFFFF, "MACAddress", "ff:ff:ff:ff:ff:ff"},
      {255, "HexNumber", "0xff"},
      {0, "HexNumber", "0x0"},
      {-1, "HexNumber", "0xffffffffffffffff"},
      {-5, "Linear", "-5"},
      {42, "", "42"},
      {42, "PureNumber", "42"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IntegerText(c.value, c.representation), c.text) << c.representation << " " << c.value;
    EXPECT_EQ(IsTextRepresentation(c.representation), std::string(c.text) != std::to_string(c.value) ||
                                                          std::string(c.representation) == "HexNumber")
        << c.representation;
  }
}

TEST(ToolRepresentation, WritesTakeEveryForm) {
  const struct {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"192.168.10.11", true, 3232238091},
      {" 10.0.0.1 ", true, 0x0A000001},
      {"255.255.255.255", true, 0xFFFFFFFF},
      {"00:30:53:0A:00:02", true, 0x0030530A0002},
      {"00-30-53-0a-00-02", true, 0x0030530A0002},
      {"0x1f", true, 31},
      {"-0x10", true, -16},
      {"640", true, 640},
      {"1.2.3.256", false, 0},
      {"1.2.3", false, 0},
      {"1.2.3.4.5", false, 0},
      {"1..3.4", false, 0},
      {"1.2.3.-4", false, 0},
      {"00:30:53:0a:00", false, 0},
      {"00:30:53:0a:00:02:03", false, 0},
      {"000:30:53:0a:00:02", false, 0},
      {"00:30:53:0g:00:02", false, 0},
      {"00:30-53:0a:00:02", false, 0},
      {"2.5", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    int64_t value = 0;
    // Starts out true, so the check at the end of the loop proves that the call clears the flag,
    // for malformed text as well as for a successful parse.
    bool outOfRange = true;
    EXPECT_EQ(ParseIntegerText(c.text, &value, &outOfRange), c.ok) << c.text;
    // The value is compared only on success; the table makes no claim about what a failed parse
    // leaves in it.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
    EXPECT_FALSE(outOfRange) << c.text;
  }
  int64_t value = 0;
  bool outOfRange = false;
  // Well-formed hex too large for int64_t must fail with the flag set, which tells it apart from
  // the malformed texts above.
  EXPECT_FALSE(ParseIntegerText("0x1ffffffffffffffff", &value, &outOfRange));
  EXPECT_TRUE(outOfRange);
}

}  // namespace
}  // namespace ktr_tool_test
