#!/usr/bin/env bash
# Builds the Debian package: a Release build in build-deb/ with Debian's hardening flags, then
# build-deb/tdwl_<version>_<arch>.deb by CPack (dependencies from dpkg-shlibdeps).
#   tools/package-deb.sh [extra cmake arguments...]
# TDWL_JOBS sets the number of parallel jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
dir=build-deb

# Debian's own compiler and linker flags (fortify, stack protector, relro, bindnow); CMake reads
# CFLAGS, CXXFLAGS and LDFLAGS from the environment, but not CPPFLAGS.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"

rm -f "$dir"/tdwl_*.deb
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DTDWL_BUILD_BENCH=OFF "$@" >/dev/null
nice cmake --build "$dir" --parallel "${TDWL_JOBS:-$(nproc)}"
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/tdwl_*.deb
