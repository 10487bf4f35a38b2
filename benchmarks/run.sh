#!/bin/bash
# The benchmarks (not tests): what Velmora.exe and Quensel.exe cost a player
# under Wine on this machine, each against baselines measured in the same run,
# and what the shipped 32-bit programs weigh. Builds what it needs, sets up
# sample installations in a Wine prefix of its own (build/bench/wineprefix),
# measures on a virtual display, then writes benchmarks/REPORT.md and prints it.
#   benchmarks/run.sh [ROUNDS]      timed rounds per case, 15 unless given
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-15}
scripts/setup.sh

cmake --preset x86_64 >/dev/null
cmake --build --preset x86_64 --target Velmora Quensel sample_program bench_start_only \
    bench_start_user32 bench_read_compare bench_empty_dialog bench_dialog_timer benchmark_libraries
cmake --preset i686 >/dev/null
cmake --build --preset i686

bin=$PWD/build/x86_64/bin
libraries=$PWD/build/x86_64/benchmarks/libraries
work=$PWD/build/bench
results=$work/results
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all
wine=/usr/lib/wine/wine64
[ -f "$WINEPREFIX/.velmora-ready" ] || tests/wine/make-prefix.sh "$WINEPREFIX"

# Everything sits in C:\b: short paths, since Wine's narrow file calls fail
# past 260 characters. Each launcher case has an installation of its own, its
# libraries all of one size: the chosen build RVX_SSE.DLL accepts the
# processor, RVX_K3D.DLL and RVX_X87.DLL are another build that is never
# probed, and the game is the sample program.
bench=$WINEPREFIX/drive_c/b
rm -rf "$bench" "$results"
mkdir -p "$results"
for case in 64k:64k_page 4m:4m_page 32m:32m_page 32m-sector:32m_sector; do
    name=${case%%:*} built=${case#*:}
    installation=$bench/$name pristine=$bench/pristine/$name
    mkdir -p "$installation" "$pristine"
    cp "$bin/Velmora.exe" "$bin/bench_start_only.exe" "$bin/bench_start_user32.exe" \
        "$bin/bench_read_compare.exe" "$installation/"
    cp "$bin/sample_program.exe" "$installation/VLM.EXE"
    cp "$libraries/vertex_${built}_1.dll" "$installation/RVX_SSE.DLL"
    cp "$libraries/vertex_${built}_2.dll" "$installation/RVX_K3D.DLL"
    cp "$libraries/vertex_${built}_2.dll" "$installation/RVX_X87.DLL"
    cp "$libraries/vertex_${built}_1.dll" "$pristine/equal.dll"
    cp "$libraries/vertex_${built}_2.dll" "$pristine/different.dll"
done

# The settings tool's installation, with the settings a player saved before:
# 1024 x 768, 32 bits, 60 Hz, hardware performance on.
settings=$bench/q
mkdir -p "$settings"
cp "$bin/Quensel.exe" "$bin/Velmora.exe" "$bin/bench_empty_dialog.exe" "$bin/bench_dialog_timer.exe" \
    "$settings/"
printf '\x00\x04\x00\x00\x00\x03\x00\x00\x20\x00\x00\x00\x3c\x00\x00\x00\x01' >"$settings/VIDEO.DAT"
key='HKLM\Software\Tarsica Software\Velmora'
"$wine" reg add "$key" /v Path /d 'C:\b\q' /f >/dev/null
"$wine" reg add "$key" /v Version /d '1.00' /f >/dev/null
# Wine's helpers started without the display must be gone before the dialogs open.
/usr/lib/wine/wineserver -w

export SAMPLE_PROGRAM_LOG='C:\b\started.log'
xvfb-run -a -s '-screen 0 1280x1024x24' benchmarks/measure.sh "$bench" "$results" "$rounds"

/usr/bin/python3 benchmarks/report.py "$results" "$libraries" build/i686/bin >benchmarks/REPORT.md
cat benchmarks/REPORT.md
