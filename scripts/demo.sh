#!/usr/bin/env bash
# The main job: builds the library, the ktr tool and the simulated producer,
# then runs "ktr demo --sim" on the first simulated camera. Its files (a PNG
# and a settings file) go to build/demo. Extra arguments go to the demo.
#
# The build is everything "cmake --install build/release" installs, so the
# tree can be installed afterwards. KTR_DEMO_BUILD_DIR names another build
# folder; --build-only (the only argument) stops after the build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/deps.sh"
ktr_ensure_packages

build="${KTR_DEMO_BUILD_DIR:-$top/build/release}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKTR_BUILD_TESTS=OFF -DKTR_BUILD_BENCH=OFF >/dev/null
echo "Building the library, ktr and the simulator in $build ..."
# Quiet when it works; the whole build log when it does not.
if ! log=$(cmake --build "$build" --target ktr_installable 2>&1); then
  echo "$log"
  exit 1
fi
if [ "${1:-}" = "--build-only" ]; then
  exit 0
fi
cd "$top"
"$build/tools/ktr" demo --sim --out build/demo "$@"
