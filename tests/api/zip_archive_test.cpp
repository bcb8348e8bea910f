// Register descriptions inside ZIP archives.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "ktr/devices/ZipArchive.h"

namespace {

struct FileSpec {
  std::string name;
  std::string content;
  bool deflate;
};

// Writes the low byte first, as ZIP requires. Put32 builds on this, so 0x04034b50 comes out as the
// bytes 50 4B 03 04, which begin with "PK".
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

std::vector<uint8_t> RawDeflate(const std::string& text) {
  z_stream s{};
  // Negative window bits make zlib leave out its own header and checksum. ZIP method 8 stores such
  // a bare stream and keeps the CRC in its own headers.
  deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size, so the single call with Z_FINISH can complete without
  // a loop. The buffer is then cut to the bytes really written.
  std::vector<uint8_t> out(deflateBound(&s, text.size()));
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// A minimal but complete archive: local headers, central directory, end record.
std::vector<uint8_t> MakeZip(const std::vector<FileSpec>& files, uint16_t flags = 0) {
  std::vector<uint8_t> zip, central;
  for (const FileSpec& f : files) {
    const std::vector<uint8_t> data =
        f.deflate ? RawDeflate(f.content) : std::vector<uint8_t>(f.content.begin(), f.content.end());
    // The checksum covers the original content, not the compressed bytes, so it is the same for a
    // stored and a deflated entry.
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(f.content.data()), f.content.size());
    // Taken before the local header is added, so that it points to the header's first byte. The
    // central directory entry uses it to find the file.
    const uint32_t offset = zip.size();
    const uint16_t method = f.deflate ? 8 : 0;
    Put32(zip, 0x04034b50); Put16(zip, 20); Put16(zip, flags); Put16(zip, method);
    Put32(zip, 0); Put32(zip, crc); Put32(zip, data.size()); Put32(zip, f.content.size());
    Put16(zip, f.name.size()); Put16(zip, 0);
    zip.insert(zip.end(), f.name.begin(), f.name.end());
    zip.insert(zip.end(), data.begin(), data.end());
    Put32(central, 0x02014b50); Put16(central, 20); Put16(central, 20); Put16(central, flags);
    Put16(central, method); Put32(central, 0); Put32(central, crc); Put32(central, data.size());
    Put32(central, f.content.size()); Put16(central, f.name.size()); Put16(central, 0);
    Put16(central, 0); Put16(central, 0); Put16(central, 0); Put32(central, 0); Put32(central, offset);
    central.insert(central.end(), f.name.begin(), f.name.end());
  }
  const uint32_t directoryOffset = zip.size();
  zip.insert(zip.end(), central.begin(), central.end());
  Put32(zip, 0x06054b50); Put16(zip, 0); Put16(zip, 0); Put16(zip, files.size());
  Put16(zip, files.size()); Put32(zip, central.size()); Put32(zip, directoryOffset); Put16(zip, 0);
  return zip;
}

std::string Text(const ktr::ZipEntry& e) { return std::string(e.data.begin(), e.data.end()); }

// An .xml file wins whatever its position, folder or letter case: "dir/Cam.XML" is chosen although
// "readme.txt" comes first. With no .xml present, the only file is taken.
TEST(ZipArchive, ExtractsStoredAndDeflatedDescriptionsPreferringXml) {
  const std::string xml(5000, 'x');
  struct Case {
    std::vector<FileSpec> files;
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
    for (const FileSpec& f : c.files) {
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
    // Starts with an empty buffer and ends one byte short of the whole archive, so a cut through
    // each of the headers is covered.
    EXPECT_NE(ktr::ExtractDescription(good.data(), n, &entry), 0u) << "size " << n;
  }
  auto corrupted = good;
  // The local header takes 30 bytes and the name "cam.xml" 7, so the data starts at 37 and this is
  // its fourth byte.
  corrupted[40] ^= 0x55;  // inside the deflated data
  EXPECT_NE(ktr::ExtractDescription(corrupted.data(), corrupted.size(), &entry), 0u);

  // Bit 0 of the flags marks an entry as encrypted. The content itself is plain, so the refusal
  // must come from the flag.
  const auto encrypted = MakeZip({{"cam.xml", "abc", false}}, 1);
  EXPECT_EQ(ktr::ExtractDescription(encrypted.data(), encrypted.size(), &entry), llk::kNotSupported);
  // With no files only the end record is left. That is a valid archive, so the result is "not
  // found" and not a damage error.
  const auto empty = MakeZip({});
  EXPECT_EQ(ktr::ExtractDescription(empty.data(), empty.size(), &entry), llk::kNotFound);
  EXPECT_FALSE(ktr::LooksLikeZip("<?xml", 5));
}

}  // namespace
