#!/usr/bin/env bash
# Makes BUILD/deploy: the folder that runs as it is on Windows.
#   deploy.sh BUILD PREFIX
# BUILD is the cross-build's folder, PREFIX the folder of the cross-built libraries. Every DLL the
# programs and plugins import is copied from PREFIX or the mingw toolchain; what none of them has
# is Windows' own. The result is checked: a DLL that is neither is an error.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$1
prefix=$2
triple=x86_64-w64-mingw32
deploy=$build/deploy
gcc_runtime=$(dirname "$($triple-g++-posix -print-libgcc-file-name)")
dll_dirs=("$prefix/bin" "$gcc_runtime" "/usr/$triple/lib")
# Windows' own DLLs; anything else a module imports must come with the program.
system_dlls=(advapi32 authz bcrypt comctl32 comdlg32 crypt32 d3d11 d3d9 dnsapi dwmapi dwrite dxgi
  gdi32 imm32 iphlpapi kernel32 mpr msvcrt netapi32 normaliz odbc32 ole32 oleaut32 secur32
  setupapi shcore shell32 shlwapi user32 userenv uxtheme version winmm wininet winspool ws2_32
  wtsapi32)
is_system_dll() {
  local name=${1,,}
  name=${name%.dll}
  [[ $name == api-ms-win-* ]] && return 0
  [[ " ${system_dlls[*]} " == *" $name "* ]]
}

rm -rf "$deploy"
mkdir -p "$deploy/platforms" "$deploy/styles" "$deploy/licences"
cp "$build/bin/tdwl.exe" "$build/bin/tdwl-import.exe" "$build/tdwl.mdb" "$deploy/"
cp "$prefix/plugins/platforms/qwindows.dll" "$deploy/platforms/"
cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$deploy/styles/"

imports() { $triple-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }

# Copies what the modules import, then what those import, until nothing new is needed.
queue=("$deploy"/*.exe "$deploy"/platforms/*.dll "$deploy"/styles/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
  module=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    [ -e "$deploy/$dll" ] && continue
    is_system_dll "$dll" && continue
    found=''
    for dir in "${dll_dirs[@]}"; do
      if [ -e "$dir/$dll" ]; then found=$dir/$dll; break; fi
    done
    if [ -z "$found" ]; then
      echo "deploy: $module imports $dll, which is neither Windows' own nor built here" >&2
      exit 1
    fi
    cp "$found" "$deploy/"
    queue+=("$deploy/$dll")
  done < <(imports "$module")
done

# Symbols are of no use on the users' machines and double the folder's size.
find "$deploy" -name '*.exe' -o -name '*.dll' | while read -r module; do
  $triple-strip --strip-unneeded "$module"
done

licences=$deploy/licences
cp "$root/LICENSE" "$licences/tdwl.txt"
cp "$root/resources/fonts/LICENSE-Amiri.txt" "$licences/amiri.txt"
cp -r "$prefix/share/licenses/qt" "$licences/qt"
cp "$prefix/share/licenses/curl/COPYING" "$licences/curl.txt"
cp "$prefix/share/licenses/sqlite/copyright" "$licences/sqlite.txt"
cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$licences/gcc-runtime.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$licences/mingw-w64-winpthreads.txt"
cp /usr/share/doc/libz-mingw-w64/copyright "$licences/zlib.txt"

echo "deploy: $deploy ($(du -sh "$deploy" | cut -f1))" >&2
