// Where register descriptions come from: the URL forms a port reports, the
// files they name and the ZIP archives they may be packed in. URLs, files
// and archives come from devices, so every bound is checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ZipBuilder.h"
#include "ktr/devices/DescriptionUrl.h"
#include "ktr/devices/ZipArchive.h"
#include "llk/platform/Files.h"

namespace ktr_test {
namespace {

using Location = ktr::cDescriptionLocation;

// Follows a device's description from the URL that names it, through a file read, to the unpacked
// text, testing each stage on its own. URL rows pair an input with the expected status and parsed
// location. The file tests work in a folder made for each test and use the size argument both as
// capacity and as result. The ZIP tests build archives in memory, some with altered header values,
// and unpack them. Refusals are checked together with what they leave behind, such as a size of
// zero or an empty text.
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
  // Address and length are hexadecimal without a prefix, so 2A0 is 672 bytes. The length limit is
  // inclusive: 10000000 is 256 MiB and passes, 10000001 is refused. In file URLs the bar after a
  // drive letter becomes a colon, %20 becomes a space and the query is cut off, while an
  // incomplete escape such as d%2.xml stays as it is.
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
    // A refused URL is checked for its status alone, so the remaining columns of rows with status
    // 4 are not compared.
    if (c.status != 0) continue;
    EXPECT_EQ(location.kind, c.kind);
    EXPECT_EQ(location.zipped, c.zipped);
    if (c.kind == Location::kLocal) {
      // A local URL may parse with status 0 and still have no usable address. Callers have to look
      // at addressValid before they use address or length, so these two are compared only when it
      // is set.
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
    // The process id keeps test processes that run at the same time out of each other's folder,
    // which TearDown deletes with everything in it.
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
  // Without a buffer the call only reports the file's size. With one, size goes in as the capacity
  // and comes out as the number of bytes read.
  ASSERT_EQ(llk::platform::ReadRegularFile(path.c_str(), nullptr, &size), 0u);
  EXPECT_EQ(size, 10u);
  char buffer[16] = {};
  size = 4;
  ASSERT_EQ(llk::platform::ReadRegularFile(path.c_str(), buffer, &size), 0u);
  EXPECT_EQ(size, 4u);
  // The read adds no terminator that this test relies on: the buffer starts as zeros, so after
  // four of the ten bytes the fifth is still zero and ends the string.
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
  // The name ends in .xml like a real description, so the kind of file is the one thing that can
  // cause the refusal.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  uint64_t size = 0;
  EXPECT_EQ(llk::platform::ReadRegularFile(fifo.c_str(), nullptr, &size), llk::kRejected);
  EXPECT_EQ(llk::platform::ReadRegularFile(folder_.c_str(), nullptr, &size), llk::kRejected);
  // A character device that never reaches its end, so reading until end of file would not finish.
  EXPECT_EQ(llk::platform::ReadRegularFile("/dev/zero", nullptr, &size), llk::kRejected);
}

TEST_F(DescriptionFile, ADescriptionFileIsCappedLikeADevicesLength) {
  const std::string path = (folder_ / "big.xml").string();
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // Exactly the maximum size must still be accepted; the next ftruncate adds a single byte, which
  // must be enough for a refusal.
  ASSERT_EQ(ftruncate(fd, off_t(ktr::kMaxDescriptionSize)), 0);  // sparse: no disk used
  uint64_t size = 0;
  ASSERT_EQ(ktr::ReadDescriptionFile(path, nullptr, &size), 0u);
  EXPECT_EQ(size, ktr::kMaxDescriptionSize);
  ASSERT_EQ(ftruncate(fd, off_t(ktr::kMaxDescriptionSize + 1)), 0);
  close(fd);
  // The 7 is a marker: a refused file has to set the size to zero and not leave the caller's old
  // value in place.
  size = 7;
  EXPECT_EQ(ktr::ReadDescriptionFile(path, nullptr, &size), llk::kRejected);
  EXPECT_EQ(size, 0u);
  // A file that is not there is an empty description, not an error.
  size = 7;
  EXPECT_EQ(ktr::ReadDescriptionFile((folder_ / "none.xml").string(), nullptr, &size), 0u);
  EXPECT_EQ(size, 0u);
  // A folder exists but is no regular file, so it is refused, unlike the missing file above, which
  // counts as empty.
  EXPECT_EQ(ktr::ReadDescriptionFile(folder_.string(), nullptr, &size), llk::kRejected);
}

// ---- ZIP archives ----

std::string Unpacked(const std::vector<char>& text) {
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\0');
  // The string ends at the first zero byte, so a stray zero inside the text would make it shorter
  // than the original and fail the comparison in the caller.
  return std::string(text.data());
}

TEST(DescriptionZip, UnpacksTheFirstEntryAsTerminatedText) {
  // The tags add 21 and 22 characters to the 3000, which makes 3043 bytes. The unpacked vector
  // must therefore hold 3044, the last one being the terminator.
  const std::string xml = "<RegisterDescription>" + std::string(3000, 'x') + "</RegisterDescription>";
  struct {
    const char* what;
    bool deflate;
    // Bit 3 of the ZIP flags, value 8, announces a data descriptor behind the data. The rows with
    // that flag leave the sizes or the checksum out of the local header, so the unpacker has to
    // find them elsewhere.
    cZipLayout layout;
  } cases[] = {
      {"deflated", true, {}},
      {"with an extra field", true, {.extra = 9}},
      {"stored", false, {}},
      {"sizes in a data descriptor", true, {.flags = 8, .sizesInHeader = false}},
      {"checksum in a data descriptor", true, {.flags = 8, .crcInHeader = false}},
      {"stored, checksum in a data descriptor", false, {.flags = 8, .crcInHeader = false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> zip = DeviceZip(xml, c.deflate, c.layout);
    std::vector<char> text;
    ASSERT_EQ(ktr::UnpackDescription(zip.data(), zip.size(), &text), 0u);
    EXPECT_EQ(Unpacked(text), xml);
    EXPECT_EQ(text.size(), xml.size() + 1);
  }
}

TEST(DescriptionZip, RefusesArchivesThatDoNotHoldWhatTheyAnnounce) {
  const std::string xml(4000, 'y');
  const std::vector<uint8_t> good = DeviceZip(xml);
  std::vector<uint8_t> longExtra = good;  // claims an extra field the bytes do not hold
  // Bytes 28 and 29 of a ZIP local header hold the length of the extra field, low byte first. Both
  // at 0xFF claim 65535 bytes, which puts the start of the data far behind the end of the archive.
  longExtra[28] = longExtra[29] = 0xFF;
  // Each row breaks one property of an otherwise valid archive. For the 4000-byte text, an
  // uncompressedDelta of 100 announces 4100 bytes and one of -100 announces 3900; neither may be
  // accepted, since the inflated length has to match exactly.
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no local header signature", std::vector<uint8_t>(good.begin() + 1, good.end())},
      {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"data beyond the bytes read", std::vector<uint8_t>(good.begin(), good.end() - 10)},
      {"compressed size beyond the bytes", DeviceZip(xml, true, {.compressedDelta = 64})},
      {"name and extra beyond the bytes", longExtra},
      {"inflates to fewer bytes than announced", DeviceZip(xml, true, {.uncompressedDelta = 100})},
      {"inflates to more bytes than announced", DeviceZip(xml, true, {.uncompressedDelta = -100})},
      {"uncompressed size above 256 MiB", DeviceZip(xml, true, {.uncompressedDelta = (256 << 20)})},
      {"stored with differing sizes", DeviceZip(xml, false, {.uncompressedDelta = 1})},
      {"truncated stream", DeviceZip(xml, true, {.compressedDelta = -20})},
      {"deflated with a wrong checksum", DeviceZip(xml, true, {.crcXor = 1})},
      {"stored with a wrong checksum", DeviceZip(xml, false, {.crcXor = 0x80000000})},
      {"wrong checksum in a data descriptor", DeviceZip(xml, true, {.flags = 8, .crcXor = 4, .crcInHeader = false})},
      {"wrong checksum, sizes in a data descriptor",
       DeviceZip(xml, true, {.flags = 8, .sizesInHeader = false, .crcXor = 2})},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting with one character in the vector shows that a refusal empties it, so no caller can
    // mistake old or partial text for a description.
    std::vector<char> text = {'x'};
    EXPECT_EQ(ktr::UnpackDescription(c.bytes.data(), c.bytes.size(), &text), 1u);
    EXPECT_TRUE(text.empty());
  }
  // Where it ends is where the caller's buffer ends: the check must look at
  // the size given, not at bytes that happen to follow.
  std::vector<uint8_t> padded = good;
  // The buffer really holds the whole archive and 4096 zeros after it, but the size passed is one
  // byte short of the archive. Reading on would succeed, so the refusal depends on the size
  // argument alone.
  padded.resize(padded.size() + 4096, 0);
  std::vector<char> text;
  EXPECT_EQ(ktr::UnpackDescription(padded.data(), good.size() - 1, &text), 1u);
}

// A size the archive claims costs no memory the data does not bear out.
TEST(DescriptionZip, ClaimedSizesCostNoMemoryBeyondTheData) {
  // Deflate expands by at most about 1032 to 1, so some 128 KiB of compressed noise could stand
  // for roughly 129 MiB. A claim raised by 100 MiB is therefore plausible from the sizes, and only
  // inflating the data shows that it is false.
  const std::string noise = Noise(128 << 10);
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // Smallest claim first: each shows before a larger one raised the peak.
      {"a claim the compressed size allows, the data falls short of",
       DeviceZip(noise, true, {.uncompressedDelta = 100 << 20})},
      {"local header claims 200 MiB for a few bytes", DeviceZip("<x/>", true, {.uncompressedDelta = 200 << 20})},
      {"central directory claims 1 GiB",
       DeviceZip("<x/>", true, {.flags = 8, .sizesInHeader = false, .uncompressedDelta = 1 << 30})},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> text;
    const long before = PeakRssKiB();
    EXPECT_EQ(ktr::UnpackDescription(c.bytes.data(), c.bytes.size(), &text), 1u);
    // Peak memory is a high-water mark that does not fall again, so the difference shows new
    // growth. The bound is 32 MiB, well below the smallest claim, so allocating the claimed size
    // up front and touching it would fail here.
    EXPECT_LT(PeakRssKiB() - before, 32 << 10) << "KiB more at the peak";
    EXPECT_TRUE(text.empty());
  }
}

}  // namespace
}  // namespace ktr_test
