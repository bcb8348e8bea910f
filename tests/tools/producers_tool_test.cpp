// ktr producers and the messages of a start that loads no producer: the
// files found, which loaded, and why the others were refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "cToolRun.h"

namespace ktr_tool_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the tool with different producer paths and checks what it says about the files it finds
// there. The constructor fills one folder with two files that cannot load, while sim_ names the
// working simulator. Each test joins these into GENICAM_GENTL64_PATH or leaves the default, then
// reads exit status, output and error text. The tool runs in a separate folder, so the broken
// files are reached through the path alone.
class ProducersTool : public ::testing::Test {
 protected:
  ProducersTool() {
    // Two ways to fail: a file with no content and one whose content is plain text. Both end in
    // .cti and so are taken for producers.
    broken_.Write("empty.cti", "");
    broken_.Write("text.cti", "not a producer\n");
  }
  cTempFolder run_;     // the tool's current folder
  cTempFolder broken_;  // producer files that cannot be loaded
  const std::string sim_ = std::string(KTR_SIM_DIR) + "/KeltraSim.cti";
};

TEST_F(ProducersTool, ListsLoadedAndRefusedFiles) {
  // A folder of broken files, then the simulator named as a file.
  const std::string path = broken_.Path() + ";" + sim_;
  // The path is a list separated by semicolons, and an entry may be a folder or a single file.
  const cToolResult r = RunTool({"producers"}, run_.Path(), {{"GENICAM_GENTL64_PATH", path}});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  // Refused files count as well: two broken ones from the folder plus the simulator make three.
  EXPECT_THAT(r.out, HasSubstr("Producers (3)"));
  EXPECT_THAT(r.out, HasSubstr(sim_));
  EXPECT_THAT(r.out, HasSubstr("loaded   GEV"));
  EXPECT_THAT(r.out, HasSubstr(broken_.Path() + "/text.cti"));
  EXPECT_THAT(r.out, HasSubstr("cannot be loaded: "));
  EXPECT_THAT(r.out, HasSubstr("KtrStatusFailed"));

  const cToolResult json =
      RunTool({"--json", "producers"}, run_.Path(), {{"GENICAM_GENTL64_PATH", path}});
  ASSERT_EQ(json.exitStatus, 0) << Describe(json);
  EXPECT_TRUE(IsJson(json.out, run_.Path())) << json.out;
  EXPECT_THAT(json.out, HasSubstr("\"loaded\": true"));
  EXPECT_THAT(json.out, HasSubstr("\"file\": \"empty.cti\""));
  EXPECT_THAT(json.out, HasSubstr("\"transportType\": \"GEV\""));
}

TEST_F(ProducersTool, WithOnlyBrokenFilesEveryCommandSaysWhy) {
  const std::map<std::string, std::string> env{{"GENICAM_GENTL64_PATH", broken_.Path()}};
  const cToolResult producers = RunTool({"producers"}, run_.Path(), env);
  // The listing is still printed in full. The status alone tells a script that nothing could be
  // loaded.
  EXPECT_EQ(producers.exitStatus, 4) << Describe(producers);
  EXPECT_THAT(producers.out, HasSubstr("Producers (2)"));
  EXPECT_THAT(producers.out, HasSubstr("refused"));

  const cToolResult list = RunTool({"list"}, run_.Path(), env);
  EXPECT_EQ(list.exitStatus, 4) << Describe(list);
  // Both refused files and their causes have to fit on one line.
  ASSERT_EQ(list.ErrLines().size(), 1u) << Describe(list);
  EXPECT_THAT(list.err, HasSubstr(broken_.Path() + "/text.cti (cannot be loaded: "));
  EXPECT_THAT(list.err, HasSubstr(broken_.Path() + "/empty.cti (cannot be loaded: "));
  EXPECT_THAT(list.err, HasSubstr("add --sim"));
}

TEST_F(ProducersTool, SimGivenWhileThePathIsSetSaysThePathWins) {
  const std::map<std::string, std::string> env{{"GENICAM_GENTL64_PATH", broken_.Path()}};
  const cToolResult r = RunTool({"--sim", "list"}, run_.Path(), env);
  EXPECT_EQ(r.exitStatus, 4) << Describe(r);
  EXPECT_THAT(r.err, HasSubstr("GENICAM_GENTL64_PATH is set, so its producers are used"));
  // The advice would be pointless here, since --sim was given and the path overrode it.
  EXPECT_THAT(r.err, Not(HasSubstr("add --sim")));
  EXPECT_THAT(r.err, HasSubstr("cannot be loaded"));

  // With a working path the note comes, and the path's producer is used.
  const cToolResult used = RunTool({"--sim", "list"}, run_.Path(), {{"GENICAM_GENTL64_PATH", sim_}});
  ASSERT_EQ(used.exitStatus, 0) << Describe(used);
  // The note goes to the error stream although the command succeeds, so the list on standard
  // output stays undisturbed.
  EXPECT_THAT(used.err, HasSubstr("GENICAM_GENTL64_PATH is set"));
  EXPECT_THAT(used.out, HasSubstr("SimCam-GEV-1"));
}

TEST_F(ProducersTool, ListShowsEachInterfacesOwnTransport) {
  const cToolResult r = RunTool({"list"}, run_.Path());
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  // One run must show two different transports, so the text has to come from each interface and
  // not from the producer as a whole.
  EXPECT_THAT(r.out, HasSubstr("U3V-0  USB3 Vision"));
  EXPECT_THAT(r.out, HasSubstr("GEV-0  GigE Vision"));
}

}  // namespace
}  // namespace ktr_tool_test
