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
#endif

}  // namespace
