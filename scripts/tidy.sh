#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over src/, support/ and devtools/; exits non-zero on any
# finding. Compile flags come from a configure-only clang build in ${TIDY_BUILD_DIR:-build-tidy}.
#   scripts/tidy.sh                    every source file
#   scripts/tidy.sh src/protocol/*.cpp just these
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TIDY_BUILD_DIR:-$root/build-tidy}

"$root/scripts/setup.sh" tidy

# clang as the compiler, so the recorded flags are ones clang-tidy understands.
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(cd "$root" && find src support devtools -name '*.cpp' | sort)
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export root build out
printf '%s\n' "${files[@]}" | xargs -P "${JOBS:-2}" -I{} sh -c '
  f="$1"
  log="$out/$(printf %s "$f" | tr / _).log"
  clang-tidy -p "$build" --quiet --header-filter="^$root/(src|support|devtools)/" "$root/${f#"$root"/}" >"$log" 2>&1 || true
' _ {}

# A header's finding is reported once per file that includes it: count each place once.
# The analyzer also ends some paths inside Qt's headers (a slot object handed to
# invokeMethod or singleShot "leaks" there, though Qt owns it): only the project's own
# places count, and errors anywhere, since a file that does not parse was not checked.
own="^$root/(src|support|devtools)/[^ ]+:[0-9]+:[0-9]+: warning:|^[^ ]+:[0-9]+:[0-9]+: error:"
findings=$(cat "$out"/*.log | grep -E "$own" | sort -u || true)
if [ -n "$findings" ]; then
  # Print each finding with the source lines clang-tidy showed after it, once.
  cat "$out"/*.log | awk -v own="$own" '
    /^[^ ]+:[0-9]+:[0-9]+: (warning|error):/ { keep = ($0 ~ own) && !seen[$0]++ }
    /^[0-9]+ warnings? (and [0-9]+ errors? )?generated/ || /^Suppressed / || /^Use -header-filter/ { next }
    keep { print }'
  count=$(printf '%s\n' "$findings" | wc -l)
  echo "tidy: $count finding(s) in ${#files[@]} file(s)" >&2
  exit 1
fi
echo "tidy: clean, ${#files[@]} file(s)"
