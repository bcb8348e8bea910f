#!/usr/bin/env bash
# The installed tree as a user gets it: installs the build tree into a
# temporary prefix, checks what landed where, builds the examples against it
# with the CMake package and with pkg-config, and runs them and the installed
# tool against the installed simulator.
#
#   consumer_build.sh BUILD_DIR CONFIG EXAMPLES_DIR LIBDIR INCLUDEDIR BINDIR VERSION
#
# LIBDIR, INCLUDEDIR and BINDIR are the build's install folders, relative to
# the prefix. Every check runs; each failure is named, and any fails the test.
set -uo pipefail

if [ $# -ne 7 ]; then
  echo "usage: $0 BUILD_DIR CONFIG EXAMPLES_DIR LIBDIR INCLUDEDIR BINDIR VERSION" >&2
  exit 2
fi
build=$1 config=$2 examples=$3 libdir=$4 includedir=$5 bindir=$6 version=$7
major=${version%%.*}

for dir in "$libdir" "$includedir" "$bindir"; do
  # An absolute folder would install outside the temporary prefix.
  case $dir in /*) echo "FAIL: install folder $dir is absolute; this test needs relative ones" >&2; exit 1 ;; esac
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/ktr-install.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
# ktr --sim keeps the simulated cameras' settings; not in the user's home.
export KTR_STATE_DIR=$tmp/ktr-state
prefix=$tmp/prefix
lib=$prefix/$libdir
log=$tmp/log

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run DESCRIPTION COMMAND...: runs quietly; on failure names it and shows its
# output. The programs run under timeout 60 (exit 124: it hung).
run() {
  local what=$1 status
  shift
  "$@" >"$log" 2>&1
  status=$?
  if [ $status -ne 0 ]; then
    fail "$what (exit $status)"
    sed 's/^/    /' "$log" >&2
    return 1
  fi
  echo "ok: $what"
}

# expect_output DESCRIPTION TEXT: the last run's output contains TEXT.
expect_output() {
  if grep -qF -- "$2" "$log"; then
    echo "ok: $1"
  else
    fail "$1: no \"$2\" in the output"
    sed 's/^/    /' "$log" >&2
  fi
}

# ---- Install -----------------------------------------------------------------
if ! run "cmake --install $build --prefix <tmp>" cmake --install "$build" --config "$config" --prefix "$prefix"; then
  echo "the build tree could not be installed (is the build complete?)" >&2
  exit 1
fi

# ---- Layout ------------------------------------------------------------------
check() {  # description, test arguments...
  local what=$1
  shift
  if test "$@"; then echo "ok: $what"; else fail "$what"; fi
}
real=$lib/libKeltraC.so.$version
check "$libdir/libKeltraC.so.$version is a file" -f "$real" -a ! -L "$real"
for link in "libKeltraC.so.$major" libKeltraC.so; do
  if [ -L "$lib/$link" ] && [ "$(readlink -f "$lib/$link")" = "$(readlink -f "$real")" ]; then
    echo "ok: $libdir/$link links to libKeltraC.so.$version"
  else
    fail "$libdir/$link is no link to libKeltraC.so.$version"
  fi
done
soname=$(readelf -d "$real" 2>/dev/null | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
check "SONAME is libKeltraC.so.$major (found '$soname')" "$soname" = "libKeltraC.so.$major"
check "$includedir/KeltraC.h" -f "$prefix/$includedir/KeltraC.h"
check "$bindir/ktr" -x "$prefix/$bindir/ktr"
check "$bindir/ktr-genicam" -x "$prefix/$bindir/ktr-genicam"
# The tool's manual page and its bash completion, where man and
# bash-completion look (below the data folder).
man_page=$(cd "$prefix" && find . -path '*/man/man1/ktr.1' -type f)
check "the manual page man/man1/ktr.1 (found: ${man_page:-none})" -n "$man_page" -a "$(echo "$man_page" | wc -l)" -eq 1
completion=$(cd "$prefix" && find . -path '*/bash-completion/completions/ktr' -type f)
check "the bash completion bash-completion/completions/ktr (found: ${completion:-none})" \
  -n "$completion" -a "$(echo "$completion" | wc -l)" -eq 1
# Only the simulator proper: the variants are for the loading tests.
producers=$(cd "$prefix" && find . -name '*.cti' | sort | tr '\n' ' ')
check "the only producer is $libdir/KeltraSim/KeltraSim.cti (found: $producers)" \
  "$producers" = "./$libdir/KeltraSim/KeltraSim.cti "
for file in KeltraCConfig.cmake KeltraCConfigVersion.cmake KeltraCTargets.cmake; do
  check "$libdir/cmake/KeltraC/$file" -f "$lib/cmake/KeltraC/$file"
done
check "$libdir/pkgconfig/keltrac.pc" -f "$lib/pkgconfig/keltrac.pc"
check "share/doc/keltrac/simulator.md documents KELTRA_SIM_CONFIG" \
  -n "$(grep -l KELTRA_SIM_CONFIG "$prefix/share/doc/keltrac/simulator.md" 2>/dev/null)"
# The internal libraries are linked into libKeltraC.so; none is installed.
archives=$(cd "$prefix" && find . -name '*.a' | tr '\n' ' ')
check "no static library installed (found: $archives)" -z "$archives"

# ---- Running against the installed simulator ------------------------------------
# The programs run in an empty folder (the library also loads producers from
# the current one) and see the installed simulator only.
mkdir -p "$tmp/run"
cd "$tmp/run" || exit 1
export GENICAM_GENTL64_PATH=$lib/KeltraSim

# ---- (a) CMake package ---------------------------------------------------------
warnings="-Wall -Wextra -Werror"
if run "configure examples with find_package(KeltraC)" \
     cmake -S "$examples" -B "$tmp/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
       -DCMAKE_C_FLAGS="$warnings" -DCMAKE_CXX_FLAGS="$warnings"; then
  found=$(sed -n 's/^KeltraC_DIR:[A-Z]*=//p' "$tmp/cmake/CMakeCache.txt")
  check "find_package found the installed package (KeltraC_DIR=$found)" \
    "$(readlink -f "$found")" = "$(readlink -f "$lib/cmake/KeltraC")"
  if run "build examples with CMake" cmake --build "$tmp/cmake"; then
    # The build tree's run path names the installed library: no LD_LIBRARY_PATH.
    run "list_and_stream (CMake build, first camera, 10 frames)" timeout 60 "$tmp/cmake/list_and_stream" &&
      expect_output "list_and_stream lists SimCam-GEV-1" "SimCam-GEV-1"
    run "features_and_callbacks (CMake build)" timeout 60 "$tmp/cmake/features_and_callbacks"
  fi
fi

# ---- (b) pkg-config ----------------------------------------------------------------
export PKG_CONFIG_PATH=$lib/pkgconfig
if run "pkg-config --modversion keltrac" pkg-config --modversion keltrac; then
  check "keltrac.pc version $version (found $(cat "$log"))" "$(cat "$log")" = "$version"
  flags=$(pkg-config --cflags --libs keltrac)
  # shellcheck disable=SC2086  # the flags are words
  if run "cc list_and_stream.c \$(pkg-config --cflags --libs keltrac)" \
       cc -std=c11 -pedantic $warnings "$examples/list_and_stream.c" $flags -pthread -o "$tmp/pc_list_and_stream"; then
    run "list_and_stream (pkg-config build, SimCam-U3V-1, 5 frames)" \
      env LD_LIBRARY_PATH="$lib" timeout 60 "$tmp/pc_list_and_stream" SimCam-U3V-1 5
  fi
  # shellcheck disable=SC2086
  if run "c++ features_and_callbacks.cpp \$(pkg-config --cflags --libs keltrac)" \
       c++ -std=c++17 $warnings "$examples/features_and_callbacks.cpp" $flags -pthread -o "$tmp/pc_features_and_callbacks"; then
    run "features_and_callbacks (pkg-config build)" \
      env LD_LIBRARY_PATH="$lib" timeout 60 "$tmp/pc_features_and_callbacks"
  fi
fi

# ---- The installed tool ------------------------------------------------------------
# --sim finds the simulator installed beside the tool, and the tool its library.
if [ -x "$prefix/$bindir/ktr" ]; then
  run "ktr --sim list" env -u GENICAM_GENTL64_PATH timeout 60 "$prefix/$bindir/ktr" --sim list &&
    expect_output "ktr --sim list lists SimCam-GEV-1" "SimCam-GEV-1"
  if [ -n "$completion" ]; then
    run "bash -n on the installed completion" bash -n "$prefix/$completion"
    # The completion asks the installed tool for the camera ids.
    run "the installed completion completes 'ktr --sim info SimCam-U'" env -u GENICAM_GENTL64_PATH bash -c '
      source "$1"; COMP_WORDS=("$2" --sim info SimCam-U); COMP_CWORD=3; _ktr; printf "%s\n" "${COMPREPLY[@]}"' \
      _ "$prefix/$completion" "$prefix/$bindir/ktr" &&
      expect_output "the completion offers SimCam-U3V-1" "SimCam-U3V-1"
  fi
fi  # a missing tool failed the layout check already

if [ $failures -ne 0 ]; then
  echo "$failures install check(s) failed" >&2
  exit 1
fi
echo "installed tree and consumer builds: all checks passed"
