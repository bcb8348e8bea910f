/*
 * Keeps the simulator's process-wide state between Init and Close. Init loads the configuration,
 * makes a temporary folder and builds interface slots with their cameras; Close shuts the open
 * system and takes all that down again. The lock mLock guards this structure, while call counts
 * are atomics and injected failures have a lock of their own, so Enter counts a call and answers
 * an armed failure without taking mLock. The last error is kept per thread, apart from the world.
 */
#include "cSimWorld.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "SimInfo.h"
#include "cSimEvent.h"
#include "cSimModules.h"

namespace sim {

const char *FunctionName(uint32_t function) {
  static const char *names[] = {
#define KSIM_NAME(name) #name,
      KSIM_FUNCTIONS(KSIM_NAME)
#undef KSIM_NAME
  };
  // An index past the table answers an empty string, not null, so the result can go straight to
  // strcmp.
  return function < kFunctionCount ? names[function] : "";
}

int FunctionIndex(const char *name) {
  if (!name)
    return -1;
  for (uint32_t i = 0; i < kFunctionCount; ++i)
    if (!std::strcmp(FunctionName(i), name))
      return static_cast<int>(i);
  return -1;
}

// The handle table and the event lock are made first, so that they outlive the
// world when static objects are destroyed at unload.
cSimWorld::cSimWorld() {
  cSimHandles::Instance();
  cSimEvent::Lock();
}

cSimWorld::~cSimWorld() {
  if (Initialised())
    Close();
}

cSimWorld &cSimWorld::Instance() {
  static cSimWorld world;
  return world;
}

GC_ERROR cSimWorld::Init(uint32_t level) {
  std::lock_guard<std::mutex> lock(mLock);
  // Refused before anything is touched, so a second Init leaves the running world as it is.
  if (mInitialised)
    return GC_ERR_RESOURCE_IN_USE;
  mConfigError.clear();
  mConfig = cSimConfig::Default();
  if (const char *path = std::getenv(kConfigVariable); path && *path) {
    // Loaded into a separate object: a file that fails to load leaves the defaults in mConfig.
    cSimConfig loaded;
    if (!cSimConfig::Load(path, loaded, mConfigError))
      return GC_ERR_INVALID_PARAMETER;
    mConfig = loaded;
  }
  // mkdtemp writes the folder's final name over the X characters, so this must be a writable
  // array.
  char folder[] = "/tmp/KeltraSim.XXXXXX";
  if (!mkdtemp(folder))
    return GC_ERR_IO;
  mFolder = folder;
  interfaces.clear();
  for (const cSimInterfaceConfig &ic : mConfig.interfaces) {
    auto slot = std::make_shared<cSimInterfaceSlot>();
    slot->config = ic;
    for (const cSimCameraConfig &cc : ic.cameras) {
      auto camera = std::make_shared<cSimCamera>(cc, ic.id);
      if (!camera->Init(mFolder, mConfigError)) {
        interfaces.clear();
        std::error_code ec;
        std::filesystem::remove_all(mFolder, ec);
        return GC_ERR_INVALID_PARAMETER;
      }
      slot->cameras.push_back(camera);
    }
    interfaces.push_back(slot);
  }
  mLevel = level;
  ResetCounts();
  // Set last: Initialised() reads it without the lock, and whoever sees true also sees the
  // finished configuration and folder.
  mInitialised = true;
  return GC_ERR_SUCCESS;
}

GC_ERROR cSimWorld::Close() {
  // CloseAll runs on this copy with mLock released, since the mutex is not recursive and taking it
  // again inside would deadlock. The copy also keeps the system alive past system.reset().
  std::shared_ptr<cSimSystem> open;
  {
    std::lock_guard<std::mutex> lock(mLock);
    if (!mInitialised)
      return GC_ERR_NOT_INITIALIZED;
    open = system;
  }
  if (open)
    open->CloseAll();
  // Free-standing events and unions the consumer did not delete.
  cSimHandles::Instance().Clear();
  std::lock_guard<std::mutex> lock(mLock);
  system.reset();
  interfaces.clear();
  std::error_code ec;
  std::filesystem::remove_all(mFolder, ec);
  mFolder.clear();
  mInitialised = false;
  return GC_ERR_SUCCESS;
}

std::shared_ptr<cSimInterfaceSlot> cSimWorld::FindInterfaceLocked(const std::string &id) {
  for (auto &slot : interfaces)
    if (slot->config.id == id)
      return slot;
  return nullptr;
}

// Unplugged interfaces are searched too, and the first match wins. On a miss, found is left
// unchanged.
std::shared_ptr<cSimCamera> cSimWorld::FindCameraLocked(const std::string &id,
                                                        std::shared_ptr<cSimInterfaceSlot> *found) {
  for (auto &slot : interfaces)
    for (auto &camera : slot->cameras)
      if (camera->Config().id == id) {
        if (found)
          *found = slot;
        return camera;
      }
  return nullptr;
}

GC_ERROR cSimWorld::Enter(uint32_t function) {
  Count(function);
  return Injected(function);
}

GC_ERROR cSimWorld::Injected(uint32_t function) {
  if (!mArmed.load(std::memory_order_acquire))
    return GC_ERR_SUCCESS;
  std::lock_guard<std::mutex> lock(mFailLock);
  // After FailNext(f, 2, s), two calls of f answer s and the third succeeds. mArmed stays set
  // after that, which costs later calls only the lock.
  if (mFailCount[function] == 0)
    return GC_ERR_SUCCESS;
  --mFailCount[function];
  return mFailStatus[function];
}

void cSimWorld::FailNext(uint32_t function, uint32_t count, GC_ERROR status) {
  std::lock_guard<std::mutex> lock(mFailLock);
  // Replaces what was left of an earlier request; a count of 0 disarms this function while others
  // stay armed.
  mFailCount[function] = count;
  mFailStatus[function] = status;
  bool any = false;
  for (uint32_t n : mFailCount)
    any |= n != 0;
  mArmed = any;
}

bool cSimWorld::SetReportedCount(uint32_t function, bool enable, uint32_t count) {
  // The wider signed type keeps -1 apart from every 32-bit count, so 0 and 0xFFFFFFFF can both be
  // reported.
  const int64_t value = enable ? static_cast<int64_t>(count) : -1;
  if (function == kFn_TLGetNumInterfaces)
    mReportedInterfaces.store(value, std::memory_order_release);
  else if (function == kFn_IFGetNumDevices)
    mReportedDevices.store(value, std::memory_order_release);
  else
    return false;
  return true;
}

void cSimWorld::ApplyReportedCount(uint32_t function, uint32_t *count) const {
  const int64_t value = function == kFn_TLGetNumInterfaces ? mReportedInterfaces.load(std::memory_order_acquire)
                                                           : mReportedDevices.load(std::memory_order_acquire);
  if (value >= 0 && count)
    *count = static_cast<uint32_t>(value);
}

void cSimWorld::ResetCounts() {
  for (auto &count : mCalls)
    count = 0;
}

namespace {
thread_local GC_ERROR tLastError = GC_ERR_SUCCESS;
// Only the pointer is kept, so the name given to SetLastError must outlive the call, as a string
// literal does.
thread_local const char *tLastFunction = "";
} // namespace

void SetLastError(GC_ERROR status, const char *function) {
  tLastError = status;
  tLastFunction = function;
}

GC_ERROR GetLastError(GC_ERROR *code, char *text, size_t *size) {
  if (!code || !size)
    return GC_ERR_INVALID_PARAMETER;
  *code = tLastError;
  std::string message;
  if (tLastError != GC_ERR_SUCCESS)
    message = std::string(tLastFunction) + " failed with " + std::to_string(tLastError);
  return InfoString(message, nullptr, text, size);
}

} // namespace sim
