/*
 * Opens a session on the default producer for each test and wraps the producer's C calls in
 * checked helpers. Set-up initialises the library, opens the system and updates the interface list
 * in that order, and the open helpers record their handles so that tear-down can close children
 * before parents. Info queries go through one size-then-read routine, which also feeds the URL,
 * description and stream value readers. A stream rig holds the memory, buffer handles and
 * new-buffer event of one stream, so it must be destroyed while that stream is still open.
 */
#include "SimTest.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace simtest {

std::string cInfo::Text() const {
  // Without a NUL the search ends at the last byte, so an unterminated answer comes back whole
  // instead of being read past its end.
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t(0));
  return std::string(bytes.begin(), end);
}

cInfo QueryInfo(const InfoCall &call) {
  cInfo info;
  size_t size = 0;
  info.status = call(&info.type, nullptr, &size);
  if (info.status != GC_ERR_SUCCESS)
    return info;
  // The non-zero fill keeps bytes that were reported but not written from passing for a terminator
  // or a zero value.
  info.bytes.assign(size, 0xCD);
  info.status = call(&info.type, info.bytes.data(), &size);
  // Shrinks to the size reported by the read. The minimum stops a larger report from growing the
  // vector with zeros that the producer never wrote. The bytes are kept even when the read fails,
  // so callers must look at the status first.
  info.bytes.resize(std::min(size, info.bytes.size()));
  return info;
}

cInfo CheckInfoContract(const InfoCall &call, INFO_DATATYPE expectedType) {
  cInfo info;
  size_t needed = 0;
  INFO_DATATYPE queried = INFO_DATATYPE_UNKNOWN;
  EXPECT_EQ(call(&queried, nullptr, &needed), GC_ERR_SUCCESS) << "size query";
  EXPECT_EQ(queried, expectedType) << "type of the size query";
  EXPECT_GT(needed, 0u);
  // A one-byte answer is left out because one byte less would be an empty vector, whose data
  // pointer may be null and would turn the read into another size query.
  if (needed > 1) {
    std::vector<uint8_t> small(needed - 1, 0xCD);
    size_t size = small.size();
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    EXPECT_EQ(call(&type, small.data(), &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, needed) << "a refused read reports the size needed";
  }
  // The 16 spare bytes show whether the call writes back the size it used: with 6 bytes needed, 22
  // go in and 6 must come out.
  std::vector<uint8_t> big(needed + 16, 0xCD);
  size_t size = big.size();
  info.status = call(&info.type, big.data(), &size);
  EXPECT_EQ(info.status, GC_ERR_SUCCESS);
  EXPECT_EQ(info.type, expectedType);
  EXPECT_EQ(size, needed) << "the read reports the bytes written";
  big.resize(std::min(size, big.size()));
  if (expectedType == INFO_DATATYPE_STRING) {
    EXPECT_FALSE(big.empty());
    if (!big.empty()) {
      EXPECT_EQ(big.back(), 0) << "strings end with their NUL, counted in the size";
    }
    // Rejects an embedded NUL as well as zero padding, which the check of the last byte alone
    // would accept.
    EXPECT_EQ(std::count(big.begin(), big.end(), uint8_t(0)), 1) << "one NUL, at the end";
  }
  info.bytes = big;
  return info;
}

std::string Inflate(const std::vector<uint8_t> &zip) {
  // Assembles little-endian fields byte by byte, whatever the host's order or alignment: the bytes
  // 50 4B 03 04 become 0x04034b50, the local header signature. Neither lambda checks bounds, so
  // the size test below has to come first.
  auto le16 = [&](size_t at) { return uint32_t(zip[at]) | uint32_t(zip[at + 1]) << 8; };
  auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
  if (zip.size() < 30 || le32(0) != 0x04034b50)
    return {};
  const uint32_t method = le16(8), packed = le32(18), plain = le32(22);
  // The data follows the 30-byte fixed header, the entry name and the extra field: a 10-byte name
  // and no extra field put it at offset 40.
  const size_t start = 30 + le16(26) + le16(28);
  if (start + packed > zip.size())
    return {};
  if (method != 8) // consumers inflate the first entry as raw DEFLATE, whatever it says
    return {};
  std::string out(plain, '\0');
  z_stream z{};
  // Negative window bits select raw DEFLATE, since ZIP entries carry no zlib header or checksum
  // trailer.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
    return {};
  z.next_in = const_cast<Bytef *>(zip.data() + start);
  z.avail_in = packed;
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = plain;
  // Input and output are both complete, so one finishing call must reach the stream end. Any other
  // result means damaged data or a header that gives the wrong sizes.
  const int result = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (result != Z_STREAM_END || z.total_out != plain)
    return {};
  return out;
}

// A file that can't be opened and an empty file both give an empty vector.
std::vector<uint8_t> ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

cConfigFile::cConfigFile(const std::string &text) {
  // A writable array is needed because mkstemp replaces the X characters in place while it creates
  // and opens the file.
  char name[] = "/tmp/ksim_config_XXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) {
    const ssize_t written = write(fd, text.data(), text.size());
    (void)written;
    close(fd);
    mPath = name;
  }
  // The variable belongs to the whole process, so two of these objects must not overlap: the first
  // one destroyed would unset it for the other.
  setenv("KELTRA_SIM_CONFIG", mPath.c_str(), 1);
}

