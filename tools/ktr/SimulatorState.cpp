/*
 * Loads a camera's settings from an XML file named after its id, and saves them back to the same
 * file. Restoring and keeping both get the path from SimulatorStateFile, which builds on
 * SimulatorStateFolder, so the two agree as long as the environment stays the same. Failures end
 * as warnings on the message stream, because cCamera calls these functions while opening and from
 * its destructor. The flag here does not gate them: cCamera asks SimulatorStateKept before each
 * call.
 */
#include "SimulatorState.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "StatusText.h"
#include "cToolError.h"

namespace ktrtool {

namespace {

// Has to be set before a camera is opened and stay set until it is closed, since cCamera reads it
// at both moments.
bool gKept = false;

constexpr const char* kPrefix = "sim-";

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Creates the folder and its parents (readable by the user only).
bool MakeFolders(const std::string& folder) {
  // The search starts at 1 so that a leading slash does not yield an empty first part. "/a/b"
  // makes "/a", then finds no further slash and makes "/a/b" whole.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

void Warn(const std::string& text) noexcept {
  std::fprintf(Messages(), "ktr: warning: %s\n", text.c_str());
}

}  // namespace

void SetSimulatorStateKept(bool kept) { gKept = kept; }
bool SimulatorStateKept() { return gKept; }

std::string SimulatorStateFolder() {
  std::string folder = Variable("KTR_STATE_DIR");
  if (folder.empty()) {
    const std::string xdg = Variable("XDG_STATE_HOME");
    const std::string home = Variable("HOME");
    // Relative XDG paths are to be ignored.
    if (!xdg.empty() && xdg[0] == '/') folder = xdg + "/keltrac";
    else if (!home.empty()) folder = home + "/.local/state/keltrac";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string SimulatorStateFile(const std::string& cameraId) {
  const std::string folder = SimulatorStateFolder();
  if (folder.empty()) return "";
  std::string name = kPrefix;
  // The unsigned type matters: isalnum is undefined for negative char values. The id "Cam:1/A"
  // becomes "sim-Cam_1_A.xml".
  for (const unsigned char c : cameraId)
    name += (std::isalnum(c) || c == '.' || c == '_' || c == '-') ? char(c) : '_';
  return folder + "/" + name + ".xml";
}

void RestoreSimulatorState(KtrHandle camera, const std::string& cameraId) {
  try {
    const std::string path = SimulatorStateFile(cameraId);
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return;  // nothing kept
    const KtrStatus status = KtrCameraSettingsLoad(camera, path.c_str(), nullptr, 0);
    if (status == KtrStatusOk) return;
    const std::string what = "the kept settings of the simulated camera " + cameraId + " (" + path + ")";
    if (status == KtrStatusIncomplete)
      Warn("some of " + what + " could not be written; the camera differs from them");
    else
      Warn(what + " were not loaded (" +
           (status == KtrStatusFailed        ? std::string("the file cannot be read or is no settings file")
            : status == KtrStatusNullPointer ? std::string("the file holds nothing this camera can load")
                                             : std::string(StatusText(status))) +
           "); the file is ignored ('ktr --sim reset' forgets it)");
  } catch (const std::exception&) {
    // Out of memory while wording a warning: the camera is as it opened.
  }
}

void KeepSimulatorState(KtrHandle camera, const std::string& cameraId) {
  try {
    const std::string path = SimulatorStateFile(cameraId);
    if (path.empty()) return Warn("the settings of the simulated camera " + cameraId +
                                  " are not kept: neither KTR_STATE_DIR, XDG_STATE_HOME nor HOME is set");
    // The last slash is the one SimulatorStateFile put before the name, because slashes inside the
    // id have become '_'.
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!MakeFolders(folder))
      return Warn("the settings of the simulated camera " + cameraId + " are not kept: the folder " + folder +
                  " cannot be made (" + std::strerror(errno) + ")");
    const KtrStatus status = KtrCameraSettingsSave(camera, path.c_str(), nullptr, 0);
    if (status != KtrStatusOk)
      Warn("the settings of the simulated camera " + cameraId + " could not be kept in " + path + " (" +
           StatusText(status) + ")");
  } catch (const std::exception&) {
  }
}

}  // namespace ktrtool
