#!/usr/bin/env bash
# Builds everything (tests with AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz
# targets with clang) and runs every test. GUI tests run on one Xvfb display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
build="${VISTREL_TEST_BUILD_DIR:-$top/build-test}"
jobs=$(nproc)

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vistrel-ccache}"
# Paths below the checkout are hashed relative to it, so clones in other folders share the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}"
export CCACHE_NOHASHDIR=1
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DVISTREL_BUILD_TESTS=ON -DVISTREL_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"

status=0
# Sanitizer settings: leaks are reported, the first error ends the test.
# intercept_tls_get_addr=0: the leak checker of GCC 12's runtime takes a thread-local block of a
# library opened at run time (the GL driver) for an old glibc's block header whenever it happens
# to start 16 bytes into a page, reads two words before it as an address and a length, and
# crashes at exit ("Tracer caught signal 11") after every test function passed.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 || status=$?

if [ -f "$top/fuzz/CMakeLists.txt" ]; then
  fbuild="${VISTREL_FUZZ_BUILD_DIR:-$top/build-fuzz}"
  CC=clang CXX=clang++ cmake -S "$top/fuzz" -B "$fbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$fbuild" -j "$jobs"
  ctest --test-dir "$fbuild" --output-on-failure -j "$jobs" || status=$?
fi

# The checks that failed, once more at the end, where a log shown only in part still shows them.
log="$build/Testing/Temporary/LastTest.log"
if [ $status -ne 0 ] && [ -f "$log" ]; then
  echo "== failed checks of the GUI and unit tests =="
  awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3; n = 0; t = 0; out = 0; next }
       /^Output:/ { out = 1; next }
       /^<end of output>/ { out = 0; ended = 1; next }
       out && /^-+$/ { next }
       out && /FAIL!|^   Loc:|ERROR: |SUMMARY: |Traceback|^AssertionError|^FAILED|timed out/ {
         if (n < 40) keep[n++] = $0 }
       out { tail[t++ % 4] = $0; next }
       ended && /^Test (Failed|Timeout|.*[Ee]xception)/ {
         print "-- " name " (" $0 ")"; for (i = 0; i < n; i++) print keep[i]
         print "   its last lines:"; for (i = (t > 4 ? t - 4 : 0); i < t; i++) print "   | " tail[i % 4]
         ended = 0; next }
       /^Test Passed/ { ended = 0 }' "$log"
fi
exit $status
