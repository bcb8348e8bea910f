#!/usr/bin/env bash
# A user's first steps: the build scripts/demo.sh makes, then "cmake
# --install" of that tree. Builds with the demo's own build step into
# DEMO_BUILD_DIR (kept between runs, so a re-run only rebuilds what changed)
# and checks the installed tree with consumer_build.sh, as for the test build.
#
#   demo_build_install.sh SOURCE_DIR DEMO_BUILD_DIR EXAMPLES_DIR LIBDIR INCLUDEDIR BINDIR VERSION
set -uo pipefail

if [ $# -ne 7 ]; then
  echo "usage: $0 SOURCE_DIR DEMO_BUILD_DIR EXAMPLES_DIR LIBDIR INCLUDEDIR BINDIR VERSION" >&2
  exit 2
fi
source_dir=$1 build=$2
shift 2

# The demo's build, not the demo itself: it writes into the source tree.
if ! KTR_DEMO_BUILD_DIR=$build bash "$source_dir/scripts/demo.sh" --build-only; then
  echo "FAIL: the demo's build" >&2
  exit 1
fi
exec bash "$(dirname "$0")/consumer_build.sh" "$build" Release "$@"
