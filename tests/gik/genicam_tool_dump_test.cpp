// ktr-genicam dump: which rows a description gives and how their texts are
// written, through the built tool.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "ToolRun.h"

namespace {

#ifdef KTR_GENICAM_TOOL
using gik_test::RunTool;

// Sub sits two Groups deep and lists Root again (a cycle) and Gain again;
// Bundle is a Group, named by a pFeature but no node; Never is no feature,
// and shares its name with a category that Root does not reach; Stale's
// condition names no node, which reads as false.
constexpr char kDescription[] = R"(<RegisterDescription SchemaMajorVersion="1" SchemaMinorVersion="1">
<Category Name="Root"><pFeature>Sub</pFeature><pFeature>Gain</pFeature>
  <pFeature>Ghost</pFeature><pFeature>Bundle</pFeature><pFeature>Stale</pFeature></Category>
<Category Name="Never"/>
<Category Name="Stale"><pIsImplemented>Nowhere</pIsImplemented></Category>
<Group Name="Bundle"><Group Comment="Inner">
  <Category Name="Sub"><pIsAvailable>Never</pIsAvailable><pFeature>Text</pFeature>
    <pFeature>Empty</pFeature><pFeature>Mode</pFeature><pFeature>Gain</pFeature>
    <pFeature>Root</pFeature></Category>
</Group></Group>
<Integer Name="Gain"><Value>5</Value><Min>0</Min><Max>10</Max></Integer>
<Integer Name="Ghost"><pIsImplemented>Never</pIsImplemented><Value>3</Value></Integer>
<Integer Name="Never"><Value>0</Value></Integer>
<String Name="Text"><Value>a&#9;b&#10;c&#13;d\e&#1;f&#127;g</Value></String>
<String Name="Empty"><Value></Value></String>
<Enumeration Name="Mode"><EnumEntry Name="Off"><Value>0</Value></EnumEntry>
  <EnumEntry Name="On"><Value>1</Value></EnumEntry><Value>7</Value></Enumeration>
</RegisterDescription>)";

TEST(GenicamToolDump, ListsCategoriesAndUnimplementedFeaturesWithEscapedTexts) {
  const std::string path = ::testing::TempDir() + "/genicam_tool_dump.xml";
  std::ofstream(path) << kDescription;
  const std::string gain = "Gain\tInteger\tRW\t5\t0\t10\t-\t-\n";
  const std::string ghost = "Ghost\tInteger\tNI\t3\t-9223372036854775808\t9223372036854775807\t-\t-\n";
  const std::string rest =
      "Mode\tEnumeration\tRW\t? (7)\t-\t-\t-\tno entry with value 7\n"
      "Root\tCategory\tRO\t-\t-\t-\t-\t-\n"
      "Stale\tCategory\tNI\t-\t-\t-\t-\t-\n"
      "Sub\tCategory\tNA\t-\t-\t-\t-\t-\n"
      "Text\tString\tRW\ta\\tb\\nc\\rd\\\\e\\x01f\\x7fg\t-\t-\t-\t-\n";
  const std::string empty = "Empty\tString\tRW\t\"\"\t-\t-\t-\t-\n";
  const std::string never = "Never\tInteger\tRW\t0\t-9223372036854775808\t9223372036854775807\t-\t-\n";

  // By default the rows are the categories reachable from Root and what
  // they list; --all adds every other node.
  const struct {
    std::vector<std::string> args;
    std::string expected;
  } kCases[] = {
      {{"dump", path}, empty + gain + ghost + rest},
      {{"dump", path, "--all"}, empty + gain + ghost + rest.substr(0, rest.find("Root")) + never +
                                    rest.substr(rest.find("Root"))},
      // An Integer holds whole numbers: a fraction set rounds half away from zero.
      {{"dump", path, "--set", "Gain=2.5"}, "#write Gain 2.5 OK\n" + empty + "Gain\tInteger\tRW\t3\t0\t10\t-\t-\n" + ghost + rest},
      {{"dump", path, "--set", "Gain=0.4"}, "#write Gain 0.4 OK\n" + empty + "Gain\tInteger\tRW\t0\t0\t10\t-\t-\n" + ghost + rest},
  };
  for (const auto& c : kCases) {
    std::string out;
    int status = -1;
    ASSERT_TRUE(RunTool(c.args, &out, &status)) << "no end in time";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(out, c.expected) << c.args.back();
  }
}

