#!/usr/bin/env bash
# The English texts of the window (translations/serialdesk_en.ts), after sources changed:
#
#   scripts/translations.sh                 rescans the sources into the file and lists, as
#                                           CONTEXT<TAB>CHINESE<TAB>, every text without English
#   scripts/translations.sh --fill FILE     then sets the English from FILE, lines of
#                                           CONTEXT<TAB>CHINESE<TAB>ENGLISH (as listed, with the
#                                           English added; \n and \t stand for line break and tab;
#                                           a text with a disambiguation comment is written
#                                           CHINESE<TAB>COMMENT in place of CHINESE... see --help)
#
# Uses the build folder BUILD_DIR (default build/, configured if needed). The check that every
# text has its English is the test translations_complete.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
ts=$root/translations/serialdesk_en.ts
fill=
case "${1:-}" in
  --fill) fill=$(realpath "$2") ;;
  -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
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
