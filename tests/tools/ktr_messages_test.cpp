// The ktr tool's messages for refused input: one line on stderr that names
// the cause in the user's terms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cToolRun.h"

namespace ktr_tool_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct cCase {
  std::vector<std::string> args;
  std::string cause;
  int exitStatus;
};

void ExpectOneLine(const std::vector<cCase>& cases, const std::string& folder,
                   const std::map<std::string, std::string>& env = {}) {
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    const cToolResult r = RunTool(c.args, folder, env);
    EXPECT_EQ(r.exitStatus, c.exitStatus) << shown << "\n" << Describe(r);
    const auto lines = r.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << shown << "\n" << Describe(r);
    EXPECT_THAT(lines[0], HasSubstr(c.cause)) << shown;
  }
}

TEST(KtrMessages, RefusedWritesNameTheFeatureAndTheLimit) {
  cTempFolder folder;
  ExpectOneLine(
      {
          // A command's value is no part of its name: TriggerSoftware is not
          // available while TriggerMode is Off.
          {{"set", "TriggerSoftware="}, "ktr: TriggerSoftware: not writable now", 1},
          {{"set", "TriggerSoftware"}, "ktr: TriggerSoftware: not writable now", 1},
          // DeviceUserID is a 16-byte register: 15 characters and the NUL.
          {{"set", "DeviceUserID=abcdefghijklmnop"}, "DeviceUserID=abcdefghijklmnop: too long (at most 15 characters)",
           1},
      },
      folder.Path());
  // What fits is written.
  const cToolResult fits = RunTool({"set", "DeviceUserID=abcdefghijklmno"}, folder.Path());
  EXPECT_EQ(fits.exitStatus, 0) << Describe(fits);
  EXPECT_THAT(fits.out, HasSubstr("DeviceUserID = abcdefghijklmno"));
}

TEST(KtrMessages, EveryDurationMustBeGreaterThanZero) {
  cTempFolder folder;
  std::vector<cCase> cases;
  for (const char* command : {"stream", "events"})
    for (const char* seconds : {"0", "-1", "-0.5", "soon"})
      cases.push_back({{command, "--seconds", seconds},
                       "--seconds needs a number greater than 0, not '" + std::string(seconds) + "'", 2});
  ExpectOneLine(cases, folder.Path());
}

// Two cameras that share a serial number and a user-defined name.
const char kTwins[] = R"(<KeltraSim>
  <Interface id="GEV-0" tlType="GEV">
    <Camera id="Left" serial="D001" userName="twin"/>
    <Camera id="Right" serial="D001" userName="twin"/>
    <Camera id="Solo" serial="D003" userName="solo"/>
  </Interface>
</KeltraSim>
)";

TEST(KtrMessages, ANameTwoCamerasShareIsAnErrorListingBoth) {
  cTempFolder folder;
  const std::map<std::string, std::string> env = {{"KELTRA_SIM_CONFIG", folder.Write("twins.xml", kTwins)}};
  ExpectOneLine(
      {
          {{"info", "D001"}, "'D001' names more than one camera (serial number of Left, Right)", 1},
          {{"info", "twin"}, "'twin' names more than one camera (user-defined name of Left, Right)", 1},
          // Also where the first word only may name a camera.
          {{"get", "twin", "Width"}, "'twin' names more than one camera", 1},
          {{"set", "D001", "Width=320"}, "'D001' names more than one camera", 1},
      },
      folder.Path(), env);
  // Ids stay unique, and a name only one camera has still names it.
  for (const char* name : {"Right", "solo", "D003"}) {
    const cToolResult r = RunTool({"info", name}, folder.Path(), env);
    EXPECT_EQ(r.exitStatus, 0) << name << "\n" << Describe(r);
    EXPECT_THAT(r.out, Not(HasSubstr("Camera Left"))) << name;
  }
}

}  // namespace
}  // namespace ktr_tool_test