// The dump's line format over a memory image, with writes applied first.
TEST(Tool, DumpFormatsOverAMemoryImage) {
  const std::string dir = ::testing::TempDir();
  const std::string description = dir + "/tool_dump.xml";
  const std::string image = dir + "/tool_dump.bin";
  {
    std::ofstream xml(description);
    xml << R"(<RegisterDescription SchemaMajorVersion="1" SchemaMinorVersion="1">
<Category Name="Root"><pFeature>I</pFeature><pFeature>F</pFeature><pFeature>E</pFeature>
<pFeature>S</pFeature><pFeature>B</pFeature><pFeature>C</pFeature><pFeature>Raw</pFeature>
<pFeature>Far</pFeature><pFeature>Bits</pFeature></Category>
<Integer Name="I"><pValue>IReg</pValue></Integer>
<IntReg Name="IReg"><Address>0</Address><Length>2</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><Endianess>LittleEndian</Endianess></IntReg>
<Float Name="F"><Value>0.1</Value></Float>
<Enumeration Name="E"><EnumEntry Name="Off"><Value>0</Value></EnumEntry>
  <EnumEntry Name="On"><Value>1</Value></EnumEntry><Value>1</Value></Enumeration>
<String Name="S"><Value>some text</Value></String>
<Boolean Name="B"><Value>1</Value></Boolean>
<Command Name="C"><pValue>IReg</pValue><CommandValue>1</CommandValue></Command>
<Register Name="Raw"><Address>4</Address><Length>3</Length><AccessMode>RO</AccessMode>
  <pPort>Device</pPort></Register>
<Register Name="Far"><Address>0x10000</Address><Length>4</Length><AccessMode>RO</AccessMode>
  <pPort>Device</pPort></Register>
<StructReg Comment="Ctl"><Address>4</Address><Length>4</Length><pPort>Device</pPort>
  <Endianess>LittleEndian</Endianess>
  <StructEntry Name="Bits"><LSB>0</LSB><MSB>3</MSB><AccessMode>RW</AccessMode></StructEntry></StructReg>
<Port Name="Device"/>
</RegisterDescription>)";
    std::ofstream bytes(image, std::ios::binary);
    bytes << std::string("\x34\x12\x00\x00\xde\xad\xbe\xef", 8);
  }
  std::string out;
  int status = -1;
  ASSERT_TRUE(RunTool({"dump", description, "--memory", image, "--set", "I=7", "--set", "Bits=2",
                       "--set", "Nope=1"},
                      &out, &status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(out,
            "#write I 7 OK\n"
            "#write Bits 2 OK\n"
            "#write Nope 1 FAIL error 102 (unknown node)\n"
            "B\tBoolean\tRW\t1\t-\t-\t-\t-\n"
            "Bits\tStructEntry\tRW\t2\t0\t15\t-\t-\n"
            "C\tCommand\tRW\t-\t-\t-\t-\t-\n"
            "E\tEnumeration\tRW\tOn (1)\t-\t-\t-\t-\n"
            "F\tFloat\tRW\t0.10000000000000001\t-1.7976931348623157e+308\t"
            "1.7976931348623157e+308\t-\t-\n"
            // Beyond the 8-byte image.
            "Far\tRegister\tRO\t?\t-\t-\t-\terror 21 (address out of range)\n"
            "I\tInteger\tRW\t7\t0\t65535\t-\t-\n"
            // Memory order; the entry's write changed the low nibble.
            "Raw\tRegister\tRO\td2adbe\t-\t-\t-\t-\n"
            "Root\tCategory\tRO\t-\t-\t-\t-\t-\n"
            "S\tString\tRW\tsome text\t-\t-\t-\t-\n");

  // The pattern memory: the byte at 4 is (4 * 2654435761) >> 24 = 0x78.
  out.clear();
  ASSERT_TRUE(RunTool({"dump", description, "--pattern"}, &out, &status));
  EXPECT_NE(out.find("Bits\tStructEntry\tRW\t8\t"), std::string::npos) << out;
  EXPECT_NE(out.find("Far\tRegister\tRO\t"), std::string::npos) << out;
  EXPECT_EQ(out.find("Far\tRegister\tRO\t?"), std::string::npos) << out;

  // The tree lists each feature with its kind and access under its category.
  out.clear();
  ASSERT_TRUE(RunTool({"tree", description}, &out, &status));
  EXPECT_NE(out.find("Bits\tStructEntry\tRW\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Raw\tRegister\tRO\n"), std::string::npos) << out;

  // check fails on a description that does not finalize.
  const std::string broken = dir + "/tool_broken.xml";
  std::ofstream(broken) << "<RegisterDescription><Category Name=\"Root\"/>"
                           "<Integer Name=\"A\"><pValue>Missing</pValue></Integer>"
                           "</RegisterDescription>";
  out.clear();
  ASSERT_TRUE(RunTool({"check", description, broken}, &out, &status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(out.find("tool_dump.xml: OK"), std::string::npos) << out;
}
#endif

}  // namespace
