#!/usr/bin/env bash
# Builds the Windows libraries the program needs (Qt qtbase, libcurl, SQLite, GoogleTest) once,
# from Debian's sources, into a cache folder keyed by the recipes, and prints that folder.
#   deps.sh [JOBS]
# A finished folder holds a .complete stamp; an unfinished one is rebuilt from scratch.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
jobs=${1:-$(nproc)}

recipes=(sqlite googletest curl qtbase)
# The key: this script, the toolchain file and every recipe file (scripts and patches).
key=$(cd "$here" && find deps.sh mingw-w64-x86_64.cmake recipes -type f | LC_ALL=C sort |
  xargs cat | sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tdwl-windows
prefix=$cache/$key
if [ -e "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$cache/work-$key
rm -rf "$prefix" "$work"
mkdir -p "$prefix" "$work/src"
# The toolchain file is copied in, so that the installed CMake files never point into a checkout.
cp "$here/mingw-w64-x86_64.cmake" "$prefix/toolchain.cmake"
export PREFIX=$prefix TOOLCHAIN=$prefix/toolchain.cmake JOBS=$jobs RECIPES=$here/recipes

started=$SECONDS
for r in "${recipes[@]}"; do
  recipe_source=''
  # shellcheck source=/dev/null
  source "$here/recipes/$r.sh"
  src=''
  if [ -n "$recipe_source" ]; then
    (cd "$work/src" && apt-get source -qq --only-source "$recipe_source" >/dev/null 2>"$work/$r.fetch.log") || {
      cat "$work/$r.fetch.log" >&2
      echo "deps: apt-get source $recipe_source failed (is there a deb-src entry?)" >&2
      exit 1
    }
    src=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$recipe_source-*" | head -n 1)
  fi
  step=$SECONDS
  echo "deps: building $r" >&2
  # In a subshell outside any condition, so that the first failing command ends the recipe.
  set +e
  (
    set -e
    recipe_build "$src" "$work/build-$r"
  ) >"$work/$r.log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$work/$r.log" >&2
    echo "deps: $r failed; the whole log is $work/$r.log" >&2
    exit 1
  fi
  echo "deps: $r built in $((SECONDS - step)) s" >&2
done
# What the program's build and folder take from here; a recipe that left one out has failed.
for f in bin/Qt6Widgets.dll plugins/platforms/qwindows.dll plugins/styles/qwindowsvistastyle.dll \
  bin/libcurl.dll lib/libsqlite3.a lib/libgtest.a lib/libgmock.a; do
  [ -e "$prefix/$f" ] || { echo "deps: $prefix/$f is missing" >&2; exit 1; }
done
echo "deps: all built in $((SECONDS - started)) s into $prefix" >&2
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
