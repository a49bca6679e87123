#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds serialdesk with warnings as errors and runs every test,
# then again built with AddressSanitizer and UndefinedBehaviorSanitizer (SANITIZE=0 skips that).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
(cd "$BUILD_DIR" && ctest --output-on-failure -j "${JOBS:-2}")

if [ "${SANITIZE:-1}" != 0 ]; then
  asan_dir=${ASAN_BUILD_DIR:-$root/build-asan}
  BUILD_DIR=$asan_dir "$root/scripts/build.sh" -DSERIALDESK_SANITIZE=ON
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  (cd "$asan_dir" && ctest --output-on-failure -j "${JOBS:-2}" --timeout 600)
fi
