// ktr --sim reset: forgets the simulated cameras' kept settings, so that
// they start as the simulator makes them again.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "SimulatorState.h"
#include "cCamera.h"
#include "cLibrarySession.h"
#include "cToolError.h"

namespace ktrtool {

namespace {

// "sim-" and ".xml" make up 8 characters, so more than 8 demands something between them:
// "sim-.xml" is not matched.
bool IsKeptFile(const std::string& name) {
  return name.size() > 8 && name.compare(0, 4, "sim-") == 0 && name.compare(name.size() - 4, 4, ".xml") == 0;
}

// The paths are collected before any file is removed, so the folder does not change while it is
// being read.
std::vector<std::string> KeptFiles(const std::string& folder) {
  std::vector<std::string> paths;
  DIR* dir = opendir(folder.c_str());
  // A folder that cannot be opened counts as empty, so the command then reports 0 cameras.
  if (!dir) return paths;
  while (const dirent* entry = readdir(dir))
    if (IsKeptFile(entry->d_name)) paths.push_back(folder + "/" + entry->d_name);
  closedir(dir);
  return paths;
}

}  // namespace

int RunResetCommand(cCommandLine& line) {
  line.Declare({}, {});
  const std::string selector = CameraArgument(line, 0);
  if (!line.Sim())
    throw cUsageError("'reset' forgets the simulated cameras' kept settings: give --sim (a real camera keeps its own)");
  const std::string folder = SimulatorStateFolder();
  if (folder.empty()) throw cToolError("no folder for kept settings: neither KTR_STATE_DIR, XDG_STATE_HOME nor HOME is set");
  std::vector<std::string> paths;
  if (line.Positionals().empty()) {
    paths = KeptFiles(folder);
  } else {
    // The library is needed only to turn the selector into an id. The session ends with this
    // block, before the file is removed.
    cLibrarySession session(true);
    paths.push_back(SimulatorStateFile(cCamera::Resolve(selector).id));
  }
  unsigned forgotten = 0;
  for (const auto& path : paths) {
    // A file that is already gone is neither an error nor counted. Any other failure stops at
    // once, and files removed before it stay removed.
    if (unlink(path.c_str()) == 0) ++forgotten;
    else if (errno != ENOENT)
      throw cToolError(path + ": cannot be removed (" + std::strerror(errno) + ")");
  }
  std::printf("forgot the kept settings of %u simulated camera%s (%s)\n", forgotten, forgotten == 1 ? "" : "s",
              folder.c_str());
  return kExitOk;
}

}  // namespace ktrtool
