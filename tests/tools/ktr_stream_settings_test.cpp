// The ktr tool's streaming and settings side against the simulated producer:
// rates and latency of a stream, --set on the streaming commands, the
// settings the simulated cameras keep between runs, and the messages of
// save and load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "cToolRun.h"

namespace ktr_tool_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Starts the tool as a user would, then judges it by exit status, printed text and the files it
// leaves in the fixture's temporary folder. Three runners differ in the environment they pass: Run
// adds nothing, RunFast hands over the camera file below, and RunSim adds --sim and a state
// folder. JSON replies go through IsJson as a whole and then through JsonNumber for single values.
// Where kept settings matter, the order of the runs is part of the test, because the state folder
// carries the result of one command into the next.
const char kFastCamera[] = R"(<KeltraSim>
  <Interface id="GEV-0" tlType="GEV">
    <Camera id="Fast" serial="F001" width="64" height="64" pixelFormat="Mono8" freeRun="true"/>
    <Camera id="Locked" serial="L001" access="ReadOnly"/>
  </Interface>
</KeltraSim>
)";

// The number after "key": in a JSON text, or -1.
double JsonNumber(const std::string& json, const std::string& key) {
  // The colon and one space belong to the search text, so "fps":30 without the space would count
  // as missing. The first match wins, at whatever depth it stands.
  const std::string quoted = "\"" + key + "\": ";
  const size_t at = json.find(quoted);
  if (at == std::string::npos) return -1;
  const char* start = json.c_str() + at + quoted.size();
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  // strtod leaves end at start when no number follows, for example at a quoted string, so a
  // missing key and a value that is no number both give -1.
  return end == start ? -1 : value;
}

// Any failure of stat counts as absent, and a folder counts as present.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

class KtrStreamSettings : public ::testing::Test {
 protected:
  // Passes no environment, so the settings are those RunTool uses by default.
  cToolResult Run(const std::vector<std::string>& args) { return RunTool(args, folder_.Path()); }
  cToolResult RunFast(const std::vector<std::string>& args) {
    return RunTool(args, folder_.Path(), {{"KELTRA_SIM_CONFIG", config_}});
  }
  // As a user runs it: --sim with no producer path, the state in the test's folder.
  cToolResult RunSim(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), "--sim");
    // emplace leaves a key that is already there alone, so a value given by the test wins over
    // these defaults, even an empty one.
    env.emplace("GENICAM_GENTL64_PATH", "");
    env.emplace("KTR_STATE_DIR", State());
    return RunTool(args, folder_.Path(), env);
  }
  std::string Path(const std::string& name) const { return folder_.Path() + "/" + name; }
  // Only a name. The tests do not create this folder, so a file found in it was put there by the
  // tool.
  std::string State() const { return Path("state"); }

  // Must stay ahead of config_: members are initialised in the order of declaration, and config_
  // writes its file into this folder.
  cTempFolder folder_;
  std::string config_ = folder_.Write("fast.xml", kFastCamera);
};

TEST_F(KtrStreamSettings, FpsCountsFromTheFirstFrameToTheLast) {
  // The built-in camera runs at 30 Hz: two frames are one period apart.
  const cToolResult r = Run({"--json", "stream", "--frames", "2"});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  EXPECT_TRUE(IsJson(r.out, folder_.Path())) << r.out;
  const double fps = JsonNumber(r.out, "fps");
  // One interval of 1/30 s gives 30 fps. Dividing both frames by that one interval would give 60,
  // which the upper limit rejects, while the wide band leaves room for uneven timing.
  EXPECT_GT(fps, 15) << r.out;
  EXPECT_LT(fps, 45) << r.out;
  const cToolResult text = Run({"stream", "--frames", "3"});
  ASSERT_EQ(text.exitStatus, 0) << Describe(text);
  EXPECT_THAT(text.out, HasSubstr(" underruns; delivery latency spread: median "));
}

