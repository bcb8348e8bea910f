// The --json output of ktr events (one record per line as they arrive) and
// ktr chunk (one document, a record per frame), from the real binary against
// the simulated producer, read back with Python's JSON parser.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cToolRun.h"

namespace ktr_tool_test {
namespace {

const char kFastCamera[] = R"(<KeltraSim>
  <Interface id="GEV-0" tlType="GEV">
    <Camera id="Fast" serial="F001" width="64" height="64" pixelFormat="Mono8" freeRun="true"/>
  </Interface>
</KeltraSim>
)";

class KtrEventsChunkJson : public ::testing::Test {
 protected:
  cToolResult RunFast(const std::vector<std::string>& args) {
    return RunTool(args, folder_.Path(), {{"KELTRA_SIM_CONFIG", config_}});
  }
  // Runs the Python code with `out` bound to the text: as a list of the
  // parsed lines when `lines`, else as one parsed document; what it prints,
  // or "invalid JSON" when the text does not parse.
  std::string Python(const std::string& text, bool lines, const std::string& code) {
    const std::string input = folder_.Write("out.json", text);
    const std::string script = folder_.Write(
        "check.py", std::string("import json, sys\ntext = open(sys.argv[1]).read()\ntry:\n") +
                        (lines ? "  out = [json.loads(l) for l in text.splitlines()]\n" : "  out = json.loads(text)\n") +
                        "except ValueError:\n  print('invalid JSON'); sys.exit(0)\n" + code + "\n");
    std::FILE* pipe = popen(("python3 '" + script + "' '" + input + "'").c_str(), "r");
    if (!pipe) return "python3 did not run";
    std::string printed;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.append(buffer, n);
    pclose(pipe);
    return printed;
  }

  cTempFolder folder_;
  std::string config_ = folder_.Write("fast.xml", kFastCamera);
};

TEST_F(KtrEventsChunkJson, EventsWriteOneRecordPerLineBetweenStartAndEnd) {
  // The built-in camera streams at 30 Hz: some frame events in half a second.
  const cToolResult r = RunTool({"--json", "events", "--seconds", "0.5", "--set", "Height=16"}, folder_.Path());
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  EXPECT_EQ(Python(r.out, true, R"(
start, end, body = out[0], out[-1], out[1:-1]
print(start['type'], start['camera'], start['seconds'], start['streaming'], 'FrameStart' in start['notifications'])
print(end['type'], end['camera'], end['unwatched'])
events = [o for o in body if o['type'] == 'event']
changes = [o for o in body if o['type'] == 'change']
print(len(events) + len(changes) == len(body), end['events'] == len(events), end['changes'] == len(changes))
print(len(events) > 0, all(isinstance(o['seconds'], float) for o in body))
frames = [o for o in events if o['event'] == 'FrameStart']
print(len(frames) > 0, all(isinstance(o['timestamp'], int) and isinstance(o['frameId'], int) for o in frames))
print(sorted(set(k for o in changes for k in o)))
)"),
            "start SimCam-GEV-1 0.5 True True\n"
            "end SimCam-GEV-1 0\n"
            "True True True\n"
            "True True\n"
            "True True\n"
            "['feature', 'seconds', 'type', 'value']\n")
      << r.out;
}

TEST_F(KtrEventsChunkJson, AChangedFeatureCarriesItsTypedValue) {
  // Without a stream nothing changes by itself.
  const cToolResult r = RunFast({"--json", "events", "Fast", "--no-stream", "--seconds", "0.1"});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  EXPECT_EQ(Python(r.out, true, R"(
print(len(out), out[0]['streaming'], out[-1]['events'], out[-1]['changes'])
)"),
            "2 False 0 0\n")
      << r.out;
  // Streaming for events: the tool's own writes (chunk mode, acquisition)
  // arrive as changes with their values as JSON numbers, strings or booleans.
  const cToolResult streamed = RunFast({"--json", "events", "Fast", "--seconds", "0.2"});
  ASSERT_EQ(streamed.exitStatus, 0) << Describe(streamed);
  EXPECT_EQ(Python(streamed.out, true, R"(
values = {o['feature']: o['value'] for o in out if o['type'] == 'change'}
print(values.get('Width'), values.get('PixelFormat'), type(values.get('ChunkModeActive')).__name__)
)"),
            "64 Mono8 bool\n")
      << streamed.out;
}

TEST_F(KtrEventsChunkJson, ChunkWritesOneDocumentWithARecordPerFrame) {
  const cToolResult r = RunFast({"--json", "chunk", "Fast", "--frames", "3", "--set", "Height=16"});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  EXPECT_TRUE(IsJson(r.out, folder_.Path())) << r.out;
  EXPECT_EQ(Python(r.out, false, R"(
frames = out['frames']
print(out['camera'], len(frames), [f['index'] for f in frames])
print([f['chunks']['ChunkAcquisitionFrameCount'] == f['frameId'] for f in frames])
print(all(f['complete'] and f['chunkData'] and f['problem'] is None and f['unreadable'] == {} for f in frames))
print(frames[0]['chunks']['ChunkExposureTime'], sorted(frames[0]['chunks'])[:2])
print(out['stream']['frames'], out['stream']['bytes'], out['stream']['lost'])
)"),
            "Fast 3 [0, 1, 2]\n"
            "[True, True, True]\n"
            "True\n"
            "1000 ['ChunkAcquisitionFrameCount', 'ChunkExposureTime']\n"
            "3 3072 0\n")
      << r.out;
}

}  // namespace
}  // namespace ktr_tool_test
