#!/usr/bin/env bash
# Sets up a Debian 12 machine and runs every test, headless: a plain build, then the whole suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash tools/setup.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== plain build" >&2
bash tools/build.sh build
ctest --test-dir build --output-on-failure --parallel "$jobs"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer" >&2
bash tools/build.sh build-asan -DTDWL_SANITIZE=address,undefined -DTDWL_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --parallel "$jobs"
