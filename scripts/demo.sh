#!/usr/bin/env bash
# The main job: builds the library, the ktr tool and the simulated producer,
# then runs "ktr demo --sim" on the first simulated camera. Its files (a PNG
# and a settings file) go to build/demo. Extra arguments go to the demo.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/deps.sh"
ktr_ensure_packages

build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKTR_BUILD_TESTS=OFF -DKTR_BUILD_BENCH=OFF >/dev/null
echo "Building the library, ktr and the simulator in $build ..."
# Quiet when it works; the whole build log when it does not.
if ! log=$(cmake --build "$build" --target ktr_cli KeltraSim 2>&1); then
  echo "$log"
  exit 1
fi
cd "$top"
"$build/tools/ktr" demo --sim --out build/demo "$@"
