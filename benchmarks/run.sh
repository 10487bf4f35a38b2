#!/bin/bash
# The benchmarks (not tests): what Velmora.exe and Quensel.exe cost a player
# under Wine on this machine, each against baselines measured in the same run,
# and what the shipped 32-bit programs weigh. Builds what it needs, sets up
# sample installations in a Wine prefix of its own (build/bench/WIDTH/wineprefix),
# measures on a virtual display, then writes the report into the build tree
# (build/bench/WIDTH/REPORT.md) and prints it; --update-report also copies it over
# the committed benchmarks/REPORT.md. It measures the shipped 32-bit programs,
# always natively: where the kernel executes no 32-bit code, the 64-bit build
# instead, since times under CPU emulation would say nothing of a player's
# machine; the report says so. Every process of the measurements (the virtual
# display, the Wine server, the desktop, the programs and what times them)
# runs on one CPU, the last this script may use, unless --unpinned is given:
# a program and the Wine server it waits on then hand over on one CPU instead
# of waking each other across two for every request, and the figures move far
# less between rounds. The report says which.
#   benchmarks/run.sh [--update-report] [--unpinned] [ROUNDS]
#                                                   timed rounds per case, 15 unless given
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
update_report=
pinned=1
while [[ ${1:-} == --* ]]; do
    case $1 in
    --update-report) update_report=1 ;;
    --unpinned) pinned= ;;
    *)
        echo "run.sh: no option $1" >&2
        exit 2
        ;;
    esac
    shift
done
rounds=${1:-15}
width=i686
if ! runs_32bit_programs; then
    echo "$no_32bit_kernel_message"
    echo "Measuring the 64-bit build of the same sources instead: times under CPU emulation would mean nothing."
    width=x86_64
fi
scripts/setup.sh

cmake --preset i686 >/dev/null
cmake --build --preset i686 --target Velmora Quensel
cmake --preset "$width" >/dev/null
cmake --build --preset "$width" --target Velmora Quensel sample_program desktop_holder bench_start_only \
    bench_start_user32 bench_read_compare bench_empty_dialog bench_same_work_dialog bench_dialog_timer \
    benchmark_libraries
use_wine "$width"

bin=$PWD/build/$width/bin
libraries=$PWD/build/$width/benchmarks/libraries
work=$PWD/build/bench/$width
results=$work/results
export WINEPREFIX=$work/wineprefix
wine_prefix_ready "$WINEPREFIX" || make_wine_prefix "$WINEPREFIX"
# A server an interrupted run left behind would keep the waits below waiting.
"$wineserver" -k 2>/dev/null || true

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
    make_sample_installation "$installation" "C:\\b\\$name" "$bin" "$libraries/vertex_${built}_1.dll" \
        "$libraries/vertex_${built}_2.dll" "$libraries/vertex_${built}_2.dll"
    cp "$bin/bench_start_only.exe" "$bin/bench_start_user32.exe" "$bin/bench_read_compare.exe" \
        "$installation/"
    mkdir -p "$pristine"
    cp "$libraries/vertex_${built}_1.dll" "$pristine/equal.dll"
    cp "$libraries/vertex_${built}_2.dll" "$pristine/different.dll"
done

# The settings tool's installation, the one the installation key names at
# the end, with the settings a player saved before: 1024 x 768, 32 bits,
# 60 Hz, hardware performance on.
settings=$bench/q
make_sample_installation "$settings" 'C:\b\q' "$bin" "$libraries/vertex_64k_page_1.dll" \
    "$libraries/vertex_64k_page_2.dll" "$libraries/vertex_64k_page_2.dll"
cp "$bin/bench_empty_dialog.exe" "$bin/bench_same_work_dialog.exe" "$bin/bench_dialog_timer.exe" "$settings/"
printf '\x00\x04\x00\x00\x00\x03\x00\x00\x20\x00\x00\x00\x3c\x00\x00\x00\x01' >"$settings/VIDEO.DAT"
# Wine's helpers started without the display must be gone before the dialogs open.
"$wineserver" -w

export SAMPLE_PROGRAM_LOG='C:\b\started.log'
pin=()
if [ -n "$pinned" ]; then
    cpu=$(/usr/bin/python3 -c 'import os; print(max(os.sched_getaffinity(0)))')
    pin=(taskset -c "$cpu")
fi
# The machine's load as the measurements begin and end, for the report:
# other work on the machine moves the figures.
cut -d' ' -f1 /proc/loadavg >"$results/load"
"${pin[@]}" xvfb-run -a -s '-screen 0 1280x1024x24' benchmarks/measure.sh "$width" "$bench" "$results" \
    "$rounds" "$bin/desktop_holder.exe"
cut -d' ' -f1 /proc/loadavg >>"$results/load"

report=$work/REPORT.md
/usr/bin/python3 benchmarks/report.py "$results" "$libraries" build/i686/bin "$width" "$wine" >"$report"
cat "$report"
echo
echo "The report is in $report"
if [ -n "$update_report" ]; then
    cp "$report" benchmarks/REPORT.md
    echo "and now also in benchmarks/REPORT.md"
fi
