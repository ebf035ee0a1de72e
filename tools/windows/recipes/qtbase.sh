# Qt 6 qtbase (Core, Gui, Widgets, the Windows platform and style plugins) from Debian's source.
# Host tools (moc, rcc, uic) come from Debian's own Qt 6.
recipe_source=qt6-base

recipe_build() {
  local src=$1 build=$2
  local host_cmake_dir
  host_cmake_dir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake
  mkdir -p "$build"
  (cd "$build" && "$src/configure" -prefix "$PREFIX" -release -shared \
    -xplatform win32-g++ -qt-host-path /usr -no-pkg-config \
    -nomake examples -nomake tests \
    -no-opengl -no-dbus -no-feature-sql -no-feature-network -no-feature-testlib \
    -no-feature-printsupport -no-feature-xml -no-feature-concurrent \
    -no-feature-tabletevent -no-feature-androiddeployqt \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir")
  cmake --build "$build" --parallel "$JOBS"
  cmake --install "$build"
  mkdir -p "$PREFIX/share/licenses/qt"
  cp -r "$src/LICENSES" "$src/debian/copyright" "$PREFIX/share/licenses/qt/"
}
