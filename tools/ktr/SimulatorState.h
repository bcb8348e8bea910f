// The simulated cameras' settings kept between runs of the tool. Each run
// starts a fresh simulator, so with --sim the tool loads a camera's kept
// settings right after it opens the camera, and keeps them (the library's
// settings save, one file per camera id) when a command that opened the
// camera with control access closes it. A real camera keeps its own state:
// nothing is kept for it.
//
// The folder: KTR_STATE_DIR when set and not empty, else
// $XDG_STATE_HOME/keltrac, else $HOME/.local/state/keltrac. A file that
// cannot be read or loaded is a warning and is ignored, never a failure.
// The save writes a new file beside the old one and renames it over it, so
// runs at the same time never leave a torn file (the last one wins).
#pragma once
#include <string>

#include "KeltraC.h"

namespace ktrtool {

// Set while the tool's library session runs on the bundled simulator.
void SetSimulatorStateKept(bool kept);
bool SimulatorStateKept();

// The folder of the kept files, or "" when none can be named.
std::string SimulatorStateFolder();
// The kept file of a camera id (characters outside [A-Za-z0-9._-] as '_').
std::string SimulatorStateFile(const std::string& cameraId);

// Warnings on the tool's message stream; never throws.
void RestoreSimulatorState(KtrHandle camera, const std::string& cameraId);
void KeepSimulatorState(KtrHandle camera, const std::string& cameraId);

}  // namespace ktrtool
