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

counts=()
for width in i686 x86_64; do
    runner=()
    how=natively
    if [ "$width" = i686 ]; then
        runner=("${i686_runner[@]}")
        how=$i686_how
    fi
    echo "== $width suite, run $how"
    run_suite "$width" "build/$width/test-run.log" "${runner[@]}" || exit 1
    counts+=("$passed")
    echo "$width: $passed tests passed, run $how"
done

if [ "${counts[0]}" != "${counts[1]}" ]; then
    echo "The widths ran different numbers of tests: i686 ${counts[0]}, x86_64 ${counts[1]}."
    exit 1
fi
