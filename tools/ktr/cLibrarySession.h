// The library started for the tool's run and shut down with the object.
#pragma once
#include <string>

namespace ktrtool {

class cLibrarySession {
 public:
  // With useSimulator, and no producer configured (GENICAM_GENTL64_PATH
  // unset or empty), the bundled simulated producer is used. Without any
  // producer the error says how to point GENICAM_GENTL64_PATH at one.
  explicit cLibrarySession(bool useSimulator);
  ~cLibrarySession();
  cLibrarySession(const cLibrarySession&) = delete;
  cLibrarySession& operator=(const cLibrarySession&) = delete;

  // The folder holding the bundled KeltraSim.cti (beside the tool in the
  // build tree or in the installed tree), or "" when there is none.
  static std::string BundledSimulatorFolder();
};

}  // namespace ktrtool
