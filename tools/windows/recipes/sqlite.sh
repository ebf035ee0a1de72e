# SQLite as one static library from the single-file source that Debian's source generates.
recipe_source=sqlite3

recipe_build() {
  local src=$1 build=$2
  mkdir -p "$build" "$PREFIX/include" "$PREFIX/lib"
  (cd "$build" && "$src/configure" --disable-tcl --disable-readline >/dev/null &&
    make -s sqlite3.c >/dev/null)
  x86_64-w64-mingw32-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION \
    -c "$build/sqlite3.c" -o "$build/sqlite3.o"
  x86_64-w64-mingw32-ar rcs "$PREFIX/lib/libsqlite3.a" "$build/sqlite3.o"
  cp "$build/sqlite3.h" "$build/sqlite3ext.h" "$PREFIX/include/"
  mkdir -p "$PREFIX/share/licenses/sqlite"
  cp "$src/debian/copyright" "$PREFIX/share/licenses/sqlite/copyright"
}
