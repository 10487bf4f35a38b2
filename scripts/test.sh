#!/bin/bash
# Sets up what is missing, builds both widths with their tests and runs the
# whole suite on both, under Wine on a virtual display: the shipped i686
# programs under 32-bit Wine, the x86_64 build under wine64. Both runs must
# pass the same number of tests, none skipped. Where the kernel executes no
# 32-bit code, the i686 suite runs under CPU emulation (scripts/emulate-i386).
#   scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
. scripts/suite.sh

scripts/setup.sh
build_both_widths
how_i686_runs

# The two widths run at once, each in its own prefix on its own display:
# where the i686 suite is emulated, the x86_64 one takes no time of its own.
pids=()
for width in i686 x86_64; do
    runner=()
    [ "$width" = x86_64 ] || runner=("${i686_runner[@]}")
    run_suite "$width" "build/$width/test-run.log" "${runner[@]}" >"build/$width/test-output.txt" 2>&1 &
    pids+=($!)
done

counts=()
status=0
for index in 0 1; do
    width=$([ "$index" = 0 ] && echo i686 || echo x86_64)
    how=$([ "$width" = i686 ] && echo "$i686_how" || echo natively)
    wait "${pids[$index]}" || status=1
    echo "== $width suite, run $how"
    cat "build/$width/test-output.txt"
    passed=$(suite_passed "build/$width/test-run.log")
    counts+=("$passed")
    echo "$width: ${passed:-no} tests passed, run $how"
done
[ "$status" -eq 0 ] || exit 1

if [ "${counts[0]}" != "${counts[1]}" ]; then
    echo "The widths ran different numbers of tests: i686 ${counts[0]}, x86_64 ${counts[1]}."
    exit 1
fi
