#!/bin/sh
# Takes a picture of the main window on a virtual X display and saves it as docs/window.png.
# Usage: tools/screenshot.sh [BUILD_DIR]   (default: build; the program runs there, beside tdwl.mdb)
# Needs Xvfb (Debian's xvfb) and a built tdwl.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out="$root/docs/window.png"
mkdir -p "$root/docs"
cd "$build"

# A display of our own: Xvfb picks a free number and tells it, so that jobs that run at the same
# time never meet on one display.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$display_file"' EXIT
tries=0
until [ -s "$display_file" ] && grep -q '^[0-9][0-9]*$' "$display_file"; do
  tries=$((tries + 1))
  if ! kill -0 "$xvfb" 2>/dev/null || [ "$tries" -gt 200 ]; then
    echo "screenshot: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.05
done
display=$(cat "$display_file")

DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$build/bin/tdwl" --screenshot "$out"
echo "saved $out"
