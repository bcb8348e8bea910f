// Fixture and helpers of the simulated producer's tests: a session on the
// default producer (initialised, system open, interface list updated), info
// queries with their size contract, description retrieval and streaming rigs.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cSimLibrary.h"

namespace simtest {

constexpr const char *kGevInterface = "GEV-0";
constexpr const char *kU3vInterface = "U3V-0";
constexpr const char *kGevCamera1 = "SimCam-GEV-1";
constexpr const char *kGevCamera2 = "SimCam-GEV-2";
constexpr const char *kU3vCamera = "SimCam-U3V-1";
constexpr uint64_t kWait = 5000; // ms; generous for a loaded machine

// One answer of an info query.
struct cInfo {
  GC_ERROR status = GC_ERR_ERROR;
  INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
  std::vector<uint8_t> bytes;

  std::string Text() const; // up to the first NUL
  template <typename T> T As() const {
    T value{};
    std::memcpy(&value, bytes.data(), std::min(sizeof value, bytes.size()));
    return value;
  }
};

using InfoCall = std::function<GC_ERROR(INFO_DATATYPE *, void *, size_t *)>;

// Size query with a null buffer, then the read.
cInfo QueryInfo(const InfoCall &call);
// Checks the whole contract of one info: the size query reports type and size,
// one byte too few gives BUFFER_TOO_SMALL with the needed size, and a string
// answer ends with its NUL. Returns the value.
cInfo CheckInfoContract(const InfoCall &call, INFO_DATATYPE expectedType);

// The first entry of a ZIP archive, read as the library reads it (local header
// sizes, raw DEFLATE); empty when that fails.
std::string Inflate(const std::vector<uint8_t> &zip);
std::vector<uint8_t> ReadFile(const std::string &path);

// Writes a configuration file and names it in the producer's environment variable.
class cConfigFile {
public:
  explicit cConfigFile(const std::string &text);
  ~cConfigFile();
  const std::string &Path() const { return mPath; }

private:
  std::string mPath;
};

// A test on the default producer. SetUp initialises it and opens the system;
// TearDown closes what the test opened and the library.
class SimTest : public ::testing::Test {
protected:
  struct cCamera {
    IF_HANDLE iface = nullptr;
    DEV_HANDLE dev = nullptr;
    DS_HANDLE ds = nullptr;
    PORT_HANDLE remote = nullptr;
    bool bigEndian = true;
  };

  // Configuration file text for this fixture; empty for the built-in set-up.
  virtual std::string ConfigText() const { return {}; }

  void SetUp() override;
  void TearDown() override;

  // Opens the interface, or answers the handle this test already opened it with.
  IF_HANDLE OpenInterface(const char *id);
  cCamera OpenCamera(const char *interfaceId, const char *cameraId, DEVICE_ACCESS_FLAGS flags = DEVICE_ACCESS_CONTROL,
                     bool stream = true);
  // Closes the camera's stream and device now (TearDown skips them afterwards).
  void CloseCamera(cCamera &camera);
  std::vector<std::string> InterfaceIds();
  std::vector<std::string> DeviceIds(IF_HANDLE iface);

  // The description behind a port's URL of that index, inflated when zipped.
  std::string ReadDescription(PORT_HANDLE port, uint32_t urlIndex = 0);
  std::string PortUrl(PORT_HANDLE port, uint32_t urlIndex = 0);

  GC_ERROR Read32(PORT_HANDLE port, uint64_t address, uint32_t &value, bool bigEndian);
  GC_ERROR Write32(PORT_HANDLE port, uint64_t address, uint32_t value, bool bigEndian);

  cSimLibrary &L = cSimLibrary::Default();
  TL_HANDLE tl = nullptr;

private:
  std::unique_ptr<cConfigFile> mConfig;
  std::vector<std::pair<std::string, IF_HANDLE>> mInterfaces;
  std::vector<DEV_HANDLE> mDevices;
  std::vector<DS_HANDLE> mStreams;
};

// Buffers announced on a stream, with its new-buffer event.
class cStreamRig {
public:
  cStreamRig(cSimLibrary &lib, DS_HANDLE ds);
  ~cStreamRig();

  size_t PayloadSize() const;
  // Announces count consumer buffers of the given size (0: the payload size).
  void Announce(size_t count, size_t size = 0);
  void QueueAll();
  GC_ERROR Start(uint64_t count = GENTL_INFINITE);
  GC_ERROR Stop(ACQ_STOP_FLAGS flags = ACQ_STOP_FLAGS_DEFAULT);
  // The next filled buffer; null on time-out.
  BUFFER_HANDLE Next(uint64_t timeoutMs = kWait);
  cInfo Info(BUFFER_HANDLE buffer, BUFFER_INFO_CMD cmd) const;
  uint64_t InfoValue(BUFFER_HANDLE buffer, BUFFER_INFO_CMD cmd) const;
  uint64_t StreamValue(STREAM_INFO_CMD cmd) const;
  // Revokes every buffer (after a flush), so the destructor has nothing left to do.
  void RevokeAll();

  cSimLibrary &L;
  DS_HANDLE ds;
  EVENT_HANDLE newBuffer = nullptr;
  std::vector<BUFFER_HANDLE> buffers;
  std::vector<std::vector<uint8_t>> memory;
};

} // namespace simtest
