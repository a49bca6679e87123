#!/usr/bin/env bash
# Installs the package into a fresh Debian 12 root and checks it there, as a technician's machine
# would see it:
#   - apt-get install brings no compiler and no -dev package;
#   - serialdesk starts with no display and builds the pages of the installed config;
#   - it speaks English with --lang en or an English LANG, Chinese otherwise;
#   - serialdesk-device serves the installed config (a $GETP round trip through its --link pty);
#   - serialdesk-params reads that device's set, writes a changed value, diffs, and exits 0/1/2;
#   - apt-get purge leaves no file of the package behind.
# Needs root (debootstrap, chroot, mounts) and a Debian mirror (MIRROR); takes a few minutes, so
# it is not part of scripts/test.sh. KEEP_ROOT=1 keeps the root for a look afterwards.
#
#   scripts/check-package.sh [DEB]    (default: the package scripts/package.sh made)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-package}
mirror=${MIRROR:-http://deb.debian.org/debian}
deb=${1:-}
if [ -z "$deb" ]; then
  debs=("$build"/*_amd64.deb)
  [ -f "${debs[0]}" ] || { echo "check: no package in $build; run scripts/package.sh first" >&2; exit 2; }
  deb=${debs[0]}
fi
deb=$(realpath "$deb")
package=$(dpkg-deb --field "$deb" Package)
version=$(dpkg-deb --field "$deb" Version)
# The window titles show four parts however many the package version has.
four_part=$version; while [ "$(tr -cd . <<<"$four_part" | wc -c)" -lt 3 ]; do four_part+=.0; done
[ "$(id -u)" -eq 0 ] || { echo "check: needs root" >&2; exit 2; }

"$root/scripts/setup.sh" package
# Built on this machine and copied in: the probe that reports what the window built, and the
# config reader that says what it should have built.
cmake --build "$build" -j "${JOBS:-2}" --target sdwindowprobe serialdesk-pkgcheck >/dev/null

work=$(mktemp -d /var/tmp/serialdesk-check.XXXXXX)
rootfs=$work/root
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || umount -l "${mounted[i]}"; done
  [ -n "${device_pid:-}" ] && kill "$device_pid" 2>/dev/null
  if [ "${KEEP_ROOT:-0}" = 1 ]; then
    echo "check: root kept in $rootfs"
  elif ! findmnt -rn -o TARGET | grep -q "^$work"; then
    rm -rf "$work"
  fi
}
trap cleanup EXIT
failures=0
pass() { echo "  ok   $*"; }
fail() { echo "  FAIL $*"; failures=$((failures + 1)); }
in_root() { chroot "$rootfs" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
                   DEBIAN_FRONTEND=noninteractive "$@"; }

echo "== fresh root: debootstrap --variant=minbase bookworm"
debootstrap --variant=minbase bookworm "$rootfs" "$mirror" >"$work/debootstrap.log" 2>&1 \
  || { tail -20 "$work/debootstrap.log"; exit 1; }
mount -t proc proc "$rootfs/proc"; mounted+=("$rootfs/proc")
mount --bind /dev/pts "$rootfs/dev/pts"; mounted+=("$rootfs/dev/pts")
cp /etc/resolv.conf "$rootfs/etc/resolv.conf"
in_root apt-get update -q >/dev/null

echo "== apt-get install ./$(basename "$deb")"
cp "$deb" "$rootfs/tmp/"
in_root dpkg-query -W -f '${Package}\n' | sort >"$work/before.txt"
(cd "$rootfs" && find . -xdev -type d | sort) >"$work/dirs-before.txt"
if in_root apt-get install -y -q "/tmp/$(basename "$deb")" >"$work/install.log" 2>&1; then
  pass "installed $package $version"
else
  tail -20 "$work/install.log"; fail "apt-get install"; exit 1
fi
in_root dpkg-query -W -f '${Package}\n' | sort >"$work/after.txt"
added=$(comm -13 "$work/before.txt" "$work/after.txt")
echo "  $(echo "$added" | wc -l) packages added: $(echo "$added" | tr '\n' ' ')"
unwanted=$(echo "$added" | grep -E -- '-dev$|^(gcc|g\+\+|cpp|clang|llvm|make|cmake)(-[0-9.]+)?$|^binutils' || true)
compilers=$(in_root sh -c 'for c in cc c++ gcc g++ clang ld as make; do command -v $c; done' || true)
if [ -z "$unwanted" ] && [ -z "$compilers" ]; then
  pass "no compiler, no -dev package"
else
  fail "brought along: $unwanted $compilers"
fi

echo "== serialdesk, QT_QPA_PLATFORM=offscreen"
mkdir -p "$rootfs/tmp/probe"
cp -r "$build/probe/generic" "$rootfs/tmp/probe/"
"$build/bin/serialdesk-pkgcheck" --config "$rootfs/usr/lib/serialdesk/config.xml" --pages \
  | sed 's/^/page\t/' >"$work/pages-expected.txt"
if in_root QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH=/tmp/probe QT_QPA_GENERIC_PLUGINS=sdwindowprobe \
     timeout 60 serialdesk >"$work/window.txt" 2>"$work/window-stderr.txt"; then
  sed 's/^/  | /' "$work/window.txt"
  grep '^page' "$work/window.txt" >"$work/pages.txt" || true
  if [ -s "$work/pages-expected.txt" ] && cmp -s "$work/pages.txt" "$work/pages-expected.txt"; then
    pass "built the $(wc -l <"$work/pages.txt") pages of /usr/lib/serialdesk/config.xml"
  else
    fail "pages differ from the config:"; diff "$work/pages-expected.txt" "$work/pages.txt" || true
  fi
  grep -q '^message' "$work/window.txt" && fail "start-up raised a message" || pass "no message at start-up"
  grep -qx $'banner\tshown' "$work/window.txt" && pass "banner shown" || fail "banner not shown"
  grep -q "^title.*版本：$four_part " "$work/window.txt" && pass "title shows version $four_part" \
    || fail "title lacks version $four_part"
else
  cat "$work/window-stderr.txt"; fail "serialdesk did not start and end cleanly"
fi

echo "== serialdesk in English: the translation inside the installed program"
if in_root QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH=/tmp/probe QT_QPA_GENERIC_PLUGINS=sdwindowprobe \
     timeout 60 serialdesk --lang en >"$work/window-en.txt" 2>"$work/window-en-stderr.txt"; then
  grep -q "^title.*   Version: $four_part " "$work/window-en.txt" && pass "--lang en: the title speaks English" \
    || { grep '^title' "$work/window-en.txt"; fail "--lang en: no English title"; }
else
  cat "$work/window-en-stderr.txt"; fail "serialdesk --lang en did not start and end cleanly"
fi
in_root LANG=en_US.UTF-8 serialdesk --help 2>&1 | grep -q 'Show this help' \
  && pass "LANG=en_US.UTF-8: --help in English" || fail "LANG=en_US.UTF-8: --help not in English"
in_root serialdesk --help 2>&1 | grep -q '显示此帮助' \
  && pass "LANG=C.UTF-8: --help in Chinese" || fail "LANG=C.UTF-8: --help not in Chinese"
[ -s "$rootfs/usr/share/man/zh_CN/man1/serialdesk.1.gz" ] && pass "Chinese man page installed" \
  || fail "no /usr/share/man/zh_CN/man1/serialdesk.1.gz"
in_root serialdesk --check /usr/lib/serialdesk/config.xml >"$work/check.txt" 2>&1 \
  && pass "serialdesk --check: the installed config is sound, no display needed" \
  || { cat "$work/check.txt"; fail "serialdesk --check /usr/lib/serialdesk/config.xml"; }
[ -s "$rootfs/usr/share/serialdesk/config.xsd" ] && pass "config.xsd installed" || fail "no /usr/share/serialdesk/config.xsd"

echo "== serialdesk-device --config /usr/lib/serialdesk/config.xml"
addr=$("$build/bin/serialdesk-pkgcheck" --config "$rootfs/usr/lib/serialdesk/config.xml" --params | head -1 | cut -f1)
chroot "$rootfs" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
  serialdesk-device --config /usr/lib/serialdesk/config.xml --link /tmp/ttyDEV >"$work/device.txt" 2>&1 &
device_pid=$!
for _ in $(seq 100); do [ -e "$rootfs/tmp/ttyDEV" ] && break; sleep 0.1; done
if [ -z "$addr" ]; then
  fail "the config has no parameter to ask for"
elif reply=$(in_root bash -c 'exec 3<>/tmp/ttyDEV && stty -F /tmp/ttyDEV raw -echo &&
                              printf "\$GETP=%s#\r\n" "$1" >&3 && IFS= read -r -t 5 line <&3 && printf "%s" "$line"' \
                 - "$addr"); then
  reply=${reply%$'\r'}
  [[ $reply == "\$$addr="?* ]] && pass "\$GETP=$addr# answered $reply" || fail "\$GETP=$addr# answered '$reply'"
else
  cat "$work/device.txt"; fail "no answer to \$GETP=$addr#"
fi
echo "== serialdesk-params against it"
params() { in_root serialdesk-params --config /usr/lib/serialdesk/config.xml --port /tmp/ttyDEV --baud 9600 "$@"; }
[ -f "$rootfs/usr/share/man/man1/serialdesk-params.1.gz" ] && pass "man page installed" || fail "no man page"
if params read -o /tmp/set.csv 2>"$work/params.txt" && [ -n "$addr" ] \
   && grep -q "^[^#].*,$addr,[^,]*"$'\r'"\$" "$rootfs/tmp/set.csv"; then
  # three comment lines and the header before the rows
  pass "read wrote $(($(wc -l <"$rootfs/tmp/set.csv") - 4)) rows to a CSV"
else
  cat "$work/params.txt"; fail "serialdesk-params read"
fi
# The file with one value changed: diff finds it (1), write makes it so, and then there is none (0).
sed "s/^\([^#][^,]*,[^,]*,$addr\),[^,]*\r\$/\1,4711\r/" "$rootfs/tmp/set.csv" >"$rootfs/tmp/golden.csv"
status=0; params diff /tmp/golden.csv >"$work/diff.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] && grep -q ",$addr,.*,4711\$" "$work/diff.txt" && pass "diff found the changed row (exit 1)" \
  || { cat "$work/diff.txt"; fail "diff before the write: exit $status"; }
status=0; params write /tmp/golden.csv >"$work/write.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] && pass "write verified the changed row: $(tr -d '\r' <"$work/write.txt" | head -1)" \
  || { cat "$work/write.txt"; fail "write: exit $status"; }
status=0; params diff /tmp/golden.csv >"$work/diff.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] && [ ! -s "$work/diff.txt" ] && pass "no difference after the write (exit 0)" \
  || { cat "$work/diff.txt"; fail "diff after the write: exit $status"; }
status=0; in_root serialdesk-params --config /nonexistent.xml --port /tmp/ttyDEV --baud 9600 read \
  >/dev/null 2>"$work/params.txt" || status=$?
[ "$status" -eq 2 ] && [ "$(wc -l <"$work/params.txt")" -eq 1 ] && pass "a missing config: exit 2, one line" \
  || { cat "$work/params.txt"; fail "missing config: exit $status"; }

kill "$device_pid"
if wait "$device_pid"; then pass "device stopped cleanly"; else fail "device exit status $?"; fi
device_pid=
[ ! -e "$rootfs/tmp/ttyDEV" ] || fail "device left its link behind"

echo "== apt-get purge $package"
in_root dpkg -L "$package" | sort >"$work/files.txt"
in_root apt-get purge -y -q "$package" >"$work/purge.log" 2>&1 || { tail "$work/purge.log"; fail "apt-get purge"; }
left=()
while IFS= read -r path; do
  [ -e "$rootfs$path" ] || [ -L "$rootfs$path" ] || continue
  # A folder that was there before, like /usr/share/man/man1, stays.
  [ -d "$rootfs$path" ] && grep -qxF ".$path" "$work/dirs-before.txt" && continue
  [ -d "$rootfs$path" ] && in_root dpkg-query -S "$path" >/dev/null 2>&1 && continue
  left+=("$path")
done <"$work/files.txt"
stray=$(cd "$rootfs" && find . -xdev -name '*serialdesk*' -not -path './tmp/*' | sed 's/^\.//')
status=$(in_root dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null || true)
if [ ${#left[@]} -eq 0 ] && [ -z "$stray" ] && [[ $status == "" || $status == not-installed ]]; then
  pass "no file left of the $(wc -l <"$work/files.txt") the package had"
else
  fail "left behind: ${left[*]} $stray (package status: $status)"
fi

echo
if [ "$failures" -eq 0 ]; then echo "check: all passed"; else echo "check: $failures failed"; exit 1; fi
