// The demo on the simulator shows a camera-like picture: colour bars.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "cToolRun.h"

namespace ktr_tool_test {
namespace {

TEST(KtrDemoImage, SnapshotShowsColourBars) {
  cTempFolder folder;
  const cToolResult r = RunTool({"demo", "--sim", "--out", folder.Path() + "/demo"}, folder.Path(),
                                {{"GENICAM_GENTL64_PATH", ""}});
  ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("TestPattern   = ColorBars"), std::string::npos) << r.out;

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (folder.Path() + "/demo/ktr-demo.png").c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  ASSERT_GE(image.width, 8u);
  // The middle of each of the eight bars on the middle line: white, yellow,
  // cyan, green, magenta, red, blue, black.
  const int bars[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
  const size_t line = size_t(image.height / 2) * image.width * 3;
  for (uint32_t bar = 0; bar < 8; ++bar) {
    const size_t at = line + (size_t(bar) * image.width / 8 + image.width / 16) * 3;
    for (size_t c = 0; c < 3; ++c) {
      if (bars[bar][c])
        EXPECT_GT(rgb[at + c], 200) << "bar " << bar << " channel " << c;
      else
        EXPECT_EQ(rgb[at + c], 0) << "bar " << bar << " channel " << c;
    }
  }
}

}  // namespace
}  // namespace ktr_tool_test