cConfigFile::~cConfigFile() {
  unsetenv("KELTRA_SIM_CONFIG");
  if (!mPath.empty())
    std::remove(mPath.c_str());
}

// ---- SimTest ----

void SimTest::SetUp() {
  ASSERT_TRUE(L.Loaded()) << L.Error();
  const std::string config = ConfigText();
  // Must come before initialisation, which is when the producer takes in the configuration.
  if (!config.empty())
    mConfig = std::make_unique<cConfigFile>(config);
  // The extended call is null when the producer doesn't export it, and the plain one then takes
  // its place.
  const GC_ERROR init = L.GCInitLibEx ? L.GCInitLibEx(1) : L.GCInitLib();
  ASSERT_EQ(init, GC_ERR_SUCCESS);
  ASSERT_EQ(L.TLOpen(&tl), GC_ERR_SUCCESS);
  ASSERT_NE(tl, nullptr);
  ASSERT_EQ(L.TLUpdateInterfaceList(tl, nullptr, 0), GC_ERR_SUCCESS);
}

// Closes streams, devices, interfaces, the system and then the library, newest first within each
// kind, so that no parent goes before its children. It also runs after a failed set-up, hence the
// tests for a loaded library and an open system. The configuration file outlives the library
// session.
void SimTest::TearDown() {
  if (!L.Loaded())
    return;
  for (auto it = mStreams.rbegin(); it != mStreams.rend(); ++it)
    L.DSClose(*it);
  for (auto it = mDevices.rbegin(); it != mDevices.rend(); ++it)
    L.DevClose(*it);
  for (auto it = mInterfaces.rbegin(); it != mInterfaces.rend(); ++it)
    L.IFClose(it->second);
  if (tl) {
    EXPECT_EQ(L.TLClose(tl), GC_ERR_SUCCESS);
  }
  EXPECT_EQ(L.GCCloseLib(), GC_ERR_SUCCESS);
  mConfig.reset();
}

IF_HANDLE SimTest::OpenInterface(const char *id) {
  // The device list was updated when the handle was first opened; a repeated call doesn't refresh
  // it.
  for (const auto &[openId, handle] : mInterfaces)
    if (openId == id)
      return handle;
  IF_HANDLE iface = nullptr;
  EXPECT_EQ(L.TLOpenInterface(tl, id, &iface), GC_ERR_SUCCESS) << id;
  if (iface) {
    mInterfaces.emplace_back(id, iface);
    EXPECT_EQ(L.IFUpdateDeviceList(iface, nullptr, 0), GC_ERR_SUCCESS);
  }
  return iface;
}

