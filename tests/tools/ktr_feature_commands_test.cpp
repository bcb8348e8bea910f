// The feature commands of the ktr tool against the simulated producer:
// describe, features --detail in the description's order, values by their
// representation, bit fields, and xml.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cToolRun.h"

namespace ktr_tool_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the tool's feature commands and matches fragments of what they print on stdout, write to a
// file or say on stderr. A test passes its arguments to Run, which adds the fixture's temporary
// folder, and gets back a cToolResult with the exit status and both outputs. The exit status is
// mostly asserted first, so a failed run is reported by Describe rather than as a list of missing
// texts. Where turns a text into its position, and order is then tested by comparing positions.
class KtrFeatureCommands : public ::testing::Test {
 protected:
  // The folder goes to the tool on each run, so the runs of one test share it.
  cToolResult Run(const std::vector<std::string>& args) { return RunTool(args, folder_.Path()); }
  // GoogleTest builds a new fixture object for each test, so no test shares this member with
  // another.
  cTempFolder folder_;
};

// The position of the line that ends a heading or a feature row.
size_t Where(const std::string& out, const std::string& text) {
  // Finds the first occurrence only, so a search text needs enough spaces or line ends around it
  // to stay clear of longer names that contain it.
  const size_t at = out.find(text);
  // EXPECT rather than ASSERT, because a function that returns a value cannot hold an ASSERT. A
  // missing text fails here and returns npos, the largest size_t, so it then compares as if it
  // stood after everything else.
  EXPECT_NE(at, std::string::npos) << text << " missing from\n" << out;
  return at;
}

TEST_F(KtrFeatureCommands, DescribeTellsEverythingAboutAFeature) {
  const cToolResult r = Run({"describe", "SimCam-GEV-1", "Width", "PixelFormat", "TriggerMode", "ExposureTime"});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  // The spaces between label and value belong to the match, so a change in column width fails
  // here. The limit 1e+06 is 1000000 in the short form that six significant digits give.
  for (const char* text : {"Width\n", "type            Integer", "access          RW", "value           640",
                           "range           16 to 1280", "increment       4", "category        /ImageFormatControl",
                           "affects         PayloadSize",
                           // an enumeration's entries with their values, available ones marked
                           "PixelFormat\n", "Mono8 = 17301505  (available)", "RGB8 = 35127316  (available)",
                           // selectors both ways
                           "selected by     TriggerSelector", "ExposureTime\n", "unit            us",
                           "representation  Logarithmic", "range           10 to 1e+06"})
    EXPECT_THAT(r.out, HasSubstr(text));

  const cToolResult json = Run({"--json", "describe", "TriggerSelector", "PixelFormat", "GevCurrentIPAddress"});
  ASSERT_EQ(json.exitStatus, 0) << Describe(json);
  EXPECT_TRUE(IsJson(json.out, folder_.Path())) << json.out;
  // The address is expected both as a number and as text: 192 * 2^24 + 168 * 2^16 + 10 * 2^8 + 11
  // = 3232238091. The maximum 4294967295 is 2^32 - 1, the full range of a 32-bit register.
  for (const char* text : {"\"selects\": [", "\"TriggerMode\"", "\"entries\": [", "\"name\": \"Mono16\"",
                           "\"value\": 17825799", "\"available\": true", "\"representation\": \"IPV4Address\"",
                           "\"value\": 3232238091", "\"text\": \"192.168.10.11\"", "\"max\": 4294967295"})
    EXPECT_THAT(json.out, HasSubstr(text));

  // A well-formed command with an unknown feature ends with status 1, and the message has to
  // repeat the name.
  const cToolResult unknown = Run({"describe", "NoSuchFeature"});
  EXPECT_EQ(unknown.exitStatus, 1) << Describe(unknown);
  EXPECT_THAT(unknown.err, HasSubstr("NoSuchFeature"));
}

