// The chunk port an ancillary-data object serves from its copy: ranges at
// the edges of the copy, and addresses and lengths whose sum wraps around.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ktr/acquisition/cAncillaryData.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/text/cString.h"

namespace ktr_test {
namespace {

TEST(AncillaryData, ChunkPortReadsOnlyInsideTheCopy) {
  llk::ScopedPool pool;
  uint8_t buffer[64] = {};
  for (uint8_t i = 0; i < 20; ++i) buffer[16 + 8 + i] = static_cast<uint8_t>(0x40 + i);
  KtrFrame frame{};
  frame.buffer = buffer;
  frame.bufferSize = sizeof buffer;
  frame.imageSize = 16;
  frame.chunkDataSize = 20;
  llk::Ref<ktr::cAncillaryData> data =
      ktr::cAncillaryData::Create(frame, llk::cString::WithText("key", false));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->ChunkDataSize(), 20u);

  struct cCase {
    uint64_t address, length;
    llk::Status expected;
  };
  const cCase cases[] = {
      {0, 20, llk::kOk},
      {16, 4, llk::kOk},
      {20, 0, llk::kOk},
      {21, 0, llk::kLimitReached},
      {0, 21, llk::kLimitReached},
      {17, 4, llk::kLimitReached},
      {UINT64_MAX, 8, llk::kLimitReached},
      {4, UINT64_MAX - 3, llk::kLimitReached},  // the sum wraps to 0
      {UINT64_MAX - 3, 8, llk::kLimitReached},  // the sum wraps to 4
  };
  for (const cCase& c : cases) {
    uint8_t out[32];
    std::memset(out, 0xEE, sizeof out);
    uint64_t done = 99;
    EXPECT_EQ(data->Read(0, c.address, c.length, out, &done), c.expected)
        << c.address << " + " << c.length;
    if (c.expected == llk::kOk) {
      EXPECT_EQ(done, c.length);
      if (c.length) {
        EXPECT_EQ(out[0], 0x40 + c.address);
      }
    } else {
      EXPECT_EQ(done, 0u);
      EXPECT_EQ(out[0], 0xEE);
    }
  }
  uint64_t done = 0;
  EXPECT_EQ(data->Write(0, 0, 4, buffer, &done), llk::kNotSupported);
}

}  // namespace
}  // namespace ktr_test