TEST_F(KtrStreamSettings, StreamJsonReportsUnderrunsAndTheLatencySpread) {
  const cToolResult r = RunFast({"--json", "stream", "Fast", "--frames", "6", "--buffers", "1"});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  EXPECT_TRUE(IsJson(r.out, folder_.Path())) << r.out;
  EXPECT_EQ(JsonNumber(r.out, "frames"), 6);
  EXPECT_EQ(JsonNumber(r.out, "underruns"), 6) << "one buffer: every delivery empties the queue";
  // Mono8 takes one byte per pixel: 6 frames of 4096 bytes are 24576.
  EXPECT_EQ(JsonNumber(r.out, "bytes"), 6 * 64 * 64);
  // JsonNumber gives -1 for a missing key, so this also proves that each key is there with a
  // number.
  for (const char* key : {"medianMs", "p99Ms", "maxMs", "firstToLastSeconds", "megabytesPerSecond"})
    EXPECT_GE(JsonNumber(r.out, key), 0) << key << "\n" << r.out;
}

TEST_F(KtrStreamSettings, StreamingCommandsApplySetOptionsAfterOpen) {
  const std::string png = Path("small.png");
  // Each expected text appears only if the setting took effect. The stream case sends 2 frames of
  // 32 x 16 bytes, 1024 in all, where the unchanged 64 x 64 camera would give 8192. The option is
  // tried both as two arguments and joined by an equals sign.
  const struct {
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      {{"stream", "Fast", "--frames", "2", "--set", "Height=16", "--set", "Width=32", "--json"}, "\"bytes\": 1024"},
      {{"snapshot", "Fast", png, "--set=Height=16"}, "64 x 16"},
      {{"chunk", "Fast", "--frames", "1", "--set", "Height=16"}, "Height = 16"},
      {{"events", "Fast", "--no-stream", "--seconds", "0.1", "--set", "Height=16"}, "Height = 16"},
  };
  for (const auto& c : cases) {
    const cToolResult r = RunFast(c.args);
    ASSERT_EQ(r.exitStatus, 0) << c.args[0] << "\n" << Describe(r);
    EXPECT_THAT(r.out, HasSubstr(c.expected)) << c.args[0];
  }
  // The messages are those of 'ktr set'.
  const cToolResult set = RunFast({"set", "Fast", "Breadth=3"});
  const cToolResult stream = RunFast({"stream", "Fast", "--frames", "1", "--set", "Breadth=3"});
  EXPECT_EQ(set.exitStatus, 1) << Describe(set);
  EXPECT_EQ(stream.exitStatus, set.exitStatus) << Describe(stream);
  // Compared with the other run instead of a fixed text, so the wording may change as long as both
  // commands share it.
  EXPECT_EQ(stream.err, set.err);
  EXPECT_THAT(stream.out, Not(HasSubstr("frames in")));
}

TEST_F(KtrStreamSettings, SimulatedCamerasKeepTheirSettingsBetweenRunsUntilReset) {
  cToolResult r = RunSim({"set", "0", "Width=64"});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  EXPECT_TRUE(Exists(State() + "/sim-SimCam-GEV-1.xml"));
  r = RunSim({"--json", "stream", "0", "--frames", "1"});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  // The kept Width of 64 times the default Height of 480 is 30720. Had the first run been
  // forgotten, the width would be 640 and the result ten times as large.
  EXPECT_EQ(JsonNumber(r.out, "bytes"), 64 * 480) << r.out;
  EXPECT_EQ(r.err, "");

  r = RunSim({"reset"});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  EXPECT_THAT(r.out, HasSubstr("forgot the kept settings of 1 simulated camera"));
  EXPECT_FALSE(Exists(State() + "/sim-SimCam-GEV-1.xml"));
  r = RunSim({"get", "0", "Width"});
  EXPECT_THAT(r.out, HasSubstr("= 640"));

  // Without --sim the cameras are the producer's own: nothing is kept.
  r = RunSim({"reset"});
  // The get above opened the camera and may have written the file again. Without this second
  // reset, a leftover would fail the check that the run without --sim keeps nothing.
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  r = RunTool({"set", "0", "Width=64"}, folder_.Path(), {{"KTR_STATE_DIR", State()}});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  EXPECT_FALSE(Exists(State() + "/sim-SimCam-GEV-1.xml"));
  EXPECT_EQ(RunTool({"reset"}, folder_.Path()).exitStatus, 2);
}