TEST_F(KtrFeatureCommands, FeaturesKeepTheDescriptionsTreeOrderAndShowDetails) {
  const cToolResult r = Run({"features", "--detail"});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  // Categories in the order the camera's Root declares them (not by name),
  // each category's features in their declared order.
  const std::vector<std::string> order = {"  DeviceControl\n", "  ImageFormatControl\n", "  AcquisitionControl\n",
                                          "  AnalogControl\n", "  LUTControl\n",         "  EventControl\n"};
  // Compares neighbours only, which is enough to fix the whole order. A list sorted by name would
  // fail, since AcquisitionControl would then stand before DeviceControl.
  for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(Where(r.out, order[i - 1]), Where(r.out, order[i])) << order[i];
  EXPECT_LT(Where(r.out, "SensorWidth "), Where(r.out, "WidthMax "));
  // The leading spaces are needed: "Width " alone would already match inside "SensorWidth ", which
  // stands earlier in the list.
  EXPECT_LT(Where(r.out, "WidthMax "), Where(r.out, "    Width "));
  EXPECT_LT(Where(r.out, "    Width "), Where(r.out, "PixelFormat "));
  // A subcategory stands inside its category.
  EXPECT_LT(Where(r.out, "  EventControl\n"), Where(r.out, "    EventData\n"));
  // With the check above this puts EventData between its parent and the next category, two spaces
  // deeper than both.
  EXPECT_LT(Where(r.out, "    EventData\n"), Where(r.out, "  ChunkDataControl\n"));
  for (const char* text : {"[16 to 1280, increment 4]", "{Mono8, Mono16, RGB8}", "{Off, On}", "[0 to 24]"})
    EXPECT_THAT(r.out, HasSubstr(text));

  const cToolResult plain = Run({"features"});
  ASSERT_EQ(plain.exitStatus, 0) << Describe(plain);
  // The search text stops before the increment, so a range shown without one would be caught as
  // well.
  EXPECT_THAT(plain.out, Not(HasSubstr("[16 to 1280")));
  const cToolResult json = Run({"--json", "features", "--detail"});
  ASSERT_EQ(json.exitStatus, 0) << Describe(json);
  EXPECT_TRUE(IsJson(json.out, folder_.Path())) << json.out;
  EXPECT_THAT(json.out, HasSubstr("\"increment\": 4"));
  EXPECT_LT(Where(json.out, "\"DeviceVendorName\""), Where(json.out, "\"SensorWidth\""));
}

TEST_F(KtrFeatureCommands, IntegersShowAndAcceptTheirRepresentation) {
  const cToolResult get = Run({"get", "GevCurrentIPAddress", "GevCurrentSubnetMask", "GevDeviceMACAddress", "Width"});
  ASSERT_EQ(get.exitStatus, 0) << Describe(get);
  // The same kind of integer prints as dotted decimal, as colon-separated hex bytes or as a plain
  // number, depending on the feature.
  for (const char* text : {"= 192.168.10.11", "= 255.255.255.0", "= 00:30:53:0a:00:01", "= 640"})
    EXPECT_THAT(get.out, HasSubstr(text));

  const cToolResult json = Run({"--json", "get", "GevCurrentIPAddress", "GevDeviceMACAddress", "Width"});
  ASSERT_EQ(json.exitStatus, 0) << Describe(json);
  EXPECT_TRUE(IsJson(json.out, folder_.Path())) << json.out;
  // The hardware address is 0x0030530a0001, which is 207551594497. Features with an address form
  // carry both "value" and "text", while Width stays a bare number.
  for (const char* text : {"\"value\": 3232238091", "\"text\": \"192.168.10.11\"", "\"value\": 207551594497",
                           "\"text\": \"00:30:53:0a:00:01\"", "\"Width\": 640"})
    EXPECT_THAT(json.out, HasSubstr(text));

  const cToolResult features = Run({"features"});
  // The line end matters: without it the text would also match the start of 192.168.10.11.
  EXPECT_THAT(features.out, HasSubstr("192.168.10.1\n"));

  // Writes take hex, dotted and colon forms for any integer.
  const cToolResult set = Run({"set", "Width=0x140", "BlackLevel=0.0.0.9", "LUTIndex=00:00:00:00:00:0a"});
  ASSERT_EQ(set.exitStatus, 0) << Describe(set);
  for (const char* text : {"Width = 320", "BlackLevel = 9", "LUTIndex = 10"}) EXPECT_THAT(set.out, HasSubstr(text));
  // 256 does not fit in one byte of a dotted value, so the text is refused as a whole and not cut
  // down to a smaller number.
  const cToolResult bad = Run({"set", "Width=1.2.3.256"});
  EXPECT_EQ(bad.exitStatus, 1) << Describe(bad);
  EXPECT_THAT(bad.err, HasSubstr("Width=1.2.3.256: not an integer"));
}

