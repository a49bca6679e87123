#!/usr/bin/env bash
# Builds the window benchmarks in Release and runs them with their defaults:
# rxbench (receiving through a pty) and pagebench (a 2,000-row config shown).
# BUILD_DIR picks the build folder (default build-release). Figures on a shared
# or busy machine vary; the load average is printed with them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-release}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target rxbench pagebench
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
echo "== rxbench"
"$build/bin/rxbench" || status=$?
echo "== pagebench"
"$build/bin/pagebench" || status=$?
echo "load average afterwards: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
