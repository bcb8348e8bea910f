// One simulated camera: its register memory, its description and the effects of
// register writes. The built-in camera follows the register map of
// SimCameraRegisters.h; a configured camera may bring its own description and
// memory image instead, which are then served as plain memory.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "cSimConfig.h"
#include "cSimModule.h"

namespace sim {

class cSimCamera {
public:
  struct cFrameSettings {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t offsetX = 0;
    uint32_t offsetY = 0;
    uint32_t pixelFormat = 0;
    bool chunk = false;
    double frameRate = 30.0; // what the camera delivers: ResultingFrameRate
    double exposureUs = 1000.0;
    double gain = 0.0;
    bool softwareTrigger = false; // frames only on TriggerSoftware
    bool singleFrame = false;
    uint32_t testPattern = 0; // eTestPattern
  };

  explicit cSimCamera(cSimCameraConfig config, std::string interfaceId);

  // Builds memory and description; the folder receives description files.
  bool Init(const std::string &folder, std::string &error);

  const cSimCameraConfig &Config() const { return mConfig; }
  const std::string &InterfaceId() const { return mInterfaceId; }
  const std::vector<cSimUrl> &Urls() const { return mUrls; }
  bool BigEndian() const { return mConfig.gigE; }
  bool BuiltIn() const { return mBuiltIn; }

  GC_ERROR Read(uint64_t address, void *buffer, size_t *size);
  GC_ERROR Write(uint64_t address, const void *buffer, size_t *size);
  // Raw memory, for the control interface: no time-out, no side effects.
  GC_ERROR Peek(uint64_t address, void *buffer, size_t size);

  cFrameSettings Settings();
  static size_t PayloadSize(const cFrameSettings &settings);
  void SetStreaming(bool streaming);
  bool Streaming() const { return mStreaming; }
  uint32_t EventMask() const { return mEventMask; } // bit n: EventNotification of event 40000 + n
  std::string UserName();
  // A force-IP command addressed to this camera's MAC address.
  void ForceIp(uint32_t ip, uint32_t mask, uint32_t gateway);

  // Run-time state, also changed through the control interface.
  std::atomic<int32_t> accessStatus{1};
  std::atomic<bool> plugged{true};
  std::atomic<bool> timedOut{false};
  std::atomic<bool> freeRun{false};
  std::atomic<uint32_t> incompleteFrames{0};
  std::atomic<uint64_t> softwareTriggers{0};
  std::atomic<bool> paused{false};
  std::atomic<uint64_t> acquisitionStarts{0};
  int openFlags = 0; // guarded by the world's lock: 0 closed, else the GenTL access flag

private:
  uint32_t Get32(uint64_t address) const;
  void Set32(uint64_t address, uint32_t value);
  void SetBE32(uint64_t address, uint32_t value);
  void SetString(uint64_t address, size_t length, const std::string &text);
  double GetDouble(uint64_t address) const;
  void SetDouble(uint64_t address, double value);
  void RefreshLocked(uint64_t address, size_t size);
  GC_ERROR CheckWriteLocked(uint64_t address, size_t size, const uint8_t *data);
  void ApplyWriteLocked(uint64_t address, size_t size);
  bool Covers(uint64_t address, size_t size, uint64_t reg, size_t length = 4) const {
    return address < reg + length && reg < address + size;
  }

  cSimCameraConfig mConfig;
  std::string mInterfaceId;
  bool mBuiltIn = true;
  std::mutex mLock;
  std::vector<uint8_t> mMemory;
  std::vector<cSimUrl> mUrls;
  std::vector<uint32_t> mLut;
  std::vector<std::vector<uint8_t>> mUserSets; // feature-area snapshots
  uint32_t mTemperatureReads = 0;
  std::atomic<bool> mStreaming{false};
  std::atomic<uint32_t> mEventMask{0};
};

uint64_t SimTimestampNow(); // nanoseconds of the steady clock

} // namespace sim
