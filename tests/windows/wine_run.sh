#!/bin/bash
# Runs a Windows program under Wine, in the build's own Wine prefix
# (build/windows-wine, made on first use; WINEPREFIX in the environment
# chooses another), without Wine's own messages. CMake's emulator for the
# Windows build's tests.
#   wine_run.sh PROGRAM.exe ARGUMENTS...
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/windows-wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko to install: nothing here needs .NET or a browser.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] && exit 0
    { wineboot -i && wineserver -w; } >/dev/null 2>&1
    # The user's folders are the prefix's own, not links into the home of
    # whoever made it: what the tests save stays in the build folder.
    for folder in "$WINEPREFIX"/drive_c/users/*/*; do
      [ -L "$folder" ] && rm "$folder" && mkdir "$folder"
    done
    true
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
