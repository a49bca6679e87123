#!/usr/bin/env bash
# Builds the window benchmarks in Release and runs them:
#   rxbench: the window idle and connected; receiving through a pty at 300 KB/s and at full speed
#            (hex, time stamps, auto-clear on), each beside `cat` reading the same workload as the
#            floor; auto-clear off at full speed for 60 s; full speed with a writer that waits for
#            POLLOUT; one 13-byte chunk a second into an area already holding 4 M characters (hex,
#            no time stamps, auto-clear off). Every case 3 times, medians shown.
#   ripplebench: the banner alone in a window, shown, hidden and minimized, beside the floor: one
#            pixel repainted at the banner's frame rate, what the frames cost with no ripple at all.
#   pagebench: a 2,000-row config shown.
#   pastebench: one line without a break (400 KB, 1 MB, 4 MB) pasted into the send area: the
#            longest the window could not answer; beside it the same paste, shorter, into a bare
#            text box, whose cost grows with the square of the line.
#   trendbench: the value store fed 50 values at 1 Hz for a simulated day (and two, to show the
#            bound holds); a trend window with the last hour of 10 values beside the idle window.
#   paramsbench: serialdesk-params reading and writing (with read-back) 100 parameter rows from
#            serialdesk-device, a $GETP set and a MODBUS set, 5 runs each; the medians against the
#            goals (read: 3 s for $GETP, 1 s for MODBUS; MODBUS write: 3 s).
#   serialbench: 50 MB through a pty into the serial reader alone, no window.
# BUILD_DIR picks the build folder (default build-release, shared with soak.sh). The window runs
# under Xvfb when xvfb-run is there (like a desktop), else offscreen; QT_QPA_PLATFORM=offscreen
# forces the latter. Figures on a shared or busy machine vary; the load average is printed with them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export BUILD_DIR=${BUILD_DIR:-$root/build-release}
TARGETS="rxbench ripplebench pagebench pastebench trendbench paramsbench serialbench" "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release

display=()
if [ -z "${QT_QPA_PLATFORM:-}" ] && command -v xvfb-run >/dev/null; then
    display=(xvfb-run -a -s "-screen 0 1600x1000x24")
    export QT_QPA_PLATFORM=xcb
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
rxbench() { "${display[@]}" "$BUILD_DIR/bin/rxbench" --mode hex --stamps on --repeat 3 "$@"; }

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), platform $QT_QPA_PLATFORM"
status=0
echo "== rxbench: idle, connected, banner rippling"
rxbench --rate idle --idle 20 --autoclear on || status=$?
echo "== rxbench: receiving, auto-clear on, with the cat floor"
rxbench --rate 300k,full --autoclear on --reader both --seconds 10 || status=$?
echo "== rxbench: auto-clear off, full speed, 60 s"
rxbench --rate full --autoclear off --seconds 60 --idle 1 || status=$?
echo "== rxbench: full speed, the writer waiting for room as plain non-blocking writers do"
rxbench --rate full --autoclear on --writer wait --seconds 10 || status=$?
echo "== rxbench: hex without time stamps, auto-clear off, 4 M characters shown, then 13 bytes a second"
rxbench --stamps off --autoclear off --prefill 1330000 --rate 13 --burst-ms 999 --seconds 20 --idle 2 || status=$?
echo "== ripplebench: the banner alone, and the floor of its frames"
"${display[@]}" "$BUILD_DIR/bin/ripplebench" --seconds 20 --paused-seconds 5 || status=$?
echo "== pagebench"
"${display[@]}" "$BUILD_DIR/bin/pagebench" || status=$?
echo "== pastebench: one long line pasted into the send area, and into a bare text box"
"${display[@]}" "$BUILD_DIR/bin/pastebench" --sizes 400k,1m,4m || status=$?
"${display[@]}" "$BUILD_DIR/bin/pastebench" --baseline --sizes 25k,50k,100k || status=$?
echo "== trendbench: the value store"
"$BUILD_DIR/bin/trendbench" --store --hours 24 || status=$?
"$BUILD_DIR/bin/trendbench" --store --hours 48 || status=$?
echo "== trendbench: a trend window beside the idle window"
"${display[@]}" "$BUILD_DIR/bin/trendbench" --window --seconds 20 --runs 3 || status=$?
echo "== paramsbench: serialdesk-params read and write, 100 ASCII rows and 100 MODBUS rows"
"$BUILD_DIR/bin/paramsbench" --rows 100 --repeat 5 --goal 3 || status=$?
echo "== serialbench: the serial reader alone, 50 MB"
"$BUILD_DIR/bin/serialbench" 50 || status=$?
echo "load average afterwards: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
