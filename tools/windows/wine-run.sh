#!/usr/bin/env bash
# Runs a Windows program under wine, quietly: the emulator that CTest runs the cross-built tests
# with, and the scripts' way to start the programs.
#   wine-run.sh PROGRAM.exe [ARGUMENTS...]
# WINEPREFIX chooses the wine prefix (tools/test-windows.sh makes one). TDWL_WINE_DLL_PATH, a
# colon-separated list of folders of this machine, is where the DLLs of a test in the build tree
# are; a program of the deploy folder needs none.
set -euo pipefail
if [ -n "${TDWL_WINE_DLL_PATH:-}" ]; then
  IFS=: read -r -a dirs <<<"$TDWL_WINE_DLL_PATH"
  WINEPATH=$(printf 'Z:%s;' "${dirs[@]}")
  export WINEPATH=${WINEPATH%;}
fi
# No Mono or Gecko installers, no ALSA messages, no menu entries in the user's home, no debug
# channels.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=d;mshtml=d;winealsa.drv=d;winemenubuilder.exe=d"}
export WINEDEBUG=${WINEDEBUG:--all}
# The program's output goes through files: wine's own services, which the first program of a
# prefix starts and which outlive it, inherit its output, and a pipe held by them would keep
# CTest (or a $(...)) waiting for its end until the wine server stops.
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
status=0
wine "$@" >"$out" 2>"$err" </dev/null || status=$?
cat "$out"
cat "$err" >&2
exit "$status"
