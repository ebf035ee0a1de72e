#!/usr/bin/env bash
# Cross-builds the program for 64-bit Windows on Debian 12:
#   tools/build-windows.sh [JOBS]
# Installs the Debian packages it needs (tools/packages.txt and tools/windows/packages.txt), builds
# the Windows libraries once from Debian's sources into ${XDG_CACHE_HOME:-~/.cache}/tdwl-windows,
# then builds the project into build-windows/ and leaves there
#   deploy/         the folder that runs as it is on Windows;
#   tdwl-setup.exe  its installer.
# JOBS, or else TDWL_JOBS, sets the parallel jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${1:-${TDWL_JOBS:-$(nproc)}}
build=$root/build-windows
windows=$root/tools/windows

bash "$root/tools/setup.sh" "$root/tools/packages.txt" "$windows/packages.txt"
bash "$windows/add-deb-src.sh"

# While the libraries build (qtbase takes many minutes), a line a minute: the library whose log
# grows and the build's last [done/all] step.
report_progress() {
  local deps=$1 cache=$2 begun=$SECONDS tick=0 log step
  while kill -0 "$deps" 2>/dev/null; do
    sleep 1
    tick=$((tick + 1))
    [ "$tick" -ge 60 ] || continue
    tick=0
    log=$(find "$cache" -mindepth 2 -maxdepth 2 -path "$cache/work-*" -name '*.log' \
      ! -name '*.fetch.log' -printf '%T@ %p\n' 2>/dev/null | sort -n | tail -n 1 | cut -d' ' -f2-)
    [ -n "$log" ] || continue
    step=$(grep -o '^\[[0-9]*/[0-9]*\]' "$log" | tail -n 1) || true
    echo "deps: $(basename "$log" .log) still building, $(((SECONDS - begun) / 60)) min${step:+, step $step}" >&2
  done
}

# One build of the libraries at a time on this machine: a second one waits for the first and then
# finds its finished folder, instead of rebuilding the folder the first is writing into.
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tdwl-windows
mkdir -p "$cache"
exec 9>"$cache/.lock"
if ! flock -n 9; then
  echo "build-windows: another build of the Windows libraries is running; waiting for it" >&2
  flock 9
fi
prefix_file=$(mktemp)
trap 'rm -f "$prefix_file"' EXIT
bash "$windows/deps.sh" "$jobs" >"$prefix_file" 9>&- &
deps=$!
report_progress "$deps" "$cache" 9>&- &
progress=$!
status=0
wait "$deps" || status=$?
kill "$progress" 2>/dev/null || true
wait "$progress" 2>/dev/null || true
exec 9>&-
[ "$status" -eq 0 ] || exit "$status"
prefix=$(cat "$prefix_file")

# Libraries of another recipe: the cached package folders point at the old ones.
if ! grep -qx "TDWL_WINDOWS_PREFIX:UNINITIALIZED=$prefix" "$build/CMakeCache.txt" 2>/dev/null; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
started=$SECONDS
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$windows/mingw-w64-x86_64.cmake" -DTDWL_WINDOWS_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$windows/wine-run.sh" \
  -DTDWL_BUILD_BENCH=OFF -DTDWL_BUILD_FUZZ=OFF >/dev/null
cmake --build "$build" --parallel "$jobs"
echo "build-windows: project built in $((SECONDS - started)) s" >&2

bash "$windows/deploy.sh" "$build" "$prefix"
version=$(sed -n 's/^project(tdwl VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
bash "$windows/make-installer.sh" "$build/deploy" "$build/src/app/tdwl.ico" "$version" \
  "$build/tdwl-setup.exe"
echo "build-windows: $build/deploy and $build/tdwl-setup.exe" >&2
