# shellcheck shell=sh
# Sourced by the scripts that test the Windows programs under wine. fresh_prefix makes the prefix
# $WINEPREFIX anew, its Documents, Desktop and the like folders of its own: wine links them to
# $HOME, and nothing here may write there. It waits for wine's server of the prefix to end.
fresh_prefix() {
  wineboot -i >/dev/null 2>&1
  wineserver -w
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$link" ]; then
      rm "$link"
      mkdir "$link"
    fi
  done
}
