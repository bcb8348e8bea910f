// The library started for the tool's run and shut down with the object.
#pragma once
#include <string>
#include <vector>

#include "KeltraC.h"

namespace ktrtool {

class cLibrarySession {
 public:
  // With useSimulator, and no producer configured (GENICAM_GENTL64_PATH
  // unset or empty), the bundled simulated producer is used. Without any
  // producer the error says how to point GENICAM_GENTL64_PATH at one.
  // Without producers the error names every producer file found and why it
  // was refused. With useSimulator while GENICAM_GENTL64_PATH is set, the
  // variable wins; a note says so.
  // tolerateNoProducer: a start without producers is no error (Started()
  // tells), for commands that explain the producers themselves.
  explicit cLibrarySession(bool useSimulator, bool tolerateNoProducer = false);
  bool Started() const { return started_; }
  ~cLibrarySession();
  cLibrarySession(const cLibrarySession&) = delete;
  cLibrarySession& operator=(const cLibrarySession&) = delete;

  // The folder holding the bundled KeltraSim.cti (beside the tool in the
  // build tree or in the installed tree), or "" when there is none.
  static std::string BundledSimulatorFolder();

  // What the last start found (KtrProducersList).
  static std::vector<KtrProducerInfo> Producers();

 private:
  bool started_ = false;
};

}  // namespace ktrtool
