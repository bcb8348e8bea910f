// Register descriptions inside ZIP archives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZipBuilder.h"
#include "ktr/devices/ZipArchive.h"

namespace ktr_test {
namespace {

// Builds small archives in memory and checks which entry is extracted, that its bytes come back
// intact, and how unusable archives are refused. MakeZip turns a file list into archive bytes, and
// ExtractDescription fills a ZipEntry and returns 0 on success. Text then turns the entry's bytes
// into a string to compare with the original content.
std::string Text(const ktr::ZipEntry& e) { return std::string(e.data.begin(), e.data.end()); }

// An .xml entry wins over an earlier one of another type, even in a subdirectory and in mixed
// case; a lone file of another type is still taken.
TEST(ZipArchive, ExtractsStoredAndDeflatedDescriptionsPreferringXml) {
  const std::string xml(5000, 'x');
  struct Case {
    std::vector<cZipFile> files;
    std::string expectedName;
  } cases[] = {
      {{{"cam.xml", xml, true}}, "cam.xml"},
      {{{"cam.xml", xml, false}}, "cam.xml"},
      {{{"readme.txt", "hello", false}, {"dir/Cam.XML", xml, true}}, "dir/Cam.XML"},
      {{{"only.bin", "abc", true}}, "only.bin"},
  };
  for (const Case& c : cases) {
    const auto zip = MakeZip(c.files);
    ASSERT_TRUE(ktr::LooksLikeZip(zip.data(), zip.size()));
    ktr::ZipEntry entry;
    ASSERT_EQ(ktr::ExtractDescription(zip.data(), zip.size(), &entry), 0u) << c.expectedName;
    EXPECT_EQ(entry.name, c.expectedName);
    for (const cZipFile& f : c.files) {
      if (f.name == c.expectedName) {
        EXPECT_EQ(Text(entry), f.content);
      }
    }
  }
}

TEST(ZipArchive, RefusesDamagedOrUnsupportedArchives) {
  const auto good = MakeZip({{"cam.xml", std::string(300, 'a'), true}});
  ktr::ZipEntry entry;
  // Every truncation is refused, never read beyond the buffer.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_NE(ktr::ExtractDescription(good.data(), n, &entry), 0u) << "size " << n;
  }
  // The 30-byte local header and the 7 bytes of "cam.xml" put the data at offset 37, so byte 40
  // falls inside it.
  auto corrupted = good;
  corrupted[40] ^= 0x55;  // inside the deflated data
  EXPECT_NE(ktr::ExtractDescription(corrupted.data(), corrupted.size(), &entry), 0u);

  // Bit 0 of the ZIP general purpose flags marks an entry as encrypted.
  const auto encrypted = MakeZip({{"cam.xml", "abc", false}}, {.flags = 1});
  EXPECT_EQ(ktr::ExtractDescription(encrypted.data(), encrypted.size(), &entry), llk::kNotSupported);
  const auto empty = MakeZip({});
  EXPECT_EQ(ktr::ExtractDescription(empty.data(), empty.size(), &entry), llk::kNotFound);
  EXPECT_FALSE(ktr::LooksLikeZip("<?xml", 5));
}

// What the central directory claims is checked before anything is allocated,
// and the output grows only as the data unpacks.
TEST(ZipArchive, ClaimedSizesCostNoMemoryBeyondTheData) {
  const std::string noise = Noise(128 << 10);
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // Smallest claim first: each shows before a larger one raised the peak.
      {"a claim the compressed size allows, the data falls short of",
       MakeZip({{"cam.xml", noise, true}}, {.uncompressedDelta = 100 << 20})},
      {"above the cap of 256 MiB", MakeZip({{"cam.xml", noise, true}}, {.uncompressedDelta = 257 << 20})},
      {"1 GiB claimed for a few bytes", MakeZip({{"cam.xml", "<x/>", true}}, {.uncompressedDelta = 1 << 30})},
      {"4 GiB claimed", MakeZip({{"cam.xml", "<x/>", true}}, {.uncompressedDelta = 0xFFFFFF00})},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ktr::ZipEntry entry;
    const long before = PeakRssKiB();
    EXPECT_EQ(ktr::ExtractDescription(c.bytes.data(), c.bytes.size(), &entry), llk::kFailure);
    EXPECT_LT(PeakRssKiB() - before, 32 << 10) << "KiB more at the peak";
  }
  // What the data does hold still comes out whole.
  const auto zip = MakeZip({{"cam.xml", noise, true}});
  ktr::ZipEntry entry;
  ASSERT_EQ(ktr::ExtractDescription(zip.data(), zip.size(), &entry), 0u);
  EXPECT_EQ(Text(entry), noise);
}

}  // namespace
}  // namespace ktr_test
