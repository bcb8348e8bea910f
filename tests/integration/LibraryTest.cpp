/*
 * Provides what the integration tests share: producer folders, the search path, waiting with a
 * limit, and the start and end of the library. The fixture sets GENICAM_GENTL64_PATH through
 * searchPath_ before it touches the simulator, and a test then calls StartOrFail before it uses
 * the library. TearDown shuts the library down before the fixture's members are destroyed, so the
 * old path returns only afterwards.
 */
#include "LibraryTest.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace ktr_it {

// The condition is tested before the clock, so it runs at least once even with a limit of 0.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool SystemFlag(const char* name) {
  KtrBool value = KtrBoolFalse;
  EXPECT_EQ(KtrFeatureBoolGet(KtrSystemHandle, name, &value), KtrStatusOk) << name;
  return value == KtrBoolTrue;
}

void RunWithin(std::chrono::seconds limit, const char* what, const std::function<void()>& steps) {
  struct cState {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
  };
  auto state = std::make_shared<cState>();
  // The steps may capture the standard error: a hang is told on the one we had.
  const int error = dup(STDERR_FILENO);
  std::thread worker([state, steps] {
    steps();
    std::lock_guard<std::mutex> hold(state->lock);
    state->done = true;
    state->changed.notify_all();
  });
  std::unique_lock<std::mutex> hold(state->lock);
  if (!state->changed.wait_for(hold, limit, [&] { return state->done; })) {
    if (FILE* out = fdopen(error, "w")) {
      std::fprintf(out, "FAILED: %s did not return within %lld s\n", what,
                   static_cast<long long>(limit.count()));
      std::fflush(out);
    }
    // The stuck worker cannot be joined, and destroying a joinable std::thread would call
    // std::terminate. _Exit ends the process without running destructors or exit handlers.
    std::_Exit(1);
  }
  hold.unlock();
  worker.join();
  close(error);
}

cProducerFolder::cProducerFolder(const std::vector<std::string>& files) {
  static std::atomic<int> serial{0};
  // The process id and the serial keep folders apart between parallel processes and within one.
  path_ = ::testing::TempDir() + "ktr_producers_" + std::to_string(getpid()) + "_" +
          std::to_string(serial++);
  std::filesystem::create_directories(path_);
  for (const std::string& file : files) {
    const std::string link = path_ + "/" + file;
    std::filesystem::create_symlink(cSimLibrary::PathOf(file), link);
    links_.push_back(link);
  }
}

std::string cProducerFolder::AddCopy(const std::string& file, const std::string& name) {
  const std::string copy = path_ + "/" + name;
  std::filesystem::copy_file(cSimLibrary::PathOf(file), copy);
  return copy;
}

cProducerFolder::~cProducerFolder() {
  std::error_code ignored;
  // The overload with an error code reports failure without a filesystem exception, which must not
  // leave a destructor. Links are removed, not their targets.
  std::filesystem::remove_all(path_, ignored);
}

cSearchPath::cSearchPath(const std::string& value) {
  if (const char* old = std::getenv("GENICAM_GENTL64_PATH")) {
    had_ = true;
    // Copied before setenv, which may invalidate the pointer from getenv.
    old_ = old;
  }
  setenv("GENICAM_GENTL64_PATH", value.c_str(), 1);
}

cSearchPath::~cSearchPath() {
  if (had_) {
    setenv("GENICAM_GENTL64_PATH", old_.c_str(), 1);
  } else {
    unsetenv("GENICAM_GENTL64_PATH");
  }
}

cLibraryTest::cLibraryTest() : searchPath_(KTR_SIM_DIR) {
  // Bound before the library loads the file, so that both see one simulator.
  EXPECT_TRUE(Sim().Loaded()) << Sim().Error();
}

void cLibraryTest::TearDown() { KtrShutdown(); }

void cLibraryTest::StartOrFail() { ASSERT_EQ(KtrStartup(), KtrStatusOk); }

std::vector<std::string> cLibraryTest::InterfaceIds() {
  KtrInterfaceInfo records[16] = {};
  uint32_t found = 0;
  const KtrStatus status = KtrInterfacesList(records, 16, &found, sizeof(KtrInterfaceInfo));
  EXPECT_EQ(status, KtrStatusOk);
  std::vector<std::string> ids;
  for (uint32_t i = 0; i < found; ++i) ids.emplace_back(records[i].id);
  return ids;
}

}  // namespace ktr_it
