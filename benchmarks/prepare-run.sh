#!/bin/bash
# Runs before every timed launcher run (hyperfine --prepare). It waits until
# the game the previous run started has written its line and ended, so no run
# shares the processor with the last one's game, counts this run, and puts the
# installation in the state under test:
#   equal      RVX_87.DLL has the bytes of RVX_SSE.DLL, the build chosen
#   missing    there is no RVX_87.DLL
#   different  RVX_87.DLL is another build
# RVX_87.DLL comes back as a hard link to an untouched copy: the programs
# measured only ever rename it or write a new file in its place.
#   prepare-run.sh BENCH_DIRECTORY INSTALLATION PRISTINE_DIRECTORY STATE
set -euo pipefail
bench=$1 installation=$2 pristine=$3 state=$4
# hyperfine shows nothing of what a preparation says: it goes to a log that
# measure.sh prints when a run fails.
exec 2>>"$bench/prepare.log"
trap 'echo "prepare-run.sh: \"$BASH_COMMAND\" failed (line $LINENO)" >&2' ERR
log=$bench/started.log
counter=$bench/runs
# An upper bound only: on a machine busy with other work the previous game's
# line has come later than 10 s.
wait_limit_s=30

started_games() {
    if [ -f "$log" ]; then wc -l <"$log"; else echo 0; fi
}

# A game of this Wine prefix, whatever else runs on the machine.
game_running() {
    local pid
    for pid in $(pgrep -x VLM.EXE); do
        grep -qxzF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && return 0
    done
    return 1
}

runs=$(cat "$counter" 2>/dev/null || echo 0)
deadline=$((SECONDS + wait_limit_s))
until [ "$(started_games)" -ge "$runs" ]; do
    if [ "$SECONDS" -ge "$deadline" ]; then
        echo "prepare-run.sh: run $runs did not start the game (the game log has $(started_games) lines)" >&2
        exit 1
    fi
    sleep 0.005
done
while game_running; do
    if [ "$SECONDS" -ge "$deadline" ]; then
        echo "prepare-run.sh: the game of run $runs did not end" >&2
        exit 1
    fi
    sleep 0.005
done
echo $((runs + 1)) >"$counter"

rm -f "$installation/RVX_OLD.DLL"
case $state in
equal) ln -f "$pristine/equal.dll" "$installation/RVX_87.DLL" ;;
missing) rm -f "$installation/RVX_87.DLL" ;;
different) ln -f "$pristine/different.dll" "$installation/RVX_87.DLL" ;;
*)
    echo "prepare-run.sh: unknown state $state" >&2
    exit 1
    ;;
esac
