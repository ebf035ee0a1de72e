#!/usr/bin/env bash
# Builds the Windows programs (tools/build-windows.sh) and tests them under wine, headless:
#   1. the cross-built tests through CTest, against the Linux build's sample portal;
#   2. deploy/tdwl-import.exe, with the short date format dd/MM/yyyy in the wine prefix, writes
#      byte for byte the file that the Linux tdwl-import writes, in both orders; a page that
#      answers status 500 fails it with exit status 1 and leaves the earlier file;
#   3. deploy/tdwl.exe on Xvfb imports once, writes the same file, and leaves a screenshot
#      (build-windows/test/window-windows.png); closed during a run that never gets an answer,
#      it ends at once;
#   4. the installer installs silently into a fresh wine prefix, the installed tdwl-import.exe
#      answers --help, and the uninstaller removes it.
# Needs the Linux build in build/ (tools/run-tests.sh makes it first; otherwise it is made here).
# TDWL_WINDOWS_JOBS sets the build's parallel jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=${TDWL_WINDOWS_JOBS:-$(nproc)}
build=$root/build-windows
linux=$root/build
test=$build/test
wine_run=$root/tools/windows/wine-run.sh
started=$SECONDS

bash tools/build-windows.sh "$jobs"
[ -x "$linux/bin/tdwl-sample-portal" ] || bash tools/build.sh "$linux"

rm -rf "$test"
mkdir -p "$test"
export WINEPREFIX=$test/prefix
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winealsa.drv=d" WINEDEBUG=-all

portals=()
portal='' failing_portal='' silent_portal=''  # set by start_portal
xvfb=''
cleanup() {
  for pid in "${portals[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  # Only the wine servers of this script's own prefixes.
  for prefix in "$test"/prefix "$test"/prefix-install; do
    if [ -d "$prefix" ]; then WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; fi
  done
}
trap cleanup EXIT

fail() {
  echo "test-windows: FAILED: $*" >&2
  exit 1
}

# A fresh wine prefix whose Documents, Desktop and the like are folders of its own: wine links
# them to $HOME, and nothing here may write there.
make_prefix() {
  wineboot -i >/dev/null 2>&1
  local link
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$link" ]; then
      rm "$link"
      mkdir "$link"
    fi
  done
}

# Starts a sample portal with the given options; its URL goes to the named variable.
start_portal() {
  local var=$1
  shift
  local url_file
  url_file=$(mktemp "$test/portal-XXXXXX")
  rm -f "$url_file"
  "$linux/bin/tdwl-sample-portal" --port-file "$url_file" "$@" >/dev/null &
  portals+=("$!")
  for _ in $(seq 100); do
    [ -s "$url_file" ] && break
    sleep 0.1
  done
  [ -s "$url_file" ] || fail "the sample portal did not start"
  printf -v "$var" '%s' "$(cat "$url_file")"
}

# An X display of our own for the window.
for display in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:$display

echo "== wine prefix" >&2
make_prefix
wine reg add 'HKCU\Control Panel\International' /v sShortDate /t REG_SZ /d dd/MM/yyyy /f \
  >/dev/null 2>&1
wineserver -w
wineserver -p  # kept running, so that every program starts quickly

start_portal portal
start_portal failing_portal --fault TBSI=status:500
start_portal silent_portal --fault general=never-reply

echo "== cross-built tests (CTest, wine)" >&2
TDWL_TEST_PORTAL_URL=$portal ctest --test-dir "$build" --no-tests=error --output-on-failure --parallel 2 ||
  fail "the cross-built tests"

echo "== tdwl-import.exe against the Linux tdwl-import" >&2
for order in amibroker metastock; do
  mkdir -p "$test/$order-linux" "$test/$order-windows"
  cp "$linux/tdwl.mdb" "$test/$order-linux/"
  cp "$build/deploy/tdwl.mdb" "$test/$order-windows/"
  # The C locale's short date is dd/MM/yyyy, as set in the prefix.
  (cd "$test/$order-linux" && LC_ALL=C TDWL_PORTAL_URL=$portal \
    "$linux/bin/tdwl-import" --order "$order" >"$test/$order-linux.out") ||
    fail "Linux tdwl-import, $order"
  (cd "$test/$order-windows" && TDWL_PORTAL_URL=$portal \
    "$wine_run" "$build/deploy/tdwl-import.exe" --order "$order" >"$test/$order-windows.out") ||
    fail "tdwl-import.exe, $order"
  name=$(cat "$test/$order-linux.out")
  [ "$(tr -d '\r' <"$test/$order-windows.out")" = "$name" ] ||
    fail "$order: tdwl-import.exe printed $(cat "$test/$order-windows.out"), not $name"
  cmp "$test/$order-linux/$name" "$test/$order-windows/$name" || fail "$order: the files differ"
  echo "$order: $name, $(wc -l <"$test/$order-windows/$name") lines, the same bytes" >&2

  cp "$test/$order-windows/$name" "$test/earlier"
  status=0
  (cd "$test/$order-windows" && TDWL_PORTAL_URL=$failing_portal \
    "$wine_run" "$build/deploy/tdwl-import.exe" --order "$order" >/dev/null \
    2>"$test/$order-windows.err") || status=$?
  [ "$status" -eq 1 ] || fail "$order: status 500 gave exit status $status, not 1"
  # The (Arabic) failure text reaches the console as the UTF-8 that Linux prints.
  (cd "$test/$order-linux" && LC_ALL=C TDWL_PORTAL_URL=$failing_portal \
    "$linux/bin/tdwl-import" --order "$order" >/dev/null 2>"$test/$order-linux.err") || true
  [ "$(head -n 1 "$test/$order-windows.err" | tr -d '\r')" = "$(head -n 1 "$test/$order-linux.err")" ] ||
    fail "$order: the failure text differs: $(head -n 1 "$test/$order-windows.err")"
  cmp "$test/earlier" "$test/$order-windows/$name" || fail "$order: the failed run changed the file"
  left=$(find "$test/$order-windows" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort)
  [ "$left" = "$(printf '%s\n' "$name" tdwl.mdb | LC_ALL=C sort)" ] ||
    fail "$order: the failed run left files behind: $left"
