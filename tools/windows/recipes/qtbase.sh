# Qt 6 qtbase (Core, Gui, Widgets, the Windows platform and style plugins) from Debian's source.
# Host tools (moc, rcc, uic) come from Debian's own Qt 6.
recipe_source=qt6-base

recipe_build() {
  local src=$1 build=$2
  local host_cmake_dir
  host_cmake_dir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake
  # The GDI font engine's text box from the same metrics as the rest of Qt (see the patch).
  patch -d "$src" -p1 --forward <"$RECIPES/qtbase-gdi-text-box.patch"
  mkdir -p "$build"
  # Only what the program uses: no JPEG, GIF, ICO or FreeType (Windows draws text with its own
  # engines), which also keeps the build short on small machines. Direct2D stays: without it the
  # platform plugin does not link (it still needs the DirectWrite font database).
  (cd "$build" && "$src/configure" -prefix "$PREFIX" -release -shared \
    -xplatform win32-g++ -qt-host-path /usr -no-pkg-config \
    -nomake examples -nomake tests \
    -no-opengl -no-dbus -no-feature-sql -no-feature-network -no-feature-testlib \
    -no-feature-printsupport -no-feature-xml -no-feature-concurrent \
    -no-feature-tabletevent -no-feature-androiddeployqt \
    -no-libjpeg -no-gif -no-ico -no-freetype \
    -qt-zlib -qt-libpng -qt-harfbuzz -qt-pcre -qt-doubleconversion \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir")
  cmake --build "$build" --parallel "$JOBS"
  cmake --install "$build"
  mkdir -p "$PREFIX/share/licenses/qt"
  cp -r "$src/LICENSES" "$src/debian/copyright" "$PREFIX/share/licenses/qt/"
  cp "$RECIPES/qtbase-gdi-text-box.patch" "$PREFIX/share/licenses/qt/"
}
