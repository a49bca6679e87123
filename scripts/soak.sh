#!/usr/bin/env bash
# Builds serialdesk-soak (Release, in build-release like bench.sh) and runs the real window
# against the virtual device on a noisy line: SOAK_SECONDS (default 600), SOAK_POLL_MS
# (auto-read interval; default the window's own 1000 ms), SOAK_NOISE (bursts a second,
# default 2), SOAK_SEED (repeat a run's noise). Further arguments go to serialdesk-soak
# (--help lists them). Exit 0: nothing wrong was shown and memory held; 1: the report says
# what failed; 2: the run could not start.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export BUILD_DIR=${BUILD_DIR:-$root/build-release}
TARGETS="serialdesk-soak serialdesk-device" "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release

args=(--config "$root/examples/config.xml" --seconds "${SOAK_SECONDS:-600}")
[ -n "${SOAK_POLL_MS:-}" ] && args+=(--poll-ms "$SOAK_POLL_MS")
[ -n "${SOAK_NOISE:-}" ] && args+=(--noise "$SOAK_NOISE")
[ -n "${SOAK_SEED:-}" ] && args+=(--seed "$SOAK_SEED")
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$BUILD_DIR/bin/serialdesk-soak" "${args[@]}" "$@"
