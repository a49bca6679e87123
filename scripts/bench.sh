#!/usr/bin/env bash
# Builds the window benchmarks in Release and runs them with their defaults:
# rxbench (receiving through a pty) and pagebench (a 2,000-row config shown).
# BUILD_DIR picks the build folder (default build-release, shared with soak.sh). Figures on a
# shared or busy machine vary; the load average is printed with them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export BUILD_DIR=${BUILD_DIR:-$root/build-release}
TARGETS="rxbench pagebench" "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
echo "== rxbench"
"$BUILD_DIR/bin/rxbench" || status=$?
echo "== pagebench"
"$BUILD_DIR/bin/pagebench" || status=$?
echo "load average afterwards: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
