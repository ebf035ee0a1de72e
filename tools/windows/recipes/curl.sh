# libcurl from Debian's source: HTTP only, Windows' own TLS (Schannel), zlib from the sysroot.
recipe_source=curl

recipe_build() {
  local src=$1 build=$2
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
    -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DENABLE_UNICODE=ON >/dev/null
  cmake --build "$build" --parallel "$JOBS"
  cmake --install "$build" >/dev/null
  mkdir -p "$PREFIX/share/licenses/curl"
  cp "$src/COPYING" "$PREFIX/share/licenses/curl/"
}
