#!/bin/bash
# The demo. Sets up a sample installation of Velmora in a Wine prefix of its
# own: the real Quensel.exe and Velmora.exe, sample vertex libraries (the SSE
# build declines this processor, the active library is an outdated x87 build)
# and a sample game program that records how and where it was started.
# Then Quensel.exe opens: on your display when there is one, for you to use;
# otherwise on a virtual display, where a player program reads the dialog,
# saves a picture of it and presses "Launch Game". Finally it prints what was
# stored, installed and started.
#   scripts/demo.sh [--virtual]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset x86_64 >/dev/null
cmake --build --preset x86_64

bin=$PWD/build/x86_64/bin
demo=$PWD/build/demo
export WINEPREFIX=$demo/wineprefix WINEDEBUG=-all
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -f "$WINEPREFIX/.velmora-ready" ] || tests/wine/make-prefix.sh "$WINEPREFIX"

games=$WINEPREFIX/drive_c/Games
installation=$games/Velmora
rm -rf "$games"
mkdir -p "$installation"
cp "$bin/Quensel.exe" "$bin/Velmora.exe" "$installation/"
cp "$bin/sample_program.exe" "$installation/VLM.EXE"
cp "$bin/vertex_rejects.dll" "$installation/RVX_SSE.DLL"
cp "$bin/vertex_accepts_b.dll" "$installation/RVX_K3D.DLL"
cp "$bin/vertex_accepts_c.dll" "$installation/RVX_X87.DLL"
cp "$bin/vertex_accepts_c.dll" "$installation/RVX_87.DLL"
key='HKLM\Software\Tarsica Software\Velmora'
"$wine" reg add "$key" /v Path /d 'C:\Games\Velmora' /f >/dev/null
"$wine" reg add "$key" /v Version /d '1.00' /f >/dev/null
# Wine's helpers started without the display must be gone before the dialog opens.
"$wineserver" -w
export SAMPLE_PROGRAM_LOG='C:\Games\started.log'

echo
if [ -n "${DISPLAY:-}" ] && [ "${1:-}" != "--virtual" ]; then
    echo "Quensel.exe is open on your display: choose a mode and press \"Launch Game\" (or Cancel)."
    (cd "$installation" && "$wine" Quensel.exe)
    "$wineserver" -w
else
    picture=$demo/quensel-dialog.png
    xvfb-run -a -s '-screen 0 1280x1024x24' sh -c \
        "'$wine' '$bin/demo_player.exe' 'C:\\Games\\Velmora' 'C:\\Games\\dialog.bmp'; '$wineserver' -k"
    convert "$games/dialog.bmp" "$picture"
    echo "A picture of the dialog is in $picture"
fi

echo
echo "Stored in C:\\Games\\Velmora\\VIDEO.DAT:"
if [ -f "$installation/VIDEO.DAT" ]; then
    echo "  bytes: $(od -An -tx1 -v "$installation/VIDEO.DAT" | tr -s ' \n' ' ')"
    read -r width height bits refresh < <(od -An -tu4 -N16 -v "$installation/VIDEO.DAT")
    performance=$(od -An -tu1 -j16 -N1 "$installation/VIDEO.DAT" | tr -d ' ')
    echo "  $width x $height, $bits bits, refresh rate $refresh, hardware performance $performance"
else
    echo "  nothing (the dialog was left without launching the game)"
fi

echo "Vertex libraries in C:\\Games\\Velmora:"
for file in RVX_87.DLL RVX_OLD.DLL; do
    [ -f "$installation/$file" ] || continue
    for build in RVX_SSE.DLL RVX_K3D.DLL RVX_X87.DLL; do
        if cmp -s "$installation/$file" "$installation/$build"; then
            echo "  $file is a copy of $build"
        fi
    done
done

echo "Programs started:"
if [ -f "$games/started.log" ]; then
    tr -d '\r' <"$games/started.log" | while IFS=$'\t' read -r program command directory show; do
        echo "  $program"
        echo "    command line: $command"
        echo "    current directory: $directory, show code $show"
    done
else
    echo "  none"
fi
