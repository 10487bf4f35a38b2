#!/bin/bash
# The measurements of benchmarks/run.sh, on its virtual display, in the Wine
# prefix and installations it set up. One persistent Wine server keeps every
# start warm. Each case gets a round that is not kept, then ROUNDS rounds in
# which the program and its baselines run once each, their order turning
# every round. hyperfine times each run (wall clock, process start to exit)
# and /usr/bin/time records its peak resident memory; the dialogs are timed
# by bench_dialog_timer.exe. Which CPUs the run's processes could use goes to
# RESULTS/cpus for the report.
#   measure.sh WIDTH BENCH_DIRECTORY RESULTS ROUNDS DESKTOP_HOLDER
set -euo pipefail
width=$1 bench=$2 results=$3 rounds=$4 holder=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/wine-env.sh"
use_wine "$width"
drive=$WINEPREFIX/drive_c

# The trap first: a desktop that fails to start must not leave the
# persistent server behind for the next run to wait on. At the end, the
# release also says whether the desktop was held throughout.
trap 'status=$?; "$wineserver" -k 2>/dev/null || true; exit $status' EXIT
hold_wine_desktop "$holder"

cpus_of() {
    sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' "/proc/$1/status"
}

# The CPUs of this script, which Xvfb and every Wine process of the run
# inherit from its caller. Xvfb and the prefix's Wine server are checked, the
# two every program waits on: a server left from before would not have them.
record_cpus() {
    local own pid found=0
    own=$(cpus_of $$)
    for pid in $(pgrep -x -P "$PPID" Xvfb) $(pgrep -x 'wineserver(32|64)?'); do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] \
            || grep -qxzF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null || continue
        found=$((found + 1))
        if [ "$(cpus_of "$pid")" != "$own" ]; then
            echo "measure.sh: $(cat "/proc/$pid/comm") may use CPUs $(cpus_of "$pid"), the run $own" >&2
            exit 1
        fi
    done
    if [ "$found" -ne 2 ]; then
        echo "measure.sh: found $found of Xvfb and the Wine server" >&2
        exit 1
    fi
    echo "$own" >"$results/cpus"
}
record_cpus

labels=(start_only start_user32 read_compare velmora)
programs=(bench_start_only.exe bench_start_user32.exe bench_read_compare.exe Velmora.exe)
count=${#labels[@]}

run_once() {
    "$here/prepare-run.sh" "$bench" "$1" "$2" "$3"
    local status=0
    (cd "$1" && "$wine" "$4") || status=$?
    if [ "$status" -ne 0 ]; then
        echo "measure.sh: $4 in state $3 ended with exit code $status" >&2
        exit 1
    fi
}

# Each program leaves the libraries as the launcher must: RVX_87.DLL a copy
# of RVX_SSE.DLL, and the replaced build as RVX_OLD.DLL.
check_outcome() {
    local installation=$1 pristine=$2 state=$3 program=$4
    local problem=""
    cmp -s "$installation/RVX_87.DLL" "$installation/RVX_SSE.DLL" \
        || problem="RVX_87.DLL is not a copy of RVX_SSE.DLL"
    if [ "$state" = different ]; then
        cmp -s "$installation/RVX_OLD.DLL" "$pristine/different.dll" \
            || problem="RVX_OLD.DLL is not the replaced build"
    elif [ -e "$installation/RVX_OLD.DLL" ]; then
        problem="RVX_OLD.DLL was made"
    fi
    if [ -n "$problem" ]; then
        echo "measure.sh: after $program in state $state: $problem" >&2
        exit 1
    fi
}

measure_launcher() {
    local name=$1 state=$2
    local installation=$bench/$name pristine=$bench/pristine/$name
    # hyperfine splits its commands into words as a shell would.
    local prepare command
    printf -v prepare '%q ' "$here/prepare-run.sh" "$bench" "$installation" "$pristine" "$state"
    echo "Velmora.exe, $name libraries, $state"
    for program in bench_read_compare.exe Velmora.exe; do
        run_once "$installation" "$pristine" "$state" "$program"
        check_outcome "$installation" "$pristine" "$state" "$program"
    done
    local round i k memory
    for ((round = -1; round < rounds; ++round)); do
        local arguments=(--prepare "$prepare")
        for ((i = 0; i < count; ++i)); do
            k=$(((i + round + count) % count))
            memory=/dev/null
            ((round >= 0)) && memory=$results/$name-$state-${labels[k]}.rss
            printf -v command '%q ' /usr/bin/time -a -o "$memory" -f %M "$wine" "${programs[k]}"
            arguments+=(-n "${labels[k]}" "$command")
        done
        ((round >= 0)) && arguments+=(--export-json "$results/$name-$state-$round.json")
        if ! (cd "$installation" && hyperfine -N --style none --runs 1 --output "$results/output.log" \
            "${arguments[@]}" >/dev/null); then
            echo "measure.sh: a run failed in $name, $state; it printed:" >&2
            cat "$results/output.log" >&2
            echo "Its preparation said:" >&2
            cat "$bench/prepare.log" >&2 2>/dev/null || echo "(nothing)" >&2
            for failed in "$installation"/*.failed; do
                [ -f "$failed" ] && { echo "$(basename "$failed") says:"; cat "$failed"; } >&2
            done
            exit 1
        fi
    done
}

for name in 64k 4m 32m; do
    for state in equal missing different; do
        measure_launcher "$name" "$state"
    done
done
measure_launcher 32m-sector equal

echo "Quensel.exe"
(cd "$drive/b/q" && "$wine" bench_dialog_timer.exe 2 "$rounds" \
    quensel lists 'C:\b\q\Quensel.exe' \
    same_work lists 'C:\b\q\bench_same_work_dialog.exe' \
    empty_dialog frame 'C:\b\q\bench_empty_dialog.exe' >"$results/dialog.tsv")
release_wine_desktop