// Stops at the first handle it can't get and returns what it has so far, so callers check the
// device or stream handle before using it.
SimTest::cCamera SimTest::OpenCamera(const char *interfaceId, const char *cameraId, DEVICE_ACCESS_FLAGS flags,
                                     bool stream) {
  cCamera camera;
  camera.iface = OpenInterface(interfaceId);
  if (!camera.iface)
    return camera;
  EXPECT_EQ(L.IFOpenDevice(camera.iface, cameraId, flags, &camera.dev), GC_ERR_SUCCESS) << cameraId;
  if (!camera.dev)
    return camera;
  // Recorded as soon as it is open, so tear-down closes the device even if a later step fails.
  mDevices.push_back(camera.dev);
  EXPECT_EQ(L.DevGetPort(camera.dev, &camera.remote), GC_ERR_SUCCESS);
  bool8_t big = 0;
  size_t size = sizeof big;
  INFO_DATATYPE type = 0;
  // If the port doesn't answer this query, the camera keeps its default of big-endian.
  if (camera.remote && L.GCGetPortInfo(camera.remote, PORT_INFO_BIG_ENDIAN, &type, &big, &size) == GC_ERR_SUCCESS)
    camera.bigEndian = big != 0;
  if (!stream)
    return camera;
  char id[128] = {};
  size = sizeof id;
  EXPECT_EQ(L.DevGetDataStreamID(camera.dev, 0, id, &size), GC_ERR_SUCCESS);
  EXPECT_EQ(L.DevOpenDataStream(camera.dev, id, &camera.ds), GC_ERR_SUCCESS);
  if (camera.ds)
    mStreams.push_back(camera.ds);
  return camera;
}

// Closes the stream before its device. Erasing the handles prevents a second close in tear-down,
// and nulling them makes a repeated call do nothing. Handles that the fixture never recorded are
// accepted too. The remote port handle is left as it was and must not be used afterwards.
void SimTest::CloseCamera(cCamera &camera) {
  if (camera.ds) {
    EXPECT_EQ(L.DSClose(camera.ds), GC_ERR_SUCCESS);
    mStreams.erase(std::remove(mStreams.begin(), mStreams.end(), camera.ds), mStreams.end());
    camera.ds = nullptr;
  }
  if (camera.dev) {
    EXPECT_EQ(L.DevClose(camera.dev), GC_ERR_SUCCESS);
    mDevices.erase(std::remove(mDevices.begin(), mDevices.end(), camera.dev), mDevices.end());
    camera.dev = nullptr;
  }
}

std::vector<std::string> SimTest::InterfaceIds() {
  std::vector<std::string> ids;
  uint32_t n = 0;
  EXPECT_EQ(L.TLGetNumInterfaces(tl, &n), GC_ERR_SUCCESS);
  for (uint32_t i = 0; i < n; ++i) {
    char id[256] = {};
    // Set afresh for each call, because the size goes in as the capacity and comes back as the
    // length.
    size_t size = sizeof id;
    EXPECT_EQ(L.TLGetInterfaceID(tl, i, id, &size), GC_ERR_SUCCESS);
    ids.emplace_back(id);
  }
  return ids;
}

std::vector<std::string> SimTest::DeviceIds(IF_HANDLE iface) {
  std::vector<std::string> ids;
  uint32_t n = 0;
  EXPECT_EQ(L.IFGetNumDevices(iface, &n), GC_ERR_SUCCESS);
  for (uint32_t i = 0; i < n; ++i) {
    char id[256] = {};
    size_t size = sizeof id;
    EXPECT_EQ(L.IFGetDeviceID(iface, i, id, &size), GC_ERR_SUCCESS);
    ids.emplace_back(id);
  }
  return ids;
}

std::string SimTest::PortUrl(PORT_HANDLE port, uint32_t urlIndex) {
  const cInfo url = QueryInfo(
      [&](INFO_DATATYPE *t, void *b, size_t *s) { return L.GCGetPortURLInfo(port, urlIndex, URL_INFO_URL, t, b, s); });
  EXPECT_EQ(url.status, GC_ERR_SUCCESS);
  return url.Text();
}

