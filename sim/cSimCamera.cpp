/*
 * Models a camera as a flat byte array of registers that clients read and write by address. Init
 * fills the array and publishes the description's URL, so it has to succeed before the register
 * calls have anything to work on. For the built-in camera, a read first recomputes the live
 * registers, and a write is checked, copied in and then given its side effects, all under mLock. A
 * camera configured with its own description file is plain memory without those steps. Settings
 * turns the registers, or the configuration, into the values one frame needs.
 */
#include "cSimCamera.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "SimCameraRegisters.h"
#include "SimDescriptions.h"
#include "SimTestPattern.h"
#include "SimZip.h"

namespace sim {

// Nanoseconds of the steady clock, so the values never run backwards but have no relation to the
// time of day.
uint64_t SimTimestampNow() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

namespace {

// Binary mode keeps the bytes as they are. An empty file counts as a success, and out is left
// untouched when the file cannot be opened.
bool ReadFile(const std::string &path, std::string &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The length test comes first, as otherwise the pointer to the tail would lie before the start of
// a short text.
bool EndsWithNoCase(const std::string &text, const char *tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && strncasecmp(text.c_str() + text.size() - n, tail, n) == 0;
}

} // namespace

// The body reads mConfig because the parameter has already been moved from. The register memory is
// not set up here but in Init.
cSimCamera::cSimCamera(cSimCameraConfig config, std::string interfaceId)
    : mConfig(std::move(config)), mInterfaceId(std::move(interfaceId)) {
  accessStatus = mConfig.accessStatus;
  freeRun = mConfig.freeRun;
}

// The caller must make sure that four bytes exist at a. From 0x20000 up the byte order depends on
// the transport: the bytes 00 00 01 F4 read as 500 on a GigE camera and as 0xF4010000 on any
// other.
uint32_t cSimCamera::Get32(uint64_t a) const {
  const uint8_t *p = mMemory.data() + a;
  if (mConfig.gigE || a < 0x20000 /* the bootstrap area is in network order */)
    return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

// Mirrors the byte order choice of Get32; the two must change together or registers no longer read
// back as written.
void cSimCamera::Set32(uint64_t a, uint32_t v) {
  uint8_t *p = mMemory.data() + a;
  if (mConfig.gigE || a < 0x20000) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
  } else {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
  }
}

// Big-endian whatever the transport, for the bootstrap registers that Init and ForceIp fill.
void cSimCamera::SetBE32(uint64_t a, uint32_t v) {
  uint8_t *p = mMemory.data() + a;
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// Clears the whole field first so that no rest of a longer old text remains. At most length - 1
// bytes are copied, which keeps a terminator: a 16-byte field holds 15 characters. The length must
// be at least 1.
void cSimCamera::SetString(uint64_t a, size_t length, const std::string &text) {
  std::memset(mMemory.data() + a, 0, length);
  std::memcpy(mMemory.data() + a, text.data(), std::min(text.size(), length - 1));
}

// Only the transport decides the byte order here, not the address as in Get32, so this suits
// registers from 0x20000 up. Copying through a byte array avoids any demand on the alignment of a.
double cSimCamera::GetDouble(uint64_t a) const {
  uint8_t bytes[8];
  std::memcpy(bytes, mMemory.data() + a, 8);
  if (mConfig.gigE)
    std::reverse(bytes, bytes + 8);
  double value;
  std::memcpy(&value, bytes, 8);
  return value;
}

void cSimCamera::SetDouble(uint64_t a, double value) {
  uint8_t bytes[8];
  std::memcpy(bytes, &value, 8);
  if (mConfig.gigE)
    std::reverse(bytes, bytes + 8);
  std::memcpy(mMemory.data() + a, bytes, 8);
}

// Meant to run once per camera, since each successful call appends another entry to mUrls. On
// failure error says which file could not be read.
bool cSimCamera::Init(const std::string &folder, std::string &error) {
  std::lock_guard<std::mutex> lock(mLock);
  if (!mConfig.descriptionFile.empty()) {
    // A camera of the configuration with its own description and memory image.
    mBuiltIn = false;
    std::string description;
    if (!ReadFile(mConfig.descriptionFile, description)) {
      error = "cannot read description " + mConfig.descriptionFile;
      return false;
    }
    std::string image;
    if (!mConfig.memoryFile.empty() && !ReadFile(mConfig.memoryFile, image)) {
      error = "cannot read memory image " + mConfig.memoryFile;
      return false;
    }
    mMemory.assign(image.begin(), image.end());
    // The image is padded with zeros to at least 1 MiB; without a memory file the whole memory
    // starts as zeros.
    if (mMemory.size() < 0x100000)
      mMemory.resize(0x100000, 0);
    cSimUrl url;
    const bool zipped = EndsWithNoCase(mConfig.descriptionFile, ".zip");
    if (mConfig.urlForm == eSimUrlForm::File) {
      std::string path = mConfig.descriptionFile;
      // A relative path is made absolute with the working directory, because the URL has to carry
      // a full path. If getcwd fails the path stays relative.
      if (path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
          path = std::string(cwd) + "/" + path;
      }
      url.form = eSimUrlForm::File;
      url.size = description.size();
      url.fileName = path.substr(path.rfind('/') + 1);
      url.url = "File:///" + UrlEncodePath(path); // as for the module descriptions
    } else {
      // Without a configured address the description goes behind the memory image, not below
      // 0x80000, rounded up to a 4 KiB boundary. An image of 0x81234 bytes gives 0x82000, and no
      // image gives 0x80000.
      uint64_t at = mConfig.descriptionAddress;
      if (at == 0)
        at = (std::max<size_t>(image.size(), 0x80000) + 0xFFF) & ~uint64_t(0xFFF);
      std::vector<uint8_t> ignored;
      const std::string base = "camera";
      if (zipped) {
        // An archive is stored byte for byte, and the memory grows only when the archive would
        // reach past its end.
        if (mMemory.size() < at + description.size())
          mMemory.resize(at + description.size());
        std::memcpy(mMemory.data() + at, description.data(), description.size());
        char tail[64];
        // Address and size are hexadecimal without a prefix: 6699 bytes at 0x80000 give the tail
        // ;80000;1A2B.
        std::snprintf(tail, sizeof tail, ";%llX;%llX", (unsigned long long)at, (unsigned long long)description.size());
        url.form = eSimUrlForm::Zip;
        url.address = at;
        url.size = description.size();
        url.fileName = base + ".zip";
        url.url = "Local:///" + url.fileName + tail;
      } else {
        url = PlaceDescription(description, base, mConfig.urlForm, at, mMemory, folder);
      }
    }
    mUrls.push_back(url);
    return true;
  }

  // Registers that are not set below start at zero, among them the offsets, the gain and the
  // trigger mode.
  mMemory.assign(kDescriptionAddress, 0);
  // The lookup table starts as the identity. It lives outside the register memory and is reached
  // through the index and value registers.
  mLut.resize(kLutSize);
  for (uint32_t i = 0; i < kLutSize; ++i)
    mLut[i] = i;
  // Bootstrap area.
  SetBE32(kRegVersion, 0x00020000);
  // The high register takes the bits from 32 up: 0x001122334455 is split into 0x0011 and
  // 0x22334455.
  SetBE32(kRegMacHigh, uint32_t(mConfig.mac >> 32));
  SetBE32(kRegMacLow, uint32_t(mConfig.mac));
  SetBE32(kRegIpConfig, 0x6); // DHCP and link-local
  SetBE32(kRegCurrentIp, mConfig.ip);
  SetBE32(kRegCurrentSubnet, 0xFFFFFF00);
  SetBE32(kRegCurrentGateway, (mConfig.ip & 0xFFFFFF00) | 1);
  SetBE32(kRegPersistentIp, mConfig.ip);
  SetBE32(kRegPersistentSubnet, 0xFFFFFF00);
  SetBE32(kRegPersistentGateway, (mConfig.ip & 0xFFFFFF00) | 1);
  SetString(kRegVendorName, 32, mConfig.vendor);
  SetString(kRegModelName, 32, mConfig.model);
  SetString(kRegDeviceVersion, 32, mConfig.version);
  SetString(kRegSerialNumber, 16, mConfig.serial);
  SetString(kRegUserName, 16, mConfig.userName);
  SetBE32(kRegScpsPacketSize, 1500);
  // Feature area.
  const uint32_t sw = std::max(mConfig.sensorWidth, mConfig.width);
  const uint32_t sh = std::max(mConfig.sensorHeight, mConfig.height);
  Set32(kRegSensorWidth, sw);
  Set32(kRegSensorHeight, sh);
  Set32(kRegWidth, mConfig.width);
  Set32(kRegHeight, mConfig.height);
  Set32(kRegPixelFormat, mConfig.pixelFormat);
  // Stored in thousandths of a hertz, so 29.97 becomes 29970.
  Set32(kRegFrameRateMilliHz, uint32_t(std::lround(mConfig.frameRate * 1000)));
  SetDouble(kRegExposureTime, mConfig.exposureUs);
  Set32(kRegTestPattern, mConfig.testPattern);
  Set32(kRegEventSelector, kEventIdBase);
  Set32(kRegChunkModeActive, mConfig.chunk ? 1 : 0);
  for (uint32_t i = 0; i < kChunkCount; ++i)
    Set32(kRegChunkEnable + 4 * i, 1);
  Set32(kRegTemperature, 400);
  // Has to follow the register defaults above, because every user set starts as a copy of them.
  // The copy begins at 0x20000, so loading a set later leaves the bootstrap area, with the IP and
  // the user name, alone.
  mUserSets.assign(kUserSetCount, std::vector<uint8_t>(mMemory.begin() + 0x20000, mMemory.begin() + kFeatureAreaEnd));

  cSimCameraDescriptionParams params;
  params.gigE = mConfig.gigE;
  params.vendor = mConfig.vendor;
  params.model = mConfig.model;
  const std::string description = BuildCameraDescription(params);
  std::string base = "KeltraSim_" + mConfig.id;
  // Characters other than letters, digits and underscores are replaced, so the id cam-1 ends up as
  // cam_1 in the name. The cast is needed because isalnum is undefined for negative char values.
  for (char &c : base)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      c = '_';
  mUrls.push_back(PlaceDescription(description, base, mConfig.urlForm, kDescriptionAddress, mMemory, folder));
  // The first-URL bootstrap register names where the description is.
  SetString(kRegFirstUrl, 512, mUrls.back().url);
  return true;
}

// Taken from the register, so a name written by a client shows up here. The length is bounded
// because such a write may fill all 16 bytes and leave no terminator.
std::string cSimCamera::UserName() {
  std::lock_guard<std::mutex> lock(mLock);
  if (!mBuiltIn)
    return mConfig.userName;
  const char *p = reinterpret_cast<const char *>(mMemory.data() + kRegUserName);
  return std::string(p, strnlen(p, 16));
}

// Sets the registers directly, since CheckWriteLocked denies clients the current address, mask and
// gateway. The persistent values stay as they were.
void cSimCamera::ForceIp(uint32_t ip, uint32_t mask, uint32_t gateway) {
  std::lock_guard<std::mutex> lock(mLock);
  if (!mBuiltIn)
    return;
  SetBE32(kRegCurrentIp, ip);
  SetBE32(kRegCurrentSubnet, mask);
  SetBE32(kRegCurrentGateway, gateway);
  SetBE32(kRegIpConfig, 0x1); // now a static configuration
}

// Brings registers whose value is computed on demand up to date just before they are copied out.
// The caller holds mLock. The temperature cycles from 400 to 419, one step per read that covers
// it.
void cSimCamera::RefreshLocked(uint64_t address, size_t size) {
  if (Covers(address, size, kRegTemperature))
    Set32(kRegTemperature, 400 + (mTemperatureReads++ % 20));
  if (Covers(address, size, kRegStatus)) {
    // Bit 0 means streaming and not paused, bit 1 streaming with the trigger mode on, so a running
    // triggered camera reads 3 and a paused one 2.
    uint32_t status = 0;
    if (mStreaming && !paused)
      status |= 1;
    if (mStreaming && Get32(kRegTriggerMode) == 1)
      status |= 2;
    Set32(kRegStatus, status);
  }
  // The value register is a window onto the table entry chosen by the index register. An index
  // past the end is clamped to the last entry.
  if (Covers(address, size, kRegLutValue))
    Set32(kRegLutValue, mLut[std::min<uint32_t>(Get32(kRegLutIndex), kLutSize - 1)]);
}

// All or nothing: the requested size is either copied in full or an error is returned, and *size
// is not changed.
GC_ERROR cSimCamera::Read(uint64_t address, void *buffer, size_t *size) {
  if (!buffer || !size)
    return GC_ERR_INVALID_PARAMETER;
  if (!plugged)
    return GC_ERR_IO;
  if (timedOut)
    return GC_ERR_TIMEOUT;
  std::lock_guard<std::mutex> lock(mLock);
  // Comparing with the space left avoids address + size, which could wrap around for a huge size
  // and pass.
  if (address >= mMemory.size() || *size > mMemory.size() - address)
    return GC_ERR_INVALID_ADDRESS;
  if (mBuiltIn)
    RefreshLocked(address, *size);
  std::memcpy(buffer, mMemory.data() + address, *size);
  return GC_ERR_SUCCESS;
}

// Works even when the camera is unplugged or timing out, and does not refresh: the status,
// temperature and table value registers show what was last stored.
GC_ERROR cSimCamera::Peek(uint64_t address, void *buffer, size_t size) {
  if (!buffer)
    return GC_ERR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(mLock);
  if (address >= mMemory.size() || size > mMemory.size() - address)
    return GC_ERR_INVALID_ADDRESS;
  std::memcpy(buffer, mMemory.data() + address, size);
  return GC_ERR_SUCCESS;
}

// Decides on a write before it takes effect and leaves the memory as it found it. The caller holds
// mLock and has checked the bounds.
GC_ERROR cSimCamera::CheckWriteLocked(uint64_t address, size_t size, const uint8_t *data) {
  // Read-only registers.
  static const struct {
    uint64_t address;
    size_t length;
  } readOnly[] = {{kRegVersion, 0x14},      {kRegCurrentIp, 4},      {kRegCurrentSubnet, 4},
                  {kRegCurrentGateway, 4},  {kRegVendorName, 0xA0},  {kRegFirstUrl, 0x400},
                  {kRegSensorWidth, 8},     {kRegStatus, 8},         {kRegTimestampValue, 8},
                  {kDescriptionAddress, ~uint64_t(0) - kDescriptionAddress}};
  // The last range runs to the top of the address space, so everything from the description on is
  // read-only.
  for (const auto &r : readOnly)
    if (Covers(address, size, r.address, r.length))
      return GC_ERR_ACCESS_DENIED;
  // What the acquisition depends on cannot change while it runs.
  if (mStreaming) {
    static const uint64_t locked[] = {kRegWidth, kRegHeight, kRegPixelFormat, kRegChunkModeActive,
                                      kRegAcquisitionMode, kRegUserSetLoad, kRegScpsPacketSize};
    for (uint64_t r : locked)
      if (Covers(address, size, r))
        return GC_ERR_ACCESS_DENIED;
    if (Covers(address, size, kRegChunkEnable, 4 * kChunkCount))
      return GC_ERR_ACCESS_DENIED;
  }
  // Validate the image geometry against the would-be values.
  std::vector<uint8_t> saved(mMemory.begin() + 0x20000, mMemory.begin() + kFeatureAreaEnd);
  // The new bytes are put in place, the registers read, and the old bytes restored before any
  // verdict. This judges a block write by its combined result, for example a width and an offset
  // that only fit together.
  if (address >= 0x20000 && address + size <= kFeatureAreaEnd) {
    std::memcpy(mMemory.data() + address, data, size);
    const uint32_t w = Get32(kRegWidth), h = Get32(kRegHeight), x = Get32(kRegOffsetX), y = Get32(kRegOffsetY);
    const uint32_t sw = Get32(kRegSensorWidth), sh = Get32(kRegSensorHeight), pf = Get32(kRegPixelFormat);
    const uint32_t pattern = Get32(kRegTestPattern);
    std::memcpy(mMemory.data() + 0x20000, saved.data(), saved.size());
    // The size tests must precede the offset tests, as sw - w would wrap if w were larger. With a
    // sensor width of 640 and a width of 320, an offset of 320 passes and 321 is refused.
    if (w == 0 || h == 0 || w > sw || h > sh || x > sw - w || y > sh - h)
      return GC_ERR_INVALID_VALUE;
    // Only a write of the format itself is checked: a camera configured with
    // a format of its own keeps every other register writable.
    if (Covers(address, size, kRegPixelFormat) && pf != kPixelMono8 && pf != kPixelMono16 && pf != kPixelRGB8)
      return GC_ERR_INVALID_VALUE;
    if (Covers(address, size, kRegTestPattern) && pattern >= kTestPatternCount)
      return GC_ERR_INVALID_VALUE;
  }
  if (Covers(address, size, kRegUserSetSave) && Get32(kRegUserSetSelector) == 0)
    return GC_ERR_ACCESS_DENIED; // the factory set cannot be overwritten
  return GC_ERR_SUCCESS;
}

// Runs the side effects of a write whose bytes are already in memory, with mLock held. Command
// registers act on a nonzero value and are reset to 0, so they read as done.
void cSimCamera::ApplyWriteLocked(uint64_t address, size_t size) {
  if (Covers(address, size, kRegAcquisitionStart) && Get32(kRegAcquisitionStart)) {
    paused = false;
    ++acquisitionStarts;
    Set32(kRegAcquisitionStart, 0); // self-clearing
  }
  if (Covers(address, size, kRegAcquisitionStop) && Get32(kRegAcquisitionStop)) {
    paused = true;
    Set32(kRegAcquisitionStop, 0);
  }
  // Both selector entries reset themselves, but only the first one counts as a software trigger.
  for (uint32_t sel = 0; sel < 2; ++sel) {
    const uint64_t reg = kRegTriggerSoftware + 4 * sel;
    if (Covers(address, size, reg) && Get32(reg)) {
      if (sel == 0)
        ++softwareTriggers;
      Set32(reg, 0);
    }
  }
  // Entries keep 8 bits, so 0x1FF is stored as 0xFF. The index is read after the copy, so one
  // write may set index and value together.
  if (Covers(address, size, kRegLutValue))
    mLut[std::min<uint32_t>(Get32(kRegLutIndex), kLutSize - 1)] = Get32(kRegLutValue) & 0xFF;
  // The mask is rebuilt from all the notification registers, bit i for event i, and not patched
  // for the one written.
  if (Covers(address, size, kRegEventNotification, 4 * kEventCount)) {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < kEventCount; ++i)
      if (Get32(kRegEventNotification + 4 * i))
        mask |= 1u << i;
    mEventMask = mask;
  }
  if (Covers(address, size, kRegTimestampLatch) && Get32(kRegTimestampLatch)) {
    const uint64_t now = SimTimestampNow();
    // The halves are ordered to match the transport, high word first on GigE and low word first
    // otherwise, so the eight bytes read as a single 64-bit number from one clock reading.
    Set32(kRegTimestampValue, uint32_t(mConfig.gigE ? now >> 32 : now));
    Set32(kRegTimestampValue + 4, uint32_t(mConfig.gigE ? now : now >> 32));
    Set32(kRegTimestampLatch, 0);
  }
  const uint32_t set = std::min<uint32_t>(Get32(kRegUserSetSelector), kUserSetCount - 1);
  if (Covers(address, size, kRegUserSetSave) && Get32(kRegUserSetSave)) {
    // Reset before the copy, so that the stored set does not contain a pending save command.
    Set32(kRegUserSetSave, 0);
    mUserSets[set].assign(mMemory.begin() + 0x20000, mMemory.begin() + kFeatureAreaEnd);
  }
  if (Covers(address, size, kRegUserSetLoad) && Get32(kRegUserSetLoad)) {
    // Restore the set, keeping the selector and what is the sensor's.
    const uint32_t selector = Get32(kRegUserSetSelector), def = Get32(kRegUserSetDefault);
    // The lookup table is not part of a set and keeps its entries.
    std::memcpy(mMemory.data() + 0x20000, mUserSets[set].data(), mUserSets[set].size());
    Set32(kRegUserSetSelector, selector);
    Set32(kRegUserSetDefault, def);
    Set32(kRegUserSetLoad, 0);
    Set32(kRegUserSetSave, 0);
    // The event mask is derived from registers that were just replaced, so it is rebuilt as if
    // they had been written. The load command is already cleared, which ends the recursion.
    ApplyWriteLocked(kRegEventNotification, 4 * kEventCount);
  }
}

// Check, copy and side effects happen under one lock, so no reader sees a half-applied write. A
// refused write changes nothing.
GC_ERROR cSimCamera::Write(uint64_t address, const void *buffer, size_t *size) {
  if (!buffer || !size)
    return GC_ERR_INVALID_PARAMETER;
  if (!plugged)
    return GC_ERR_IO;
  if (timedOut)
    return GC_ERR_TIMEOUT;
  std::lock_guard<std::mutex> lock(mLock);
  if (address >= mMemory.size() || *size > mMemory.size() - address)
    return GC_ERR_INVALID_ADDRESS;
  if (mBuiltIn) {
    const GC_ERROR status = CheckWriteLocked(address, *size, static_cast<const uint8_t *>(buffer));
    if (status != GC_ERR_SUCCESS)
      return status;
  }
  std::memcpy(mMemory.data() + address, buffer, *size);
  if (mBuiltIn)
    ApplyWriteLocked(address, *size);
  return GC_ERR_SUCCESS;
}

// Takes all values under one lock so that they belong together. A camera with its own description
// uses the configuration, because its register layout is not known here.
cSimCamera::cFrameSettings cSimCamera::Settings() {
  cFrameSettings s;
  std::lock_guard<std::mutex> lock(mLock);
  if (!mBuiltIn) {
    s.width = mConfig.width;
    s.height = mConfig.height;
    s.pixelFormat = mConfig.pixelFormat;
    s.chunk = mConfig.chunk;
    s.frameRate = mConfig.frameRate;
    s.exposureUs = mConfig.exposureUs;
    s.testPattern = mConfig.testPattern;
    return s;
  }
  s.width = Get32(kRegWidth);
  s.height = Get32(kRegHeight);
  s.offsetX = Get32(kRegOffsetX);
  s.offsetY = Get32(kRegOffsetY);
  s.pixelFormat = Get32(kRegPixelFormat);
  s.chunk = Get32(kRegChunkModeActive) != 0;
  s.exposureUs = GetDouble(kRegExposureTime);
  // A frame takes at least its exposure: the rate ResultingFrameRate reports.
  s.frameRate = std::max(0.001, Get32(kRegFrameRateMilliHz) / 1000.0);
  if (s.exposureUs > 0)
    s.frameRate = std::min(s.frameRate, 1e6 / s.exposureUs);
  s.gain = GetDouble(kRegGain);
  s.softwareTrigger = Get32(kRegTriggerMode) == 1 && Get32(kRegTriggerSource) == 0;
  s.singleFrame = Get32(kRegAcquisitionMode) == 1;
  s.testPattern = Get32(kRegTestPattern);
  return s;
}

// Widening the first factor makes the whole product size_t, so large images do not overflow 32
// bits. A format with an unknown pixel size counts as one byte per pixel, the same rule as in
// FillTestImage.
size_t cSimCamera::PayloadSize(const cFrameSettings &s) {
  return size_t(s.width) * s.height * std::max<uint32_t>(1, BytesPerPixel(s.pixelFormat)) +
         (s.chunk ? kChunkOverhead : 0);
}

// A new stream clears the pause, so an acquisition stop from an earlier run does not hold it back.
void cSimCamera::SetStreaming(bool streaming) {
  mStreaming = streaming;
  if (streaming)
    paused = false;
}

} // namespace sim
