#include "cLibrarySession.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "KeltraC.h"
#include "SimulatorState.h"
#include "StatusText.h"
#include "cToolError.h"

#ifndef KTR_INSTALLED_SIM_RELDIR
#define KTR_INSTALLED_SIM_RELDIR "../lib/KeltraSim"
#endif

namespace ktrtool {

namespace {

std::string ExecutableFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string p(path, static_cast<size_t>(n));
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

bool HasSimulator(const std::string& folder) {
  struct stat st {};
  return stat((folder + "/KeltraSim.cti").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ProducerPathConfigured() {
  const char* path = std::getenv("GENICAM_GENTL64_PATH");
  if (!path) return false;
  for (const char* c = path; *c; ++c)
    if (*c != ';' && *c != ':' && *c != ' ') return true;
  return false;
}

// Sessions nest (the demo runs other commands inside its own): only the
// outermost starts and stops the library.
int gDepth = 0;

}  // namespace

std::string cLibrarySession::BundledSimulatorFolder() {
  const std::string exe = ExecutableFolder();
  if (exe.empty()) return "";
  // The build tree keeps the simulator in <build>/sim beside <build>/tools;
  // an installed tree keeps it in the library folder.
  for (const std::string& candidate : {exe + "/../sim", exe + "/" KTR_INSTALLED_SIM_RELDIR})
    if (HasSimulator(candidate)) {
      char resolved[4096];
      return realpath(candidate.c_str(), resolved) ? std::string(resolved) : candidate;
    }
  return "";
}

cLibrarySession::cLibrarySession(bool useSimulator) {
  if (gDepth > 0) {
    ++gDepth;
    return;
  }
  if (useSimulator && !ProducerPathConfigured()) {
    const std::string folder = BundledSimulatorFolder();
    if (folder.empty())
      throw cToolError("--sim: the bundled simulated producer (KeltraSim.cti) is not installed beside ktr",
                       kExitNoProducer);
    setenv("GENICAM_GENTL64_PATH", folder.c_str(), 1);
    SetSimulatorStateKept(true);
  }
  const KtrStatus status = KtrStartup();
  if (status == KtrStatusNoProducer)
    throw cToolError(
        "no GenTL producer found: point GENICAM_GENTL64_PATH at the folder of your camera's producer (.cti), "
        "e.g. 'export GENICAM_GENTL64_PATH=/opt/<vendor>/lib', or add --sim for the simulated cameras",
        kExitNoProducer);
  if (status != KtrStatusOk) SetSimulatorStateKept(false);
  Check(status, "starting the library");
  gDepth = 1;
}

cLibrarySession::~cLibrarySession() {
  if (--gDepth == 0) {
    KtrShutdown();
    SetSimulatorStateKept(false);
  }
}

}  // namespace ktrtool
