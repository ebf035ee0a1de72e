# GoogleTest and GoogleMock from the sources that Debian's googletest package installs.
recipe_source=

recipe_build() {
  local build=$2
  cmake -S /usr/src/googletest -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$build" --parallel "$JOBS"
  cmake --install "$build" >/dev/null
}
