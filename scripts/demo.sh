#!/bin/bash
# The demo. Sets up a sample installation of Velmora in a Wine prefix of its
# own: the real Quensel.exe and Velmora.exe, sample vertex libraries (the SSE
# build declines this processor, the active library is an outdated x87 build)
# and a sample game program that records how and where it was started.
# Then Quensel.exe opens: on your display when there is one, for you to use;
# otherwise on a virtual display, where a player program reads the dialog,
# saves a picture of it and presses "Launch Game". Finally it prints what was
# stored, installed and started. It runs the shipped 32-bit programs, under
# CPU emulation where the kernel executes no 32-bit code (it says so), or the
# 64-bit build of the same sources on request.
#   scripts/demo.sh [--virtual] [--x86_64]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
virtual= width=i686
for option in "$@"; do
    case "$option" in
    --virtual) virtual=1 ;;
    --x86_64) width=x86_64 ;;
    *) echo "usage: scripts/demo.sh [--virtual] [--x86_64]" >&2; exit 2 ;;
    esac
done
scripts/setup.sh
# Where they need the emulator, the demo runs again in its namespace.
if [ "$width" = i686 ] && ! runs_32bit_programs; then
    how_i686_runs
    echo "The demo runs the shipped i686 programs $i686_how"
    exec "${i686_runner[@]}" "$0" "$@"
fi
cmake --preset "$width" >/dev/null
cmake --build --preset "$width"
use_wine "$width"

bin=$PWD/build/$width/bin
demo=$PWD/build/demo/$width
export WINEPREFIX=$demo/wineprefix
wine_prefix_ready "$WINEPREFIX" || make_wine_prefix "$WINEPREFIX"

games=$WINEPREFIX/drive_c/Games
installation=$games/Velmora
rm -rf "$games"
make_sample_installation "$installation" 'C:\Games\Velmora' "$bin" "$bin/vertex_rejects.dll" \
    "$bin/vertex_accepts_b.dll" "$bin/vertex_accepts_c.dll" "$bin/vertex_accepts_c.dll"
# Wine's helpers started without the display must be gone before the dialog opens.
"$wineserver" -w
export SAMPLE_PROGRAM_LOG='C:\Games\started.log'

echo
case "$width" in
i686) echo "Running the shipped 32-bit programs (i686 build) under 32-bit Wine." ;;
x86_64) echo "Running the 64-bit programs (x86_64 build) under wine64." ;;
esac
if [ -n "${DISPLAY:-}" ] && [ -z "$virtual" ]; then
    echo "Quensel.exe is open on your display: choose a mode and press \"Launch Game\" (or Cancel)."
    (cd "$installation" && "$wine" Quensel.exe)
    "$wineserver" -w
else
    picture=$demo/quensel-dialog.png
    xvfb-run -a -s '-screen 0 1280x1024x24' bash -c \
        ". scripts/wine-env.sh && use_wine $width && hold_wine_desktop '$bin/desktop_holder.exe' && \
         '$wine' '$bin/demo_player.exe' 'C:\\Games\\Velmora' 'C:\\Games\\dialog.bmp'; played=\$?; \
         release_wine_desktop && exit \$played"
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
    tr -d '\r' <"$games/started.log" | while IFS=$'\t' read -r program command directory show _platform; do
        echo "  $program"
        echo "    command line: $command"
        echo "    current directory: $directory, show code $show"
    done
else
    echo "  none"
fi
