#!/usr/bin/env bash
# Sets up and builds serialdesk, starts the virtual device on a pseudo-terminal and opens the
# window on the example configuration with its port box pointing at that device.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export BUILD_DIR=${BUILD_DIR:-$root/build}
TARGETS="serialdesk serialdesk-device" "$root/scripts/build.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<TXT
demo: there is no display to open the window on.
  On a desktop, run this from a terminal inside the desktop session.
  Without one, run it on a virtual screen:   xvfb-run -a -s "-screen 0 1400x800x24" $0
TXT
  exit 1
fi

demo="$BUILD_DIR/demo"
link="$demo/ttyDEMO"
mkdir -p "$demo"
cp -f "$BUILD_DIR/bin/serialdesk" "$root/examples/banner.jpg" "$demo/"
sed "s|Port=\"[^\"]*\"|Port=\"$link\"|" "$root/examples/config.xml" > "$demo/config.xml"

"$BUILD_DIR/bin/serialdesk-device" --config "$demo/config.xml" --link "$link" &
device=$!
trap 'kill "$device" 2>/dev/null || true; wait "$device" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
[ -e "$link" ] || { echo "demo: the virtual device did not start" >&2; exit 1; }

echo "demo: virtual device on $link; click 连接端口 in the window, then 读取 or 自动读取."
"$demo/serialdesk"
