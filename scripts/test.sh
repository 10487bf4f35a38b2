#!/bin/bash
# Sets up what is missing, builds both widths with their tests and runs the
# whole suite on both, under Wine on a virtual display: the shipped i686
# programs under 32-bit Wine, the x86_64 build under wine64. Both runs must
# pass the same number of tests, none skipped.
#   scripts/test.sh [--x86_64-only-if-no-32-bit]
# A machine whose kernel cannot execute 32-bit programs stops the command at
# once, unless that option asks for the x86_64 suite alone there; the i686
# build and its tests are then still compiled, the checks of the shipped
# programs' files (no Wine) still run, and the rest of the suite is reported
# as not run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
. scripts/suite.sh

widths=(i686 x86_64)
if ! runs_32bit_programs; then
    echo "$cannot_run_32bit_message"
    if [ "${1:-}" != --x86_64-only-if-no-32-bit ]; then
        echo "The i686 suite cannot run: stopping."
        exit 1
    fi
    widths=(x86_64)
fi
scripts/setup.sh
build_both_widths

counts=()
for width in "${widths[@]}"; do
    run_suite "$width" "build/$width/test-run.log" || exit 1
    counts+=("$passed")
    echo "$width: $passed tests passed"
done

if [ "${#widths[@]}" -eq 2 ]; then
    if [ "${counts[0]}" != "${counts[1]}" ]; then
        echo "The widths ran different numbers of tests: i686 ${counts[0]}, x86_64 ${counts[1]}."
        exit 1
    fi
else
    ctest --test-dir build/i686/tests/shipped --output-on-failure
    echo
    echo "i686: the checks of the shipped programs' files passed."
    echo "NOT RUN: the rest of the i686 suite of the shipped programs. $cannot_run_32bit_message"
fi
