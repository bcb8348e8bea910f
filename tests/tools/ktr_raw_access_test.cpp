// ktr mem and ktr reg against the simulated cameras: what is written reads
// back, in text and JSON, and a refused address is one line with the
// library's status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltraC.h"
#include "StatusText.h"
#include "cToolError.h"
#include "cToolRun.h"

namespace ktr_tool_test {
namespace {

using ::testing::HasSubstr;

// What the tool says of a failed call with this status, after "<what>: ".
std::string StatusWords(KtrStatus status) {
  try {
    // With an empty "what" the message starts with ": ", and substr(2) removes these two
    // characters. A status that does not throw falls through to the empty string.
    ktrtool::Check(status, "");
  } catch (const ktrtool::cToolError& e) {
    return std::string(e.what()).substr(2);
  }
  return "";
}

// The built-in GigE camera: Width (640) at 0x20000, Height (480) at 0x20004,
// both big-endian; DeviceUserID, 16 bytes, at 0xe8.
TEST(KtrRawAccess, MemoryWrittenReadsBackAsAHexDump) {
  cTempFolder folder;
  // One run carries three operations, done in the order given, so the first read sees the write
  // before it. Addresses are hexadecimal with or without 0x, and the bytes may be separated by
  // colons.
  const cToolResult r =
      RunTool({"mem", "SimCam-GEV-1", "write", "0xE8", "68:65:6c:6c:6f:00", "read", "e8", "6", "read", "20000", "0x8"},
              folder.Path());
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  EXPECT_THAT(r.out, HasSubstr("SimCam-GEV-1: 6 bytes written at 0x000000e8\n"));
  // A row has 16 columns of three characters. Six bytes leave ten columns empty, 10 * 3 spaces,
  // and the extra one is the gap after the eighth column. The NUL shows as a dot.
  EXPECT_THAT(r.out, HasSubstr("000000e8  68 65 6c 6c 6f 00" + std::string(10 * 3 + 1, ' ') + "  |hello.|\n"));
  // 640 is 0x280 and 480 is 0x1e0, each in four bytes with the highest first. None of these bytes
  // is printable, so the right side is all dots.
  EXPECT_THAT(r.out, HasSubstr("00020000  00 00 02 80 00 00 01 e0" + std::string(1 + 8 * 3, ' ') + "  |........|\n"));
  EXPECT_EQ(r.err, "");

  // "hi" over the default name "cam1".
  const cToolResult json =
      RunTool({"--json", "mem", "SimCam-GEV-1", "write", "e8", "6869", "read", "e8", "3"}, folder.Path());
  ASSERT_EQ(json.exitStatus, 0) << Describe(json);
  EXPECT_TRUE(IsJson(json.out, folder.Path())) << json.out;
  EXPECT_THAT(json.out, HasSubstr("\"written\": 2"));
  EXPECT_THAT(json.out, HasSubstr("\"addressHex\": \"0x000000e8\""));
  // Only two bytes were written, so the third is still the "m" (6d) of "cam1". It also shows that
  // the "hello" of the run above is gone: each run starts with the default name.
  EXPECT_THAT(json.out, HasSubstr("\"data\": \"68696d\""));
}

TEST(KtrRawAccess, RegistersWrittenReadBackInTheOrderGiven) {
  cTempFolder folder;
  const cToolResult r = RunTool({"reg", "SimCam-GEV-1", "20000", "0x20000=140", "20000", "20004"}, folder.Path());
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  // The first and third lines read the same register before and after the write, so reordered or
  // merged accesses would fail. Values are hexadecimal too: 140 is 0x140, which is 320.
  EXPECT_EQ(r.out,
            "0x00020000 = 0x00000280\n"
            "0x00020000 = 0x00000140 (written)\n"
            "0x00020000 = 0x00000140\n"
            "0x00020004 = 0x000001e0\n");

  const cToolResult json = RunTool({"reg", "SimCam-GEV-1", "20000=200", "20000", "--json"}, folder.Path());
  ASSERT_EQ(json.exitStatus, 0) << Describe(json);
  EXPECT_TRUE(IsJson(json.out, folder.Path())) << json.out;
  // The value given as 200 is hexadecimal, hence 512 in decimal. The option also works at the end
  // of the line.
  EXPECT_THAT(json.out, HasSubstr("\"value\": 512"));
  EXPECT_THAT(json.out, HasSubstr("\"valueHex\": \"0x00000200\""));
  EXPECT_THAT(json.out, HasSubstr("\"written\": true"));
  EXPECT_THAT(json.out, HasSubstr("\"written\": false"));
}

TEST(KtrRawAccess, AnAddressTheCameraRefusesIsOneLineWithTheStatus) {
  cTempFolder folder;
  // The words come from the tool's own error path, so the cases below do not fix their wording.
  const std::string failed = StatusWords(KtrStatusFailed);
  // An empty text would let the cases pass without any status in the message.
  ASSERT_FALSE(failed.empty());
  struct {
    std::vector<std::string> args;
    std::string cause;
  } const cases[] = {
      {{"mem", "SimCam-GEV-1", "read", "ffffff00", "4"}, "SimCam-GEV-1: reading 4 bytes at 0xffffff00: " + failed},
      {{"mem", "SimCam-GEV-1", "write", "ffffff00", "00"}, "SimCam-GEV-1: writing 1 byte at 0xffffff00: " + failed},
      {{"reg", "SimCam-GEV-1", "ffffff00"}, "SimCam-GEV-1: reading register 0xffffff00: " + failed},
      {{"--json", "reg", "SimCam-GEV-1", "ffffff00=1"}, "SimCam-GEV-1: writing register 0xffffff00: " + failed},
  };
  for (const auto& c : cases) {
    const cToolResult r = RunTool(c.args, folder.Path());
    EXPECT_EQ(r.exitStatus, 1) << c.args[0] << "\n" << Describe(r);
    const auto lines = r.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << c.args[0] << "\n" << Describe(r);
    EXPECT_THAT(lines[0], HasSubstr(c.cause));
    // Nothing may reach stdout on a refusal, not even the beginning of a JSON object.
    EXPECT_EQ(r.out, "") << c.args[0];
  }
}

// These inputs are wrong before any camera is asked, so they end with status 2, unlike the status
// 1 of a refused address. The limits are tried from just outside: 100000000 is 2^32, one more than
// 32 bits hold, "abc" has half a byte too many, and "0x" has no digits at all.
TEST(KtrRawAccess, MalformedAddressesValuesAndBytesAreUsageErrors) {
  cTempFolder folder;
  struct {
    std::vector<std::string> args;
    const char* cause;
  } const cases[] = {
      {{"mem", "SimCam-GEV-1", "read", "2000g", "4"}, "'2000g' is no hexadecimal address"},
      {{"mem", "SimCam-GEV-1", "read", "20000", "0"}, "LEN needs a byte count from 1 to 1048576, not '0'"},
      {{"mem", "SimCam-GEV-1", "read", "20000", "2000000"}, "LEN needs a byte count from 1 to 1048576"},
      {{"mem", "SimCam-GEV-1", "write", "e8", "abc"}, "'abc' is no string of hex bytes"},
      {{"mem", "SimCam-GEV-1", "peek", "e8", "4"}, "'mem' needs CAMERA, then read ADDR LEN or write ADDR HEX"},
      {{"mem", "SimCam-GEV-1", "read", "e8"}, "'mem' needs CAMERA, then read ADDR LEN or write ADDR HEX"},
      {{"mem", "", "read", "e8", "4"}, "an empty CAMERA names no camera"},
      {{"reg", "SimCam-GEV-1"}, "'reg' needs CAMERA and at least one ADDR"},
      {{"reg", "SimCam-GEV-1", "20000=100000000"}, "'100000000' is no hexadecimal 32-bit register value"},
      {{"reg", "SimCam-GEV-1", "0x"}, "'0x' is no hexadecimal address"},
  };
  for (const auto& c : cases) {
    const cToolResult r = RunTool(c.args, folder.Path());
    EXPECT_EQ(r.exitStatus, 2) << c.cause << "\n" << Describe(r);
    const auto lines = r.ErrLines();
    // ASSERT guards lines[0], which does not exist when stderr is empty.
    ASSERT_EQ(lines.size(), 1u) << c.cause << "\n" << Describe(r);
    EXPECT_THAT(lines[0], HasSubstr(c.cause));
  }
}

}  // namespace
}  // namespace ktr_tool_test
