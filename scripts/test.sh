#!/usr/bin/env bash
# The whole test suite: a warnings-as-errors build with every test, the same
# tests under AddressSanitizer + UndefinedBehaviorSanitizer, and again under
# ThreadSanitizer (the engine's parallel loads share process-wide caches).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/deps.sh"
ktr_ensure_packages

jobs=$(nproc)
# Line tables are all the sanitizer reports need; full debug information
# costs a fifth more compile time in each of the three builds.
flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
run_suite() {  # name, ctest arguments...
  local name=$1; shift
  echo "=== $name ==="
  (cd "$top/build/$name" && ctest --output-on-failure -j "$jobs" "$@")
}

cmake -S "$top" -B "$top/build/check" -G Ninja -DKTR_WERROR=ON "${flags[@]}" >/dev/null
cmake --build "$top/build/check" -j "$jobs"
run_suite check

cmake -S "$top" -B "$top/build/asan" -G Ninja -DKTR_WERROR=ON -DKTR_SANITIZE=address "${flags[@]}" \
  -DKTR_BUILD_BENCH=OFF >/dev/null
cmake --build "$top/build/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite asan

cmake -S "$top" -B "$top/build/tsan" -G Ninja -DKTR_WERROR=ON -DKTR_SANITIZE=thread "${flags[@]}" \
  -DKTR_BUILD_BENCH=OFF >/dev/null
cmake --build "$top/build/tsan" -j "$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_suite tsan
echo "=== all suites passed ==="
