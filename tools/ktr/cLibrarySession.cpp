/*
 * Starts the Keltra library for a run of the tool and shuts it down when the outermost session
 * object goes. The constructor first settles where producers are looked for, through the
 * GENICAM_GENTL64_PATH environment variable, then calls KtrStartup. Sessions share one depth
 * counter, a plain int without a lock, so they must not be made or destroyed on several threads at
 * once. When no producer loads, the producer list and the same variable are read again to build
 * the error text.
 */
#include "cLibrarySession.h"

#include <unistd.h>

#include <cstdio>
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
  // readlink writes no terminating zero, so the string below is built from the returned length.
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
  // A value made only of separators and blanks counts as empty: ":; " gives false, while ":/opt"
  // gives true at the slash.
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
      // Resolving removes the ".." part, so build/tools/../sim becomes build/sim; if realpath
      // fails, the unresolved path is still returned.
      return realpath(candidate.c_str(), resolved) ? std::string(resolved) : candidate;
    }
  return "";
}

std::vector<KtrProducerInfo> cLibrarySession::Producers() {
  std::vector<KtrProducerInfo> records;
  // Each attempt asks for the count alone, then fills that many records. A second call that fails
  // starts over with a fresh count; after the third attempt the records of that last try are
  // returned as they are.
  for (int attempt = 0; attempt < 3; ++attempt) {
    uint32_t count = 0;
    if (KtrProducersList(nullptr, 0, &count, sizeof(KtrProducerInfo)) != KtrStatusOk) break;
    records.assign(count, KtrProducerInfo{});
    uint32_t found = 0;
    const KtrStatus status = KtrProducersList(records.data(), count, &found, sizeof(KtrProducerInfo));
    records.resize(found);
    if (status == KtrStatusOk) break;
  }
  return records;
}

namespace {

// The error of a start that loaded nothing: what was found and why each
// file was refused, then what to do.
// simulator: 0 not asked, 1 asked but GENICAM_GENTL64_PATH won, 2 used.
std::string NoProducerMessage(int simulator) {
  std::string message = "no GenTL producer found";
  const std::vector<KtrProducerInfo> producers = cLibrarySession::Producers();
  if (producers.empty()) {
    message += ": no .cti file in the current folder or in GENICAM_GENTL64_PATH";
  } else {
    message += "; refused:";
    for (const KtrProducerInfo& p : producers)
      message += std::string(" ") + (p.path ? p.path : "?") + " (" + (p.reason ? p.reason : "") + ");";
    // Every entry ends in a semicolon; the last one is dropped.
    message.pop_back();
  }
  const char* path = std::getenv("GENICAM_GENTL64_PATH");
  message += std::string(" [GENICAM_GENTL64_PATH=") + (path ? path : "(unset)") + "]";
  if (simulator == 1) {
    message += ". --sim uses the simulated cameras only when GENICAM_GENTL64_PATH is unset or empty";
  } else if (simulator == 2) {
    message += ". The bundled simulated producer did not load";
  } else {
    message +=
        ". Point GENICAM_GENTL64_PATH at the folder (or the .cti file) of your camera's producer, e.g. "
        "'export GENICAM_GENTL64_PATH=/opt/<vendor>/lib', or add --sim for the simulated cameras";
  }
  return message + " ('ktr producers' lists the files found)";
}

}  // namespace

cLibrarySession::cLibrarySession(bool useSimulator, bool tolerateNoProducer) {
  // An inner session only counts itself: both arguments are ignored and the producers of the outer
  // session stay in use.
  if (gDepth > 0) {
    ++gDepth;
    started_ = true;
    return;
  }
  const int simulator = !useSimulator ? 0 : ProducerPathConfigured() ? 1 : 2;
  if (simulator == 1) {
    std::fprintf(Messages(),
                 "ktr: note: GENICAM_GENTL64_PATH is set, so its producers are used, not the "
                 "simulator (--sim applies when it is unset or empty)\n");
  } else if (simulator == 2) {
    const std::string folder = BundledSimulatorFolder();
    if (folder.empty())
      throw cToolError("--sim: the bundled simulated producer (KeltraSim.cti) is not installed beside ktr",
                       kExitNoProducer);
    setenv("GENICAM_GENTL64_PATH", folder.c_str(), 1);
    SetSimulatorStateKept(true);
  }
  const KtrStatus status = KtrStartup();
  if (status == KtrStatusNoProducer) {
    SetSimulatorStateKept(false);
    // The depth is still 0 and started_ false here, so the destructor does nothing and a later
    // session tries a full start.
    if (tolerateNoProducer) return;
    throw cToolError(NoProducerMessage(simulator), kExitNoProducer);
  }
  // When Check throws, the destructor does not run for the unfinished object, so the simulator
  // state has to be reset before it.
  if (status != KtrStatusOk) SetSimulatorStateKept(false);
  Check(status, "starting the library");
  gDepth = 1;
  started_ = true;
}

cLibrarySession::~cLibrarySession() {
  if (!started_) return;
  if (--gDepth == 0) {
    KtrShutdown();
    SetSimulatorStateKept(false);
  }
}

}  // namespace ktrtool
