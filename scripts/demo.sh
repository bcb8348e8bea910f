#!/usr/bin/env bash
# The main job: builds the library and runs the demo program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/deps.sh"
ktr_ensure_packages

build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKTR_BUILD_TESTS=OFF -DKTR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target ktr-demo
"$build/tools/ktr-demo" "$@"
