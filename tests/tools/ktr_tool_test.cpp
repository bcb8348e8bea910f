// The ktr tool against the simulated producer: each subcommand's output is
// checked for its content, bad input for a one-line message and a failing
// exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cToolRun.h"

namespace ktr_tool_test {
namespace {

using ::testing::HasSubstr;

// Free-running cameras make streams as fast as the tool takes frames.
const char kFastCameras[] = R"(<KeltraSim>
  <Interface id="GEV-0" tlType="GEV">
    <Camera id="Fast" serial="F001" width="64" height="64" pixelFormat="Mono8" freeRun="true"/>
    <Camera id="Deep" serial="F002" width="64" height="32" pixelFormat="Mono16" freeRun="true"/>
    <Camera id="Colour" serial="F003" width="32" height="16" pixelFormat="RGB8" freeRun="true"/>
    <Camera id="Packed" serial="F004" width="64" height="64" pixelFormat="17825795" freeRun="true"/>
  </Interface>
</KeltraSim>
)";

// The test framework builds a new fixture for each test, so folder_ and config_ are made anew and
// one test's files are not handed to the next.
class KtrTool : public ::testing::Test {
 protected:
  cToolResult Run(const std::vector<std::string>& args) { return RunTool(args, folder_.Path()); }
  // Tests that name Fast, Deep, Colour or Packed need this runner, because those cameras exist
  // only in the file that config_ points to.
  cToolResult RunFast(const std::vector<std::string>& args) {
    return RunTool(args, folder_.Path(), {{"KELTRA_SIM_CONFIG", config_}});
  }
  std::string Path(const std::string& name) const { return folder_.Path() + "/" + name; }

