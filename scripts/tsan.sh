#!/usr/bin/env bash
# Builds the station's tests with ThreadSanitizer (a build folder of its own, since TSan and
# ASan exclude each other) and runs the tests labelled "tsan": the payload link, the video and
# the event tests. Any report fails the run. tests/tsan.supp names only races inside system
# libraries that were not built with TSan.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${VISTREL_TSAN_BUILD_DIR:-$top/build-tsan}"
jobs="${VISTREL_JOBS:-$(nproc)}"

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vistrel-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}"
export CCACHE_NOHASHDIR=1
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DVISTREL_BUILD_TESTS=ON -DVISTREL_SANITIZE=OFF -DVISTREL_TSAN=ON >/dev/null
# Each test program's target is named as its test (vistrel_add_test); the names are listed
# whether or not the programs are built yet.
targets=$(ctest --test-dir "$build" -L tsan -N 2>/dev/null |
          sed -n 's/^ *Test *#[0-9]*: *\([A-Za-z0-9_]*\).*/\1/p' | sort -u)
if [ -z "$targets" ]; then
  # First run: the test list exists once the build files do; build every test program.
  cmake --build "$build" -j "$jobs"
else
  cmake --build "$build" -j "$jobs" --target vistrel stage_data $targets
fi

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$top/tests/tsan.supp"
ctest --test-dir "$build" -L tsan --output-on-failure -j "${VISTREL_TEST_JOBS:-3}" --timeout 900 "$@"
