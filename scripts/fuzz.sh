#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang and runs each for a bounded time.
#   scripts/fuzz.sh                     every target, 60 s each
#   FUZZ_SECONDS=600 scripts/fuzz.sh    ten minutes each
#   scripts/fuzz.sh chunker modbus_response
# The committed seeds in fuzz/corpus/<target> are copied to a scratch folder first, so a run
# never grows them. A crash, leak, timeout or broken invariant leaves its input in
# ${FUZZ_BUILD_DIR:-build-fuzz}/findings/<target>/ and makes the script exit non-zero.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
all_targets=(config_reader chunker terminal_text param_reply modbus_response paramset_file register_decoding poll_chunk)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  if [[ ! " ${all_targets[*]} " =~ " $t " ]]; then
    echo "fuzz: unknown target '$t' (known: ${all_targets[*]})" >&2
    exit 2
  fi
done

# clang with its libFuzzer runtime; the main build needs only gcc.
"$root/scripts/setup.sh" fuzz

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target "${targets[@]/#/fuzz_}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
summary=()
for t in "${targets[@]}"; do
  corpus=$scratch/$t
  findings=$build/findings/$t
  mkdir -p "$corpus" "$findings"
  cp "$root/fuzz/corpus/$t/"* "$corpus/"
  args=(-max_total_time="$seconds" -timeout=20 -print_final_stats=1 -artifact_prefix="$findings/")
  [ -f "$root/fuzz/$t.dict" ] && args+=(-dict="$root/fuzz/$t.dict")
  log=$scratch/$t.log
  echo "== $t: ${seconds}s"
  status=0
  "$build/bin/fuzz_$t" "${args[@]}" "$corpus" >"$log" 2>&1 || status=$?

  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)
  cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n1 || true)
  line="$t: ${execs:-?} runs, ${rate:-?} exec/s, ${cov:-no coverage figures}, corpus $(find "$corpus" -type f | wc -l) inputs"
  if [ $status -ne 0 ]; then
    grep -E 'ERROR|invariant broken|SUMMARY|Test unit written' "$log" | head -n 20 >&2 || true
    tail -n 40 "$log" > "$findings/last-run.log"
    line="$line -- FINDING (exit $status), input and log in $findings/"
    failed+=("$t")
  fi
  echo "$line"
  summary+=("$line")
done

echo
echo "== summary"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in: ${failed[*]}" >&2
  exit 1
fi