TEST_F(KtrStreamSettings, AKeptFileThatCannotBeLoadedIsAWarningNeverAFailure) {
  ASSERT_EQ(RunSim({"set", "0", "Width=64"}).exitStatus, 0);
  const std::string kept = State() + "/sim-SimCam-GEV-1.xml";
  // One text is no XML, the other is well-formed but holds no settings.
  for (const std::string text : {"not xml at all", "<CameraSettings/>"}) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the tool starts. Truncating removes what the previous round's run stored.
    std::ofstream(kept, std::ios::binary | std::ios::trunc) << text;
    const cToolResult r = RunSim({"get", "0", "Width"});
    ASSERT_EQ(r.exitStatus, 0) << text << "\n" << Describe(r);
    EXPECT_THAT(r.out, HasSubstr("= 640")) << text;
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_THAT(r.err, HasSubstr("ktr: warning: the kept settings of the simulated camera SimCam-GEV-1"));
    EXPECT_THAT(r.err, HasSubstr("ignored"));
  }
  // The command that opened the camera kept its settings anew.
  const cToolResult again = RunSim({"get", "0", "Width"});
  EXPECT_EQ(again.err, "");
}

TEST_F(KtrStreamSettings, TheStateFolderFollowsXdgStateHome) {
  const std::string xdg = Path("xdg");
  // The empty KTR_STATE_DIR survives RunSim's emplace and must count as not set, so that
  // XDG_STATE_HOME decides.
  const cToolResult r = RunSim({"set", "SimCam-U3V-1", "Height=100"}, {{"KTR_STATE_DIR", ""}, {"XDG_STATE_HOME", xdg}});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  EXPECT_TRUE(Exists(xdg + "/keltrac/sim-SimCam-U3V-1.xml"));
}

TEST_F(KtrStreamSettings, LoadNamesWhatItSkippedAndSaysWhenNothingWasWritten) {
  const std::string saved = Path("saved.xml");
  cToolResult r = Run({"--json", "save", saved});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  EXPECT_TRUE(IsJson(r.out, folder_.Path())) << r.out;
  EXPECT_GT(JsonNumber(r.out, "features"), 0) << r.out;

  r = Run({"load", saved});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  EXPECT_THAT(r.out, HasSubstr("written: 0 (the camera held every stored value already)"));

  std::ifstream in(saved);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string width = R"(Name="Width" Type="Integer")";
  const std::string height = R"(<Feature Name="Height" Type="Integer" Access="R/W">480<)";
  // replace throws when it is given npos, so both texts must be found before the edits below.
  ASSERT_NE(text.find(width), std::string::npos);
  ASSERT_NE(text.find(height), std::string::npos);
  text.replace(text.find(width), width.size(), R"(Name="Breadth" Type="Integer")");
  text.replace(text.find(height), height.size(), R"(<Feature Name="Height" Type="Integer" Access="R/W">240<)");
  const std::string edited = folder_.Write("edited.xml", text);
  r = Run({"load", edited});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  // The load starts from the camera's defaults again. Width is now stored under an unknown name,
  // so Height, 240 against 480, is the one value that differs.
  EXPECT_THAT(r.out, HasSubstr("written: 1 (Height)"));
  EXPECT_THAT(r.out, HasSubstr("skipped 1 stored feature: Breadth (the camera has no such feature)"));
  r = Run({"--json", "load", edited});
  EXPECT_TRUE(IsJson(r.out, folder_.Path())) << r.out;
  EXPECT_THAT(r.out, HasSubstr("\"name\": \"Breadth\""));

  r = Run({"load", Path("missing.xml")});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "ktr: " + Path("missing.xml") + ": does not exist\n");
}

TEST_F(KtrStreamSettings, SaveWorksOnACameraThatAllowsReadAccessOnly) {
  const std::string locked = Path("locked.xml");
  const cToolResult r = RunFast({"--json", "save", "Locked", locked});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  EXPECT_TRUE(IsJson(r.out, folder_.Path())) << r.out;
  EXPECT_GT(JsonNumber(r.out, "features"), 0) << r.out;
  EXPECT_GT(JsonNumber(r.out, "selectors"), 0) << r.out;
  std::ifstream in(locked);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The stored access stays R/W although this camera can be opened for reading only. 640 is the
  // default, since the configuration gives the camera no width.
  EXPECT_NE(text.find(R"(<Feature Name="Width" Type="Integer" Access="R/W">640<)"), std::string::npos) << text;
}

}  // namespace
}  // namespace ktr_tool_test
