// The simulated world of one loaded producer: configuration, interfaces and
// cameras (plugged or not), the open system module, call counts and injected
// failures. Created by GCInitLib, destroyed by GCCloseLib.
#pragma once
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SimFunctions.h"
#include "cSimCamera.h"
#include "cSimConfig.h"

namespace sim {

class cSimSystem;

struct cSimInterfaceSlot {
  cSimInterfaceConfig config;
  bool plugged = true;
  std::vector<std::shared_ptr<cSimCamera>> cameras;
};

class cSimWorld {
public:
  static cSimWorld &Instance();
  // Unloading without GCCloseLib still stops the cameras and removes the description folder.
  ~cSimWorld();

  GC_ERROR Init(uint32_t level);
  GC_ERROR Close();
  bool Initialised() const { return mInitialised.load(std::memory_order_acquire); }
  uint32_t ExtensionLevel() const { return mLevel; }

  std::mutex &Lock() { return mLock; }
  const cSimConfig &Config() const { return mConfig; }
  const std::string &Folder() const { return mFolder; }
  const std::string &ConfigError() const { return mConfigError; }

  // Under Lock().
  std::vector<std::shared_ptr<cSimInterfaceSlot>> interfaces;
  std::shared_ptr<cSimSystem> system;
  std::shared_ptr<cSimInterfaceSlot> FindInterfaceLocked(const std::string &id);
  std::shared_ptr<cSimCamera> FindCameraLocked(const std::string &id, std::shared_ptr<cSimInterfaceSlot> *slot = nullptr);

  // Call counting and failure injection: cheap when nothing is armed.
  GC_ERROR Enter(uint32_t function);
  void Count(uint32_t function) { mCalls[function].fetch_add(1, std::memory_order_relaxed); }
  GC_ERROR Injected(uint32_t function);
  void FailNext(uint32_t function, uint32_t count, GC_ERROR status);
  uint64_t CallCount(uint32_t function) const { return mCalls[function].load(std::memory_order_relaxed); }
  void ResetCounts();
  // Counts answered instead of the real ones (TLGetNumInterfaces and
  // IFGetNumDevices only; false for any other function).
  bool SetReportedCount(uint32_t function, bool enable, uint32_t count);
  void ApplyReportedCount(uint32_t function, uint32_t *count) const;

private:
  cSimWorld();
  std::mutex mLock;
  std::atomic<bool> mInitialised{false};
  uint32_t mLevel = 0;
  cSimConfig mConfig;
  std::string mFolder;
  std::string mConfigError;
  std::array<std::atomic<uint64_t>, kFunctionCount> mCalls{};
  std::mutex mFailLock;
  std::atomic<bool> mArmed{false};
  std::array<uint32_t, kFunctionCount> mFailCount{};
  std::array<GC_ERROR, kFunctionCount> mFailStatus{};
  // The reported count, or -1 for the real one.
  std::atomic<int64_t> mReportedInterfaces{-1};
  std::atomic<int64_t> mReportedDevices{-1};
};

// The calling thread's last error, for GCGetLastError.
void SetLastError(GC_ERROR status, const char *function);
GC_ERROR GetLastError(GC_ERROR *code, char *text, size_t *size);

} // namespace sim
