#!/usr/bin/env bash
# CPU % of one core that the whole program takes while it sits idle, banner on, not connected:
#   program-idle.sh path/to/serialdesk [seconds=20] [runs=3]
# The program reads config.xml and banner.jpg beside itself. It runs under Xvfb when xvfb-run is
# installed (a real X server, like a desktop), else on the offscreen platform. The first 3 seconds
# (start-up) are not counted; each run prints its figure, then the median of the runs.
set -euo pipefail
program=$(realpath "${1:?usage: program-idle.sh path/to/serialdesk [seconds] [runs]}")
seconds=${2:-20}
runs=${3:-3}
ticks=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

measure_once() {
    local pid before after
    if command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1600x1000x24" "$program" >/dev/null 2>&1 &
        local wrapper=$!
        # xvfb-run starts the server, then the program as its child.
        for _ in $(seq 50); do
            pid=$(pgrep -n -P "$wrapper" -x "$(basename "$program")" || true)
            [ -n "$pid" ] && break
            sleep 0.1
        done
    else
        QT_QPA_PLATFORM=offscreen "$program" >/dev/null 2>&1 &
        pid=$!
    fi
    [ -n "${pid:-}" ] || { echo "program did not start" >&2; return 1; }
    sleep 3
    before=$(cpu_ticks "$pid")
    sleep "$seconds"
    after=$(cpu_ticks "$pid")
    kill "$pid"
    wait 2>/dev/null || true
    awk -v t=$((after - before)) -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f\n", 100 * t / hz / s }'
}

figures=()
for run in $(seq "$runs"); do
    figure=$(measure_once)
    echo "run $run: $figure % of one core"
    figures+=("$figure")
done
printf '%s\n' "${figures[@]}" | sort -g | awk '{ v[NR] = $1 } END { printf "median: %s %% of one core over %s s\n", v[int((NR + 1) / 2)], '"$seconds"' }'