TEST_F(KtrFeatureCommands, BitFieldsReadAsIntegers) {
  const cToolResult get = Run({"get", "DeviceStatusAcquisitionActive", "DeviceStatusTriggerWait"});
  ASSERT_EQ(get.exitStatus, 0) << Describe(get);
  EXPECT_THAT(get.out, HasSubstr("DeviceStatusAcquisitionActive  = 0"));
  // Reading the fields must work without any remark on stderr, not just end with status 0.
  EXPECT_EQ(get.err, "");
  const cToolResult features = Run({"features"});
  EXPECT_THAT(features.out, HasSubstr("DeviceStatusAcquisitionActive  Integer"));
  // This remark must not appear anywhere in the list, so no listed feature may fall back to it.
  EXPECT_THAT(features.out, Not(HasSubstr("no value type the library serves")));
  const cToolResult describe = Run({"describe", "DeviceStatusTriggerWait"});
  // A field of one bit can hold only 0 and 1, and its limits have to follow from that width.
  EXPECT_THAT(describe.out, HasSubstr("range           0 to 1"));
  const cToolResult set = Run({"set", "DeviceStatusAcquisitionActive=1"});
  EXPECT_EQ(set.exitStatus, 1) << Describe(set);
  EXPECT_THAT(set.err, HasSubstr("not writable"));
}

TEST_F(KtrFeatureCommands, XmlWritesTheCamerasDescriptionAsLoaded) {
  // GEV-1 keeps its description zipped, U3V-1 in a file: both come out as
  // the XML text.
  for (const char* camera : {"SimCam-GEV-1", "SimCam-U3V-1"}) {
    const cToolResult out = Run({"xml", camera});
    ASSERT_EQ(out.exitStatus, 0) << Describe(out);
    // rfind with position 0 looks at the start only, so it returns 0 or npos, and even a blank
    // line before the declaration fails. The failure message is cut to 200 characters because a
    // description can be long.
    EXPECT_EQ(out.out.rfind("<?xml", 0), 0u) << out.out.substr(0, 200);
    EXPECT_THAT(out.out, HasSubstr("<RegisterDescription"));
    EXPECT_THAT(out.out, HasSubstr("DeviceStatusAcquisitionActive"));
    // The closing tag shows that the text was not cut off on its way out.
    EXPECT_THAT(out.out, HasSubstr("</RegisterDescription>"));
  }
  const std::string file = folder_.Path() + "/camera.xml";
  // Cameras count from 0, so "1" is the second one, SimCam-GEV-2. With a file name the XML goes to
  // the file and stdout names the camera.
  const cToolResult written = Run({"xml", "1", file});
  ASSERT_EQ(written.exitStatus, 0) << Describe(written);
  std::ifstream in(file);
  std::stringstream text;
  // A file that was not created leaves the stream empty, and the next check then fails.
  text << in.rdbuf();
  EXPECT_THAT(text.str(), HasSubstr("KeltraSim GigE Camera"));
  EXPECT_THAT(written.out, HasSubstr("SimCam-GEV-2"));
  // One word that names no camera is the file, of the first camera.
  const cToolResult first = Run({"xml", folder_.Path() + "/first.xml"});
  ASSERT_EQ(first.exitStatus, 0) << Describe(first);
  EXPECT_THAT(first.out, HasSubstr("SimCam-GEV-1"));
  // The parent folders do not exist, and the tool is expected to report that rather than create
  // them.
  const cToolResult unwritable = Run({"xml", "0", folder_.Path() + "/no/such/folder.xml"});
  EXPECT_EQ(unwritable.exitStatus, 1) << Describe(unwritable);
  EXPECT_THAT(unwritable.err, HasSubstr("cannot be written"));
}

}  // namespace
}  // namespace ktr_tool_test
