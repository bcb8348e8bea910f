// Where register descriptions come from: the URL forms a port reports, the
// files they name and the ZIP archives they may be packed in. URLs, files
// and archives come from devices, so every bound is checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ktr/devices/DescriptionUrl.h"
#include "ktr/devices/ZipArchive.h"
#include "llk/platform/Files.h"

namespace ktr_test {
namespace {

using Location = ktr::cDescriptionLocation;

struct cUrlCase {
  const char* url;
  llk::Status status;
  Location::eKind kind;
  bool zipped;
  bool addressValid;
  uint64_t address;
  uint64_t length;
  const char* path;
};

TEST(DescriptionUrl, ParsesTheLocalAndFileForms) {
  const cUrlCase cases[] = {
      {"Local:Desc.ZIP;1000;2A0", 0, Location::kLocal, true, true, 0x1000, 0x2A0, ""},
      {"Local:desc.xml;  1a2b ; 100?SchemaVersion=1.1.0", 0, Location::kLocal, false, true, 0x1A2B,
       0x100, ""},
      {"local:///sim.zip;10000;2A3F", 0, Location::kLocal, true, true, 0x10000, 0x2A3F, ""},
      {"LOCAL:x.Xml;ffffffffffffffff;1", 0, Location::kLocal, false, true, UINT64_MAX, 1, ""},
      // The length reads up to its first other character.
      {"Local:d.xml;0;10zz", 0, Location::kLocal, false, true, 0, 0x10, ""},
      {"Local:desc.txt;0;10", 4, Location::kLocal, false, false, 0, 0, ""},
      // An address that is no hexadecimal number: nothing to read.
      {"Local:desc.xml;0x100;10", 0, Location::kLocal, false, false, 0, 0, ""},
      {"Local:desc.xml;;10", 0, Location::kLocal, false, false, 0, 0, ""},
      {"Local:desc.xml;10000000000000000;10", 0, Location::kLocal, false, false, 0, 0, ""},
      {"Local:desc.xml;100", 4, Location::kLocal, false, false, 0, 0, ""},
      {"Local:desc.xml;100;", 4, Location::kLocal, false, false, 0, 0, ""},
      {"Local:desc.xml;", 4, Location::kLocal, false, false, 0, 0, ""},
      {"Local:desc.xml", 4, Location::kLocal, false, false, 0, 0, ""},
      // Lengths from the device: empty, overflowing and absurd ones are refused.
      {"Local:desc.xml;100;0", 4, Location::kLocal, false, true, 0x100, 0, ""},
      {"Local:desc.xml;100;zz", 4, Location::kLocal, false, true, 0x100, 0, ""},
      {"Local:desc.xml;100;ffffffffffffffff", 4, Location::kLocal, false, true, 0x100, 0, ""},
      {"Local:desc.xml;100;123456789abcdef0123", 4, Location::kLocal, false, true, 0x100, 0, ""},
      {"Local:desc.xml;100;10000001", 4, Location::kLocal, false, true, 0x100, 0, ""},
      {"Local:desc.xml;100;10000000", 0, Location::kLocal, false, true, 0x100, 0x10000000, ""},
      {"Local:", 4, Location::kLocal, false, false, 0, 0, ""},
      {"File:///C|/Program%20Files/x/desc.xml?SchemaVersion=1.0.0", 0, Location::kFile, false, false,
       0, 0, "/C:/Program Files/x/desc.xml"},
      {"file:////opt/cam/Desc.ZIP", 0, Location::kFile, true, false, 0, 0, "/opt/cam/Desc.ZIP"},
      {"File:///opt/cam/desc.xml", 0, Location::kFile, false, false, 0, 0, "/opt/cam/desc.xml"},
      // The final extension decides before what the name contains.
      {"File:///opt/a.zip.d/desc.xml", 0, Location::kFile, false, false, 0, 0, "/opt/a.zip.d/desc.xml"},
      {"File:///opt/desc.xml.zip", 0, Location::kFile, true, false, 0, 0, "/opt/desc.xml.zip"},
      {"File:///opt/desc.zip.old", 0, Location::kFile, true, false, 0, 0, "/opt/desc.zip.old"},
      {"File:///opt/100%/d%2.xml", 0, Location::kFile, false, false, 0, 0, "/opt/100%/d%2.xml"},
      {"File:///opt/desc.txt", 4, Location::kFile, false, false, 0, 0, ""},
      {"File:/opt/desc.xml", 4, Location::kFile, false, false, 0, 0, ""},
      {"File:", 4, Location::kFile, false, false, 0, 0, ""},
      // Paths from the device that would cut the name short or leave the host.
      {"File:///opt/desc.xml%00.txt", 4, Location::kFile, false, false, 0, 0, ""},
      {"File://///server/share/desc.xml", 4, Location::kFile, false, false, 0, 0, ""},
      {"File:///%2F%2Fserver/desc.xml", 4, Location::kFile, false, false, 0, 0, ""},
      {"File:///\\\\.\\device\\desc.xml", 4, Location::kFile, false, false, 0, 0, ""},
      {"http://host/desc.xml", 4, Location::kLocal, false, false, 0, 0, ""},
      {"", 4, Location::kLocal, false, false, 0, 0, ""},
  };
  for (const cUrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    Location location;
    ASSERT_EQ(ktr::ParseDescriptionUrl(c.url, &location), c.status);
    if (c.status != 0) continue;
    EXPECT_EQ(location.kind, c.kind);
    EXPECT_EQ(location.zipped, c.zipped);
    if (c.kind == Location::kLocal) {
      EXPECT_EQ(location.addressValid, c.addressValid);
      if (c.addressValid) {
        EXPECT_EQ(location.address, c.address);
        EXPECT_EQ(location.length, c.length);
      }
    } else {
      EXPECT_EQ(location.path, c.path);
    }
  }
}

// ---- files named by a device ----

class DescriptionFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(::testing::TempDir()) / ("ktr-file-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(DescriptionFile, ReadsRegularFilesUpToTheCapacity) {
  const std::string path = (folder_ / "desc.xml").string();
  std::ofstream(path) << "0123456789";
  uint64_t size = 0;
  ASSERT_EQ(llk::platform::ReadRegularFile(path.c_str(), nullptr, &size), 0u);
  EXPECT_EQ(size, 10u);
  char buffer[16] = {};
  size = 4;
  ASSERT_EQ(llk::platform::ReadRegularFile(path.c_str(), buffer, &size), 0u);
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(buffer, "0123");
  size = sizeof buffer;
  ASSERT_EQ(llk::platform::ReadRegularFile(path.c_str(), buffer, &size), 0u);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(llk::platform::ReadRegularFile((folder_ / "none.xml").c_str(), nullptr, &size),
            llk::kNotFound);
}

TEST_F(DescriptionFile, RefusesWhatIsNoRegularFileWithoutBlocking) {
  // A FIFO without a writer would block an ordinary open for ever.
  const std::string fifo = (folder_ / "desc.xml").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  uint64_t size = 0;
  EXPECT_EQ(llk::platform::ReadRegularFile(fifo.c_str(), nullptr, &size), llk::kRejected);
  EXPECT_EQ(llk::platform::ReadRegularFile(folder_.c_str(), nullptr, &size), llk::kRejected);
  EXPECT_EQ(llk::platform::ReadRegularFile("/dev/zero", nullptr, &size), llk::kRejected);
}

TEST_F(DescriptionFile, ADescriptionFileIsCappedLikeADevicesLength) {
  const std::string path = (folder_ / "big.xml").string();
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(ktr::kMaxDescriptionSize)), 0);  // sparse: no disk used
  uint64_t size = 0;
  ASSERT_EQ(ktr::ReadDescriptionFile(path, nullptr, &size), 0u);
  EXPECT_EQ(size, ktr::kMaxDescriptionSize);
  ASSERT_EQ(ftruncate(fd, off_t(ktr::kMaxDescriptionSize + 1)), 0);
  close(fd);
  size = 7;
  EXPECT_EQ(ktr::ReadDescriptionFile(path, nullptr, &size), llk::kRejected);
  EXPECT_EQ(size, 0u);
  // A file that is not there is an empty description, not an error.
  size = 7;
  EXPECT_EQ(ktr::ReadDescriptionFile((folder_ / "none.xml").string(), nullptr, &size), 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(ktr::ReadDescriptionFile(folder_.string(), nullptr, &size), llk::kRejected);
}

// ---- ZIP archives ----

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
  deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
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

struct cZipSpec {
  uint16_t method = 8;
  uint16_t flags = 0;
  bool sizesInHeader = true;  // false: zero sizes, a data descriptor and the central directory
  int64_t compressedDelta = 0;
  int64_t uncompressedDelta = 0;
  uint16_t extra = 0;
};

// One entry, as a device stores it.
std::vector<uint8_t> Zip(const std::string& text, const cZipSpec& spec = {}) {
  const std::vector<uint8_t> data =
      spec.method == 8 ? RawDeflate(text) : std::vector<uint8_t>(text.begin(), text.end());
  const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size());
  const std::string name = "desc.xml";
  const uint32_t compressed = static_cast<uint32_t>(data.size() + spec.compressedDelta);
  const uint32_t uncompressed = static_cast<uint32_t>(text.size() + spec.uncompressedDelta);
  std::vector<uint8_t> zip;
  Put32(zip, 0x04034b50); Put16(zip, 20); Put16(zip, spec.flags); Put16(zip, spec.method);
  Put32(zip, 0);
  Put32(zip, spec.sizesInHeader ? crc : 0);
  Put32(zip, spec.sizesInHeader ? compressed : 0);
  Put32(zip, spec.sizesInHeader ? uncompressed : 0);
  Put16(zip, name.size()); Put16(zip, spec.extra);
  zip.insert(zip.end(), name.begin(), name.end());
  zip.insert(zip.end(), spec.extra, 0);
  zip.insert(zip.end(), data.begin(), data.end());
  if (spec.sizesInHeader) return zip;
  Put32(zip, 0x08074b50); Put32(zip, crc); Put32(zip, compressed); Put32(zip, uncompressed);
  const uint32_t directory = zip.size();
  Put32(zip, 0x02014b50); Put16(zip, 20); Put16(zip, 20); Put16(zip, spec.flags);
  Put16(zip, spec.method); Put32(zip, 0); Put32(zip, crc); Put32(zip, compressed);
  Put32(zip, uncompressed); Put16(zip, name.size()); Put16(zip, 0); Put16(zip, 0); Put16(zip, 0);
  Put16(zip, 0); Put32(zip, 0); Put32(zip, 0);
  zip.insert(zip.end(), name.begin(), name.end());
  const uint32_t directorySize = zip.size() - directory;
  Put32(zip, 0x06054b50); Put16(zip, 0); Put16(zip, 0); Put16(zip, 1); Put16(zip, 1);
  Put32(zip, directorySize); Put32(zip, directory); Put16(zip, 0);
  return zip;
}

