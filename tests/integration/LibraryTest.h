// Support for the tests through the public API: the library started on the
// simulated producer, the simulator's control functions, and folders of
// chosen producer files.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "KeltraC.h"
#include "cSimLibrary.h"

namespace ktr_it {

// Waits until the condition holds, checking every millisecond; false when
// it still does not hold after the limit.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

// A boolean feature of the system module; false (and a failed check) when
// it cannot be read.
bool SystemFlag(const char* name);

// Runs the steps on a thread of their own and waits for them at most the
// limit. A library that hangs cannot be shut down: the test then fails with
// a line on the standard error the process had when the call began, and the
// process ends at once.
void RunWithin(std::chrono::seconds limit, const char* what, const std::function<void()>& steps);

// A fresh folder (removed with the object) holding links to producer files:
// names of files in the simulator's build folders ("KeltraSim.cti",
// "KeltraSim_CL.cti", ...).
class cProducerFolder {
 public:
  explicit cProducerFolder(const std::vector<std::string>& files);
  ~cProducerFolder();
  const std::string& Path() const { return path_; }
  // Copies a producer file into the folder under another name and answers
  // the copy's path: loaded, a copy is a producer of its own (a link would
  // load the same one).
  std::string AddCopy(const std::string& file, const std::string& name);

 private:
  std::string path_;
  std::vector<std::string> links_;
};

// Points GENICAM_GENTL64_PATH at the value for the test, restoring the old
// value afterwards.
class cSearchPath {
 public:
  explicit cSearchPath(const std::string& value);
  ~cSearchPath();

 private:
  bool had_ = false;
  std::string old_;
};

// Every test starts with the library shut down and the search path on the
// folder of the real simulator; the library is shut down after each test.
class cLibraryTest : public ::testing::Test {
 protected:
  cLibraryTest();
  void TearDown() override;

  // The simulator the library loads from KTR_SIM_DIR (the same instance).
  static cSimLibrary& Sim() { return cSimLibrary::Default(); }
  static void StartOrFail();
  // The ids KtrInterfacesList gives, in order.
  static std::vector<std::string> InterfaceIds();

  cSearchPath searchPath_;
};

}  // namespace ktr_it
