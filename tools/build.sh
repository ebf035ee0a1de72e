#!/usr/bin/env bash
# Configures and builds one build directory: tools/build.sh DIR [extra cmake arguments...]
# TDWL_JOBS sets the number of parallel jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$1
shift
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" --parallel "${TDWL_JOBS:-$(nproc)}"