std::string Unpacked(const std::vector<char>& text) {
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\0');
  return std::string(text.data());
}

TEST(DescriptionZip, UnpacksTheFirstEntryAsTerminatedText) {
  const std::string xml = "<RegisterDescription>" + std::string(3000, 'x') + "</RegisterDescription>";
  struct {
    const char* what;
    cZipSpec spec;
  } cases[] = {
      {"deflated", {}},
      {"with an extra field", {.extra = 9}},
      {"stored", {.method = 0}},
      {"sizes in a data descriptor", {.flags = 8, .sizesInHeader = false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> zip = Zip(xml, c.spec);
    std::vector<char> text;
    ASSERT_EQ(ktr::UnpackDescription(zip.data(), zip.size(), &text), 0u);
    EXPECT_EQ(Unpacked(text), xml);
    EXPECT_EQ(text.size(), xml.size() + 1);
  }
}

TEST(DescriptionZip, RefusesArchivesThatDoNotHoldWhatTheyAnnounce) {
  const std::string xml(4000, 'y');
  const std::vector<uint8_t> good = Zip(xml);
  std::vector<uint8_t> longExtra = good;  // claims an extra field the bytes do not hold
  longExtra[28] = longExtra[29] = 0xFF;
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no local header signature", std::vector<uint8_t>(good.begin() + 1, good.end())},
      {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"data beyond the bytes read", std::vector<uint8_t>(good.begin(), good.end() - 10)},
      {"compressed size beyond the bytes", Zip(xml, {.compressedDelta = 64})},
      {"name and extra beyond the bytes", longExtra},
      {"inflates to fewer bytes than announced", Zip(xml, {.uncompressedDelta = 100})},
      {"inflates to more bytes than announced", Zip(xml, {.uncompressedDelta = -100})},
      {"uncompressed size above 256 MiB", Zip(xml, {.uncompressedDelta = (256 << 20)})},
      {"stored with differing sizes", Zip(xml, {.method = 0, .uncompressedDelta = 1})},
      {"truncated stream", Zip(xml, {.compressedDelta = -20})},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> text = {'x'};
    EXPECT_EQ(ktr::UnpackDescription(c.bytes.data(), c.bytes.size(), &text), 1u);
    EXPECT_TRUE(text.empty());
  }
  // Where it ends is where the caller's buffer ends: the check must look at
  // the size given, not at bytes that happen to follow.
  std::vector<uint8_t> padded = good;
  padded.resize(padded.size() + 4096, 0);
  std::vector<char> text;
  EXPECT_EQ(ktr::UnpackDescription(padded.data(), good.size() - 1, &text), 1u);
}

}  // namespace
}  // namespace ktr_test
