#!/usr/bin/env bash
# Cross-builds the program for 64-bit Windows on Debian 12:
#   tools/build-windows.sh [JOBS]
# Installs the Debian packages it needs (tools/packages.txt and tools/windows/packages.txt), builds
# the Windows libraries once from Debian's sources into ${XDG_CACHE_HOME:-~/.cache}/tdwl-windows,
# then builds the project into build-windows/ and leaves there
#   deploy/         the folder that runs as it is on Windows;
#   tdwl-setup.exe  its installer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${1:-$(nproc)}
build=$root/build-windows
windows=$root/tools/windows

bash "$root/tools/setup.sh" "$root/tools/packages.txt" "$windows/packages.txt"
bash "$windows/add-deb-src.sh"
prefix=$(bash "$windows/deps.sh" "$jobs")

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
makensis -V2 -DDEPLOY="$build/deploy" -DOUTFILE="$build/tdwl-setup.exe" -DVERSION="$version" \
  "$windows/installer.nsi" >/dev/null
echo "build-windows: $build/deploy and $build/tdwl-setup.exe" >&2
