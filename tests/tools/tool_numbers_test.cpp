// The tool's numbers in a process whose locale has a decimal comma, as in a
// program that switched to the user's locale and runs the commands in
// process: they are read and written with a decimal point all the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "KeltraC.h"
#include "NumberText.h"
#include "cCommandLine.h"
#include "cFeatureValue.h"
#include "cJsonWriter.h"
#include "cStreamer.h"
#include "Commands.h"
#include "tests/support/CommaLocale.h"

namespace ktr_tool_test {
namespace {

using namespace ktrtool;

TEST(ToolNumbers, ParsingTakesADecimalPointAndTheWholeText) {
  KTR_USE_COMMA_LOCALE(locale);
  const struct {
    const char* text;
    bool ok;
    int64_t value;
    bool outOfRange;
  } integers[] = {
      {" 42 ", true, 42, false},
      {"+7", true, 7, false},
      {"-0x10", true, -16, false},
      {"0X1f", true, 31, false},
      {"010", true, 10, false},  // decimal: no octal form
      {"9223372036854775807", true, std::numeric_limits<int64_t>::max(), false},
      {"-9223372036854775808", true, std::numeric_limits<int64_t>::min(), false},
      {"9223372036854775808", false, 0, true},
      {"-0x8000000000000001", false, 0, true},
      {"", false, 0, false},
      {"0x", false, 0, false},
      {"1.5", false, 0, false},
      {"4 2", false, 0, false},
      {"--1", false, 0, false},
      {"+-1", false, 0, false},
  };
  for (const auto& c : integers) {
    int64_t value = 0;
    bool outOfRange = false;
    EXPECT_EQ(ParseInteger(c.text, &value, &outOfRange), c.ok) << c.text;
    EXPECT_EQ(outOfRange, c.outOfRange) << c.text;
    EXPECT_EQ(value, c.value) << c.text;  // untouched on failure
  }
  const struct {
    const char* text;
    bool ok;
    double value;
  } floats[] = {
      {"2500.5", true, 2500.5}, {" -1e3 ", true, -1000}, {"+.5", true, 0.5}, {"7", true, 7},
      {"2500,5", false, 0},     {"inf", false, 0},       {"nan", false, 0},  {"1e400", false, 0},
      {"+-1", false, 0},        {"0x10", false, 0},      {"", false, 0},
  };
  for (const auto& c : floats) {
    double value = 0;
    EXPECT_EQ(ParseFloat(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;  // untouched on failure
  }
  EXPECT_EQ(FloatText(2500.5), "2500.5");
  EXPECT_EQ(FixedText(29.94, 1), "29.9");
}

TEST(ToolNumbers, OptionsSummariesAndJsonUseADecimalPoint) {
  KTR_USE_COMMA_LOCALE(locale);
  cStreamStats stats;
  stats.frames = stats.complete = 100;
  stats.bytes = 30'720'000;
  stats.seconds = 3.34;
  // 99 intervals between the first frame and the last.
  stats.span = 3.31;
  stats.spanBytes = 30'412'800;
  EXPECT_EQ(stats.Summary(), "100 frames in 3.34 s: 29.9 fps, 9.19 MB/s, 0 incomplete, 0 lost");

  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  {
    cJsonWriter json(out);
    json.BeginArray();
    JsonFeatureValue(json, KtrTypeFloat, cFeatureReading{KtrStatusOk, "2500.5"});
    JsonFeatureValue(json, KtrTypeInteger, cFeatureReading{KtrStatusOk, "-42"});
    json.EndArray();
  }
  std::fclose(out);
  EXPECT_EQ(std::string(text, size), "[\n  2500.5,\n  -42\n]\n");
  std::free(text);

  cCommandLine line({"stream", "--seconds", "0.5", "--frames", "12"});
  line.Declare({}, {"seconds", "frames"});
  EXPECT_EQ(line.Double("seconds"), 0.5);
  EXPECT_EQ(line.Unsigned("frames"), 12u);
}

// The simulator's first camera, opened before the locale changes.
class ToolFeatureNumbers : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("GENICAM_GENTL64_PATH", KTR_SIM_DIR, 1);
    ASSERT_EQ(KtrStartup(), KtrStatusOk);
    ASSERT_EQ(KtrCameraOpen("SimCam-GEV-1", KtrAccessControl, &camera_), KtrStatusOk);
  }
  void TearDown() override {
    if (camera_) KtrCameraClose(camera_);
    KtrShutdown();
  }
  KtrHandle camera_ = nullptr;
};

// Writes parse the text the user gave, reads give it back as written.
TEST_F(ToolFeatureNumbers, WritesAndReadsUseADecimalPoint) {
  KTR_USE_COMMA_LOCALE(locale);
  EXPECT_NO_THROW(WriteFeature(camera_, "ExposureTime", "2500.5"));
  EXPECT_NO_THROW(WriteFeature(camera_, "Width", "0x140"));
  EXPECT_EQ(ReadFeature(camera_, "ExposureTime", KtrTypeFloat).text, "2500.5");
  EXPECT_EQ(ReadFeature(camera_, "Width", KtrTypeInteger).text, "320");
}

}  // namespace
}  // namespace ktr_tool_test