  // Declared before config_, whose initialiser already writes into this folder.
  cTempFolder folder_;
  std::string config_ = folder_.Write("fast.xml", kFastCameras);
};

TEST_F(KtrTool, ListShowsTheSimulatedCamerasAndTheirInterfaces) {
  const cToolResult r = Run({"list"});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  // Looks for interfaces, ids, serial numbers, a model name and an access state as plain
  // substrings, so columns and order may change freely.
  for (const char* text : {"GEV-0", "U3V-0", "SimCam-GEV-1", "SimCam-GEV-2", "SimCam-U3V-1", "SG01001", "SU01003",
                           "KeltraSim GigE Camera", "Control"})
    EXPECT_THAT(r.out, HasSubstr(text));
  EXPECT_EQ(r.err, "");
}

TEST_F(KtrTool, JsonOutputParsesForEveryCommandThatOffersIt) {
  // The option stands before the command in some rows and after it in others, since both places
  // must work. args[1] serves below as the label of a failure.
  const std::vector<std::vector<std::string>> commands = {
      {"--json", "list"},
      {"info", "--json"},
      {"--json", "features", "SimCam-U3V-1", "--all"},
      {"get", "SimCam-GEV-2", "Width", "ExposureTime", "PixelFormat", "DeviceUserID", "ChunkModeActive", "--json"},
  };
  for (const auto& args : commands) {
    const cToolResult r = Run(args);
    ASSERT_EQ(r.exitStatus, 0) << args[1] << "\n" << Describe(r);
    EXPECT_TRUE(IsJson(r.out, folder_.Path())) << r.out;
  }
  // No camera is named here, so the tool has to see that Width is a feature and fall back to the
  // first camera. The four values show how types map to JSON: numbers and booleans bare,
  // enumeration entries in quotes.
  const cToolResult get = Run({"--json", "get", "Width", "ExposureTime", "PixelFormat", "ChunkModeActive"});
  EXPECT_THAT(get.out, HasSubstr("\"Width\": 640"));
  EXPECT_THAT(get.out, HasSubstr("\"ExposureTime\": 1000"));
  EXPECT_THAT(get.out, HasSubstr("\"PixelFormat\": \"Mono8\""));
  EXPECT_THAT(get.out, HasSubstr("\"ChunkModeActive\": false"));
}

TEST_F(KtrTool, ACameraIsNamedByIdSerialUserDefinedNameOrIndex) {
  // Four names for one camera. The index counts from zero, so 1 means the second camera.
  for (const char* name : {"SimCam-GEV-2", "SG01002", "cam2", "1"}) {
    const cToolResult r = Run({"info", name});
    ASSERT_EQ(r.exitStatus, 0) << name << "\n" << Describe(r);
    EXPECT_THAT(r.out, HasSubstr("Camera SimCam-GEV-2")) << name;
    EXPECT_THAT(r.out, HasSubstr("SG01002")) << name;
  }
  // Omitted: the first camera, with its key features.
  const cToolResult first = Run({"info"});
  ASSERT_EQ(first.exitStatus, 0) << Describe(first);
  for (const char* text : {"Camera SimCam-GEV-1", "Tolvane", "640", "480", "Mono8", "1000 us", "30 Hz", "192.168.10.11"})
    EXPECT_THAT(first.out, HasSubstr(text));
}

TEST_F(KtrTool, SetWritesEveryDataTypeAndReadsItBack) {
  // One row per kind of feature: integer, float, enumeration, string, boolean and command. The
  // command has no value and is given without an equals sign, and the string contains a space that
  // must survive.
  struct {
    const char* assignment;
    const char* shown;  // what set prints after reading back
  } const cases[] = {
      {"Width=320", "Width = 320"},
      {"ExposureTime=2500.5", "ExposureTime = 2500.5"},
      {"PixelFormat=Mono16", "PixelFormat = Mono16"},
      {"DeviceUserID=left camera", "DeviceUserID = left camera"},
      {"ChunkModeActive=true", "ChunkModeActive = true"},
      {"TimestampLatch", "TimestampLatch: run"},
  };
  std::vector<std::string> args = {"set", "SimCam-GEV-1"};
  // All assignments go into a single run, because a value set in one process is not there in the
  // next.
  for (const auto& c : cases) args.push_back(c.assignment);
  const cToolResult r = Run(args);
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  for (const auto& c : cases) EXPECT_THAT(r.out, HasSubstr(c.shown));

  // Each run is a new process with a fresh simulator: get shows its defaults
  // in every type.
  const cToolResult get = Run({"get", "Width", "ExposureTime", "PixelFormat", "DeviceUserID", "ChunkModeActive"});
  ASSERT_EQ(get.exitStatus, 0) << Describe(get);
  for (const char* text : {"640", "1000 us", "Mono8", "cam1", "false"}) EXPECT_THAT(get.out, HasSubstr(text));
}

TEST_F(KtrTool, BadInputIsOneLineThatNamesTheCause) {
  // Status 1 means that the command was understood but the camera or the file did not allow it,
  // status 2 that the command line itself was wrong. Width=321 shows the increment rule: it lies
  // within 16 to 1280, but the steps of 4 from 16 reach 320 (76 steps) and then 324.
  struct {
    std::vector<std::string> args;
    const char* cause;
    int exitStatus;
  } const cases[] = {
      {{"info", "NoSuchCamera"}, "no camera 'NoSuchCamera'", 1},
      {{"get", "SimCam-GEV-1", "NoSuchFeature"}, "NoSuchFeature: no such feature", 1},
      {{"get", "NoSuchCamera", "Width"}, "no camera or feature 'NoSuchCamera'", 1},
      {{"set", "Width=wide"}, "Width=wide: not an integer", 1},
      {{"set", "ExposureTime=fast"}, "ExposureTime=fast: not a number", 1},
      {{"set", "ChunkModeActive=maybe"}, "ChunkModeActive=maybe: not a boolean", 1},
      {{"set", "Width=321"}, "Width=321: value not accepted (range 16 to 1280, increment 4)", 1},
      {{"set", "PixelFormat=Mono12"}, "PixelFormat=Mono12: no such entry available now (available: Mono8", 1},
      {{"set", "SensorWidth=100"}, "SensorWidth=100: not writable now", 1},
      {{"set", "Width"}, "Width: needs a value", 1},
      {{"frobnicate"}, "unknown command 'frobnicate'", 2},
      {{"stream", "--frames", "many"}, "--frames needs a whole number", 2},
      {{"stream", "--frames", "5", "--seconds", "1"}, "--frames or --seconds", 2},
      {{"list", "--colour"}, "unknown option --colour", 2},
      {{"save", "settings.txt"}, "must end in .xml", 2},
      {{"load", "missing.xml"}, "missing.xml: does not exist", 1},
      {{"save"}, "'save' needs a file name ending in .xml", 2},
      {{"load"}, "'load' needs a file name ending in .xml", 2},
      // An empty CAMERA is no way to name the first camera.
      {{"set", "", "Width=320"}, "an empty CAMERA names no camera", 2},
      {{"get", "", "Width"}, "an empty CAMERA names no camera", 2},
      {{"info", ""}, "an empty CAMERA names no camera", 2},
      {{"save", "", "settings.xml"}, "an empty CAMERA names no camera", 2},
  };
  for (const auto& c : cases) {
    const cToolResult r = Run(c.args);
    EXPECT_EQ(r.exitStatus, c.exitStatus) << c.args[0] << "\n" << Describe(r);
    const auto lines = r.ErrLines();
    // Has to stop the test on failure, because lines[0] is read next. The status check above may
    // fail and still let this message be examined.
    ASSERT_EQ(lines.size(), 1u) << c.args[0] << "\n" << Describe(r);
    EXPECT_THAT(lines[0], HasSubstr(c.cause));
  }
}

TEST_F(KtrTool, StreamReportsEveryFrameInBothDeliveryModes) {
  for (const char* mode : {"--callback", "--wait"}) {
    // With 100 frames and 4 buffers each buffer must go back into the queue about 25 times, so a
    // mode that fails to requeue cannot reach the count.
    const cToolResult r = RunFast({"stream", "Fast", "--frames", "100", "--buffers", "4", mode});
    ASSERT_EQ(r.exitStatus, 0) << mode << "\n" << Describe(r);
    EXPECT_THAT(r.out, HasSubstr("Fast: 100 frames")) << mode;
    EXPECT_THAT(r.out, HasSubstr("0 incomplete, 0 lost")) << mode;
    // Not a terminal: no progress line, only the summary.
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << mode;
  }
}

// The simulator's pattern: byte i of a frame is (i + frame id) mod 256,
// except the first 8 bytes, which hold the frame id.
struct cImage {
  // The size, depth and colour type are taken from the PNG header as libpng reports them. They
  // stay zero when the file cannot be opened.
  uint32_t width = 0, height = 0;
  int depth = 0, colour = 0;
  std::vector<uint8_t> bytes;  // rows as stored (16-bit samples big-endian)
};

// Reports failure through an empty bytes vector, so callers must test that before they use the
// image.
cImage ReadPng(const std::string& path) {
  cImage image;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return image;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, which therefore has to be set before
  // the first reading call. This branch then releases both structs and the file, as the normal end
  // does.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    // The vector gets its full size before the rows are read. Without the clear, a file that
    // breaks off midway would pass for an image padded with zeros.
    image.bytes.clear();
    return image;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.depth = png_get_bit_depth(png, info);
  image.colour = png_get_color_type(png, info);
  // Valid only after png_read_info. A row of Deep, for example, is 64 samples of 2 bytes, 128 in
  // all.
  const size_t rowBytes = png_get_rowbytes(png, info);
  image.bytes.resize(rowBytes * image.height);
  // Reads each row once, from the top down, which is right for a PNG that is not interlaced.
  for (uint32_t y = 0; y < image.height; ++y) png_read_row(png, image.bytes.data() + y * rowBytes, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return image;
}

TEST_F(KtrTool, SnapshotWritesTheFramePatternAsPng) {
  // The three cameras cover each combination of depth and colour type checked here: 8-bit grey,
  // 16-bit grey and 8-bit RGB.
  struct {
    const char* camera;
    uint32_t width, height;
    int depth, colour;
    bool bigEndianSamples;  // 16-bit samples swapped from the frame's little-endian
  } const cases[] = {
      {"Fast", 64, 64, 8, PNG_COLOR_TYPE_GRAY, false},
      {"Deep", 64, 32, 16, PNG_COLOR_TYPE_GRAY, true},
      {"Colour", 32, 16, 8, PNG_COLOR_TYPE_RGB, false},
  };
  for (const auto& c : cases) {
    const std::string file = Path(std::string(c.camera) + ".png");
    const cToolResult r = RunFast({"snapshot", c.camera, file});
    ASSERT_EQ(r.exitStatus, 0) << c.camera << "\n" << Describe(r);
    EXPECT_THAT(r.out, HasSubstr(file));
    const cImage image = ReadPng(file);
    // Must be fatal: the eight bytes copied below would otherwise be read from an empty vector.
    ASSERT_FALSE(image.bytes.empty()) << c.camera;
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.depth, c.depth);
    EXPECT_EQ(image.colour, c.colour);
    // Back to the frame's byte order, then the pattern.
    std::vector<uint8_t> frame = image.bytes;
    // PNG stores 16-bit samples with the high byte first. Swapping each pair restores the frame's
    // order, which must happen before the frame id is read, as the id was swapped along with the
    // pixels.
    if (c.bigEndianSamples)
      for (size_t i = 0; i + 1 < frame.size(); i += 2) std::swap(frame[i], frame[i + 1]);
    uint64_t frameId = 0;
    // The first eight bytes are copied into the integer as they lie, so the id comes out right on
    // a little-endian machine.
    std::memcpy(&frameId, frame.data(), 8);
    // The index runs on across rows, because they were stored without gaps. The cast does the
    // wrapping: with frame id 3, byte 300 must be 303 mod 256 = 47.
    for (size_t i = 8; i < frame.size(); ++i)
      ASSERT_EQ(frame[i], static_cast<uint8_t>(i + frameId)) << c.camera << " byte " << i;
  }
}

TEST_F(KtrTool, SnapshotRefusesAPixelFormatPngCannotHold) {
  const std::string file = Path("packed.png");
  const cToolResult r = RunFast({"snapshot", "Packed", file});
  EXPECT_EQ(r.exitStatus, 1) << Describe(r);
  const auto lines = r.ErrLines();
  ASSERT_EQ(lines.size(), 1u) << Describe(r);
  EXPECT_THAT(lines[0], HasSubstr("cannot be written as PNG (supported: Mono8, Mono16, RGB8, BGR8)"));
  // A refused snapshot must not leave a file behind, not even an empty one.
  EXPECT_FALSE(std::ifstream(file).good());
}

TEST_F(KtrTool, SavedSettingsLoadBack) {
  const std::string file = Path("settings.xml");
  const cToolResult save = Run({"save", "SimCam-GEV-1", file});
  ASSERT_EQ(save.exitStatus, 0) << Describe(save);
  // These counts describe the simulated camera, so a feature or selector added to what is stored
  // there changes this text too.
  EXPECT_THAT(save.out, HasSubstr("16 features and 3 selectors (9 values) stored"));

  // The same file loads into the unchanged camera without a write ...
  const cToolResult same = Run({"load", "SimCam-GEV-1", file});
  ASSERT_EQ(same.exitStatus, 0) << Describe(same);
  EXPECT_THAT(same.out, HasSubstr("written: 0"));

  // ... and a changed value is written.
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  std::string changed = text.str();
  // The text holds no feature name, so the replacement hits the first writable integer stored as
  // 640. The closing angle bracket and the one that follows the number keep longer numbers from
  // matching.
  const std::string from = "Type=\"Integer\" Access=\"R/W\">640<";
  ASSERT_NE(changed.find(from), std::string::npos) << changed;
  changed.replace(changed.find(from), from.size(), "Type=\"Integer\" Access=\"R/W\">320<");
  folder_.Write("changed.xml", changed);
  const cToolResult load = Run({"load", "SimCam-GEV-1", Path("changed.xml")});
  ASSERT_EQ(load.exitStatus, 0) << Describe(load);
  EXPECT_THAT(load.out, HasSubstr("written: 1"));
}

TEST_F(KtrTool, LoadRefusesWhatIsNoRegularFileOfBoundedSizeAtOnce) {
  const std::string fifo = Path("fifo.xml");
  // Opening a pipe for reading normally waits for a writer, and none ever comes here, so the tool
  // has to look at the file's type before it opens it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Even the folder's name ends in .xml, because load turns other names away with a usage error
  // before it looks at the file.
  const std::string folder = Path("folder.xml");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // Sparse: a terabyte that takes no room on the disk.
  const std::string huge = folder_.Write("huge.xml", "<CameraSettings/>");
  // The shift gives 2 to the power of 40 bytes, 16384 times the 64 MiB limit.
  ASSERT_EQ(truncate(huge.c_str(), off_t(1) << 40), 0);
  struct {
    std::string path;
    const char* cause;
  } const cases[] = {
      {fifo, "fifo.xml: no regular file"},
      {folder, "folder.xml: no regular file"},
      {huge, "huge.xml: larger than the 64 MiB a settings file may hold"},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const cToolResult r = Run({"load", c.path});
    // Reading the sparse file to its end within 30 seconds would take more than 36 GB a second, so
    // a pass shows that the size was checked first.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << c.path;
    EXPECT_EQ(r.exitStatus, 1) << c.path << "\n" << Describe(r);
    const auto lines = r.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << c.path << "\n" << Describe(r);
    EXPECT_THAT(lines[0], HasSubstr(c.cause));
  }
}

// Camera texts that are no valid UTF-8 still give valid JSON: each broken
// sequence becomes U+FFFD, as a strict UTF-8 decoder replaces it.
TEST_F(KtrTool, JsonReplacesInvalidUtf8InCameraTexts) {
  // A lone 0xFF, a lead byte without its continuation, a valid euro sign and
  // an encoded surrogate (three bytes, each ill-formed on its own).
  const std::string user = "a\xff" "b\xc3" "c\xe2\x82\xac\xed\xa0\x80";
  // The bytes go into the XML raw. The model has one broken byte at its end, while the user name
  // mixes broken and valid sequences.
  const std::string config = folder_.Write("odd.xml", "<KeltraSim><Interface id=\"GEV-0\" tlType=\"GEV\">"
                                                      "<Camera id=\"Odd\" serial=\"O001\" model=\"M\xff\" userName=\"" +
                                                          user + "\"/></Interface></KeltraSim>");
  const std::vector<std::vector<std::string>> commands = {
      {"--json", "list"},
      {"--json", "info", "Odd"},
      {"--json", "features", "Odd", "--all"},
      {"--json", "get", "Odd", "DeviceUserID", "DeviceModelName"},
  };
  for (const auto& args : commands) {
    const cToolResult r = RunTool(args, folder_.Path(), {{"KELTRA_SIM_CONFIG", config}});
    ASSERT_EQ(r.exitStatus, 0) << args[1] << "\n" << Describe(r);
    EXPECT_TRUE(IsJson(r.out, folder_.Path())) << args[1] << "\n" << r.out;
    // The other commands are checked for valid JSON alone. This one also pins down the exact text.
    if (args[1] == "get") {
      // The lone 0xFF and the cut-off lead byte give one replacement each, and the three surrogate
      // bytes give three. Replacements are printed as escapes, whereas the valid euro sign passes
      // through as its own three bytes.
      EXPECT_THAT(r.out, HasSubstr("\"DeviceUserID\": \"a\\ufffdb\\ufffdc\xe2\x82\xac\\ufffd\\ufffd\\ufffd\""));
      EXPECT_THAT(r.out, HasSubstr("\"DeviceModelName\": \"M\\ufffd\""));
    }
  }
}

TEST_F(KtrTool, EventsShowTheCameraEventsOfAStream) {
  // The built-in camera delivers at 30 Hz, so one second holds many frames, although a single
  // event of each kind is enough for the checks.
  const cToolResult r = Run({"events", "--seconds", "1"});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  for (const char* text : {"event notifications on: ExposureEnd, FrameStart, FrameEnd", "event FrameStart",
                           "event ExposureEnd", "event FrameEnd  timestamp"})
    EXPECT_THAT(r.out, HasSubstr(text));
}

TEST_F(KtrTool, ChunkPrintsTheChunkFeaturesOfEachFrame) {
  const cToolResult r = RunFast({"chunk", "Fast", "--frames", "3"});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  // The names are matched up to the equals sign, which leaves the values free to vary from frame
  // to frame.
  for (const char* text : {"ChunkAcquisitionFrameCount=", "ChunkUserValue=", "ChunkExposureTime=", "ChunkGain="})
    EXPECT_THAT(r.out, HasSubstr(text));
}

TEST_F(KtrTool, WithoutAProducerItSaysHowToConfigureOne) {
  // An empty variable must be treated like one that is not set.
  const cToolResult none = RunTool({"list"}, folder_.Path(), {{"GENICAM_GENTL64_PATH", ""}});
  // Status 4 stands for a start without a usable producer, apart from 1 for a refused request and
  // 2 for a wrong command line.
  EXPECT_EQ(none.exitStatus, 4) << Describe(none);
  ASSERT_EQ(none.ErrLines().size(), 1u) << Describe(none);
  EXPECT_THAT(none.err, HasSubstr("GENICAM_GENTL64_PATH"));
  EXPECT_THAT(none.err, HasSubstr("--sim"));

  const cToolResult sim = RunTool({"--sim", "list"}, folder_.Path(), {{"GENICAM_GENTL64_PATH", ""}});
  ASSERT_EQ(sim.exitStatus, 0) << Describe(sim);
  EXPECT_THAT(sim.out, HasSubstr("SimCam-GEV-1"));
}

TEST_F(KtrTool, DemoRunsEveryStepOnTheSimulator) {
  // The output folder is not created by the test, so the demo has to make it.
  const cToolResult r = RunTool({"demo", "--sim", "--out", Path("demo")}, folder_.Path(), {{"GENICAM_GENTL64_PATH", ""}});
  ASSERT_EQ(r.exitStatus, 0) << Describe(r);
  EXPECT_THAT(r.out, HasSubstr("6 of 6 steps ok"));
  // Decoding the picture proves more than its existence: a damaged PNG would come back with no
  // bytes.
  EXPECT_FALSE(ReadPng(Path("demo/ktr-demo.png")).bytes.empty());
  EXPECT_TRUE(std::ifstream(Path("demo/ktr-demo-settings.xml")).good());
}

}  // namespace
}  // namespace ktr_tool_test