namespace {

std::string Lower(std::string text) {
  // The cast to unsigned char matters: a negative char value passed to tolower is undefined
  // behaviour.
  for (char &c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string DecodePath(const std::string &path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    // Decodes only a percent sign with two hex digits after it and copies any other one as it
    // stands. In "a%20b" the digits give 0x20, a space, and the index skips to the "b".
    if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
      out += static_cast<char>(std::strtoul(path.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

} // namespace

std::string SimTest::ReadDescription(PORT_HANDLE port, uint32_t urlIndex) {
  std::string url = PortUrl(port, urlIndex);
  // The query part is cut off first, or it would end up in the file path.
  const size_t query = url.find('?');
  if (query != std::string::npos)
    url.resize(query);
  // The lowered copy serves only to compare the scheme and extension; paths are taken from the
  // original, because file names are case-sensitive here.
  const std::string lower = Lower(url);
  std::vector<uint8_t> bytes;
  if (lower.rfind("local:", 0) == 0) {
    const size_t first = url.find(';');
    // With no first semicolon the second is also reported missing, instead of adding one to npos
    // and searching again from the start.
    const size_t second = first == std::string::npos ? first : url.find(';', first + 1);
    if (second == std::string::npos)
      return {};
    // Both numbers are hexadecimal without needing a prefix: "local:cam.xml;1000;2F0" reads 752
    // bytes at address 0x1000.
    const uint64_t address = std::strtoull(url.substr(first + 1, second - first - 1).c_str(), nullptr, 16);
    const uint64_t length = std::strtoull(url.substr(second + 1).c_str(), nullptr, 16);
    bytes.resize(length);
    size_t size = length;
    EXPECT_EQ(L.GCReadPort(port, address, bytes.data(), &size), GC_ERR_SUCCESS) << url;
    EXPECT_EQ(size, length);
  } else if (lower.rfind("file:", 0) == 0) {
    const size_t slashes = url.find("///");
    if (slashes == std::string::npos)
      return {};
    // As the library reads it: the path is the text after "///", absolute on this platform.
    bytes = ReadFile(DecodePath(url.substr(slashes + 3)));
  } else {
    ADD_FAILURE() << "unknown URL form " << url;
    return {};
  }
  if (lower.find(".zip") != std::string::npos)
    return Inflate(bytes);
  return std::string(bytes.begin(), bytes.end());
}

GC_ERROR SimTest::Read32(PORT_HANDLE port, uint64_t address, uint32_t &value, bool bigEndian) {
  uint8_t b[4] = {};
  size_t size = 4;
  const GC_ERROR status = L.GCReadPort(port, address, b, &size);
  // The bytes 00 00 00 40 give 64 as big-endian and 0x40000000 as little-endian. The value is set
  // even when the read fails, so the status decides whether it counts.
  value = bigEndian ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3])
                    : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
  return status;
}

GC_ERROR SimTest::Write32(PORT_HANDLE port, uint64_t address, uint32_t value, bool bigEndian) {
  uint8_t b[4];
  // Big-endian puts the top byte first: 64 is sent as 00 00 00 40, the reverse of what
  // little-endian sends.
  for (int i = 0; i < 4; ++i)
    b[i] = static_cast<uint8_t>(bigEndian ? value >> (24 - 8 * i) : value >> (8 * i));
  size_t size = 4;
  return L.GCWritePort(port, address, b, &size);
}

// ---- cStreamRig ----

cStreamRig::cStreamRig(cSimLibrary &lib, DS_HANDLE stream) : L(lib), ds(stream) {
  // Registered before any acquisition is started through the rig, so its first frame is not
  // missed.
  EXPECT_EQ(L.GCRegisterEvent(ds, EVENT_NEW_BUFFER, &newBuffer), GC_ERR_SUCCESS);
}

cStreamRig::~cStreamRig() {
  bool8_t grabbing = 0;
  size_t size = sizeof grabbing;
  INFO_DATATYPE type = 0;
  // Acquisition has to end before the buffers are revoked, and the event goes last. Results are
  // not checked, as a test may already have stopped the stream.
  if (L.DSGetInfo(ds, STREAM_INFO_IS_GRABBING, &type, &grabbing, &size) == GC_ERR_SUCCESS && grabbing)
    L.DSStopAcquisition(ds, ACQ_STOP_FLAGS_KILL);
  RevokeAll();
  if (newBuffer)
    L.GCUnregisterEvent(ds, EVENT_NEW_BUFFER);
}

size_t cStreamRig::PayloadSize() const { return StreamValue(STREAM_INFO_PAYLOAD_SIZE); }

void cStreamRig::Announce(size_t count, size_t size) {
  if (size == 0)
    size = PayloadSize();
  for (size_t i = 0; i < count; ++i) {
    // Each buffer has its own heap block. Growing the outer vector moves the inner ones without
    // moving their data, so the addresses already announced stay valid.
    memory.emplace_back(size, 0);
    BUFFER_HANDLE buffer = nullptr;
    EXPECT_EQ(L.DSAnnounceBuffer(ds, memory.back().data(), size, memory.back().data(), &buffer), GC_ERR_SUCCESS);
    buffers.push_back(buffer);
  }
}

void cStreamRig::QueueAll() {
  for (BUFFER_HANDLE b : buffers)
    EXPECT_EQ(L.DSQueueBuffer(ds, b), GC_ERR_SUCCESS);
}

GC_ERROR cStreamRig::Start(uint64_t count) { return L.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, count); }

GC_ERROR cStreamRig::Stop(ACQ_STOP_FLAGS flags) { return L.DSStopAcquisition(ds, flags); }

BUFFER_HANDLE cStreamRig::Next(uint64_t timeoutMs) {
  EVENT_NEW_BUFFER_DATA data{};
  size_t size = sizeof data;
  // Any failed wait gives null, not just a time-out.
  if (L.EventGetData(newBuffer, &data, &size, timeoutMs) != GC_ERR_SUCCESS)
    return nullptr;
  EXPECT_EQ(size, sizeof data);
  return data.BufferHandle;
}

cInfo cStreamRig::Info(BUFFER_HANDLE buffer, BUFFER_INFO_CMD cmd) const {
  return QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) { return L.DSGetBufferInfo(ds, buffer, cmd, t, b, s); });
}

