# Building both widths and running the whole suite of one, said once for the
# test command and scripts/test-runtimes.sh. Sourced by bash.

build_both_widths() {
    local preset
    for preset in i686 x86_64; do
        cmake --preset "$preset"
        cmake --build --preset "$preset"
    done
}

# Runs the suite of WIDTH's build on a virtual display, under the runtime
# VELMORA_RUNTIME names, through COMMAND when given (it runs the rest of its
# arguments), printing CTest's output and keeping it in LOG. Sets $passed to
# the number of tests passed; fails on any failed or skipped test.
#   run_suite WIDTH LOG [COMMAND...]
run_suite() {
    local width=$1 log=$2 status=0 display
    shift 2
    rm -f "build/$width/bin/sweep.log"
    # A display of each width's own range, so both can start at once.
    display=$([ "$width" = i686 ] && echo 100 || echo 200)
    # Three at once: the tests of the shared prefix in turn, and two sweep
    # states beside them, each in a prefix of its own.
    "$@" xvfb-run -a -n "$display" -s '-screen 0 1280x1024x24' ctest --preset "$width" --parallel 3 \
        | tee "$log" || status=$?
    passed=$(suite_passed "$log")
    if grep -q 'tests did not run' "$log"; then
        echo "Tests were skipped in the $width run."
        status=1
    fi
    report_sweeps "$width" "$log" || status=1
    [ "$status" -eq 0 ] && [ -n "$passed" ]
}

# The number of tests a suite's LOG says passed, when none failed.
suite_passed() {
    sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$1"
}

# Prints the line of each program and state that the sweep tests of WIDTH's
# run wrote (build/WIDTH/bin/sweep.log); fails unless every sweep test that
# ran wrote one, and each failed every call point its census found, lasting
# too.
#   report_sweeps WIDTH LOG
report_sweeps() {
    local width=$1 log=$2 sweeps lines=0 sweep_log=build/$1/bin/sweep.log
    sweeps=$(grep -cE 'Test +#[0-9]+: [^ ]*Sweep\.EveryCall' "$log")
    if [ -f "$sweep_log" ]; then
        # Written by the Windows test programs, with their line ends.
        tr -d '\r' <"$sweep_log"
        lines=$(wc -l <"$sweep_log")
    fi
    if [ "$lines" -ne "$sweeps" ]; then
        echo "$sweeps sweep tests ran in the $width run, but $lines wrote their line."
        return 1
    fi
    [ "$lines" -gt 0 ] || return 0
    if tr -d '\r' <"$sweep_log" | grep -qv ': \([0-9]*\) call points, \1 failed in turn, [0-9]* runs ([1-9][0-9]* lasting), every check held$'; then
        echo "A sweep of the $width run left call points unfailed, made no lasting run, or a check failed."
        return 1
    fi
}