done

echo "== tdwl.exe: one import in the window" >&2
dir=$test/window
mkdir -p "$dir"
cp "$build/deploy/tdwl.mdb" "$dir/"
(cd "$dir" && TDWL_PORTAL_URL=$portal timeout 60 "$wine_run" "$build/deploy/tdwl.exe" \
  --autostart-close-after-ms 3000 --screenshot window-windows.png) || fail "tdwl.exe"
name=$(cat "$test/amibroker-linux.out")
cmp "$test/amibroker-linux/$name" "$dir/$name" || fail "the window's file differs"
[ -s "$dir/window-windows.png" ] || fail "no screenshot"
cp "$dir/window-windows.png" "$test/window-windows.png"

echo "== tdwl.exe closed during a run" >&2
dir=$test/window-closed
mkdir -p "$dir"
cp "$build/deploy/tdwl.mdb" "$dir/"
begun=$SECONDS
status=0
(cd "$dir" && TDWL_PORTAL_URL=$silent_portal timeout 30 "$wine_run" "$build/deploy/tdwl.exe" \
  --autostart-close-after-ms 1000) || status=$?
[ "$status" -eq 0 ] || fail "closed during a run: exit status $status"
[ $((SECONDS - begun)) -lt 15 ] || fail "closed during a run: took $((SECONDS - begun)) s"
[ "$(ls "$dir")" = tdwl.mdb ] || fail "closed during a run: $(ls "$dir")"

echo "== the installer in a fresh prefix" >&2
export WINEPREFIX=$test/prefix-install
make_prefix
"$wine_run" "$build/tdwl-setup.exe" /S >/dev/null 2>&1 || fail "the silent install"
wineserver -w
program_files=$WINEPREFIX/drive_c/Program\ Files/tdwl
profile=$WINEPREFIX/drive_c/users/$(id -un)
documents=$profile/Documents
start_menu=$profile/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs
for f in tdwl.exe tdwl-import.exe tdwl.mdb Qt6Widgets.dll platforms/qwindows.dll uninstall.exe; do
  [ -e "$program_files/$f" ] || fail "not installed: $f"
done
[ -e "$documents/tdwl/tdwl.mdb" ] || fail "no tdwl.mdb in Documents\\tdwl"
[ -e "$start_menu/tdwl/tdwl.lnk" ] || fail "no Start-menu shortcut"
# The shortcut's working folder, a UTF-16 string in the link.
strings -el "$start_menu/tdwl/tdwl.lnk" | grep -q -x 'C:\\users\\.*\\Documents\\tdwl' ||
  fail "the shortcut does not start in Documents\\tdwl"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\tdwl' /v UninstallString \
  >/dev/null 2>&1 || fail "no uninstaller registered"
help=$("$wine_run" 'C:\Program Files\tdwl\tdwl-import.exe' --help) ||
  fail "installed tdwl-import --help"
[[ $help == Usage:\ tdwl-import* ]] || fail "installed tdwl-import --help: $help"
"$wine_run" 'C:\Program Files\tdwl\uninstall.exe' /S >/dev/null 2>&1 || fail "the silent uninstall"
wineserver -w
[ ! -e "$program_files" ] || fail "left after uninstalling: $(ls "$program_files")"
[ ! -e "$start_menu/tdwl" ] || fail "the Start-menu shortcut is left"
! wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\tdwl' >/dev/null 2>&1 ||
  fail "the uninstaller is still registered"
[ -e "$documents/tdwl/tdwl.mdb" ] || fail "the user's Documents\\tdwl went with the program"

echo "test-windows: all passed in $((SECONDS - started)) s" >&2
