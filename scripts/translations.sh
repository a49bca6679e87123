#!/usr/bin/env bash
# The English texts of the window (translations/serialdesk_en.ts), after sources changed:
#
#   scripts/translations.sh              rescans the sources into the file (lupdate) and lists
#                                        every text without English, one a line:
#                                        CONTEXT<TAB>CHINESE<TAB>COMMENT<TAB>
#   scripts/translations.sh --fill FILE  the same, after setting the English from FILE: the
#                                        listed lines with the English added after the last tab
#                                        (\n and \t stand for a line break and a tab)
#
# Uses the build folder BUILD_DIR (default build/, configured if needed). The tests
# translations_complete and translations_sources_wrapped check that nothing is left over.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
ts=$root/translations/serialdesk_en.ts
fill=
case "${1:-}" in
  --fill) fill=$(realpath "$2") ;;
  -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
  "") ;;
  *) echo "usage: $0 [--fill FILE]" >&2; exit 2 ;;
esac
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target update_translations >/dev/null
if [ -n "$fill" ]; then
  python3 "$root/scripts/tsfill.py" "$ts" "$fill"
  cmake --build "$build" --target update_translations >/dev/null  # back to lupdate's layout
fi
python3 "$root/scripts/tsfill.py" "$ts"