uint64_t cStreamRig::InfoValue(BUFFER_HANDLE buffer, BUFFER_INFO_CMD cmd) const {
  const cInfo info = Info(buffer, cmd);
  EXPECT_EQ(info.status, GC_ERR_SUCCESS) << "buffer info " << cmd;
  // Answers differ in width, so each is widened from its own size. A signed 32-bit value is not
  // sign-extended: -1 comes back as 0xFFFFFFFF.
  if (info.bytes.size() == 1)
    return info.bytes[0];
  if (info.bytes.size() == 4)
    return info.As<uint32_t>();
  return info.As<uint64_t>();
}

uint64_t cStreamRig::StreamValue(STREAM_INFO_CMD cmd) const {
  const cInfo info = QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) { return L.DSGetInfo(ds, cmd, t, b, s); });
  EXPECT_EQ(info.status, GC_ERR_SUCCESS) << "stream info " << cmd;
  if (info.bytes.size() == 1)
    return info.bytes[0];
  if (info.bytes.size() == 4)
    return info.As<uint32_t>();
  return info.As<uint64_t>();
}

void cStreamRig::RevokeAll() {
  if (buffers.empty())
    return;
  // The flush takes the buffers out of the stream's queues before they are revoked. The memory is
  // released last, because the producer holds its addresses until then.
  L.DSFlushQueue(ds, ACQ_QUEUE_ALL_DISCARD);
  for (BUFFER_HANDLE b : buffers)
    L.DSRevokeBuffer(ds, b, nullptr, nullptr);
  buffers.clear();
  memory.clear();
}

} // namespace simtest
