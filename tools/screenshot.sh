#!/bin/sh
# Takes a picture of the main window on a virtual X display and saves it as docs/window.png.
# Usage: tools/screenshot.sh [BUILD_DIR]   (default: build; the program runs there, beside tdwl.mdb)
# Needs xvfb (xvfb-run) and a built tdwl.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out="$root/docs/window.png"
mkdir -p "$root/docs"
cd "$build"
xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb \
  "$build/bin/tdwl" --screenshot "$out"
echo "saved $out"
