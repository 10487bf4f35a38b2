#!/bin/sh
# Makes the private Wine prefix the tests run in. Its desktop is a 1280x1024
# virtual one, set before any window opens, so Direct3D lists the standard
# modes (800 x 600, 1024 x 768) whatever the display.
set -eu
prefix=$1
export WINEPREFIX="$prefix" WINEDEBUG=-all
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
# No Mono or Gecko: nothing here needs them and nothing may be downloaded.
WINEDLLOVERRIDES="mscoree,mshtml=" /usr/lib/wine/wine64 wineboot -i
wineserver -w
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null
wineserver -w
touch "$prefix/.velmora-ready"
