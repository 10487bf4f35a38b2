#!/bin/sh
# Checks what ships: each program is a Windows GUI program of the expected
# machine that imports exactly the listed DLLs, so nothing from the compiler
# and never Direct3D.
# Usage: check_programs.sh OBJDUMP FORMAT PROGRAM "DLL ..." [PROGRAM "DLL ..."]...
set -eu
objdump=$1 format=$2
shift 2
status=0
sorted() { printf '%s\n' "$@" | sort -f | tr '\n' ' '; }
while [ $# -ge 2 ]; do
    program=$1 expected=$2
    shift 2
    headers=$("$objdump" -p "$program")
    imports=$(sorted $(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p'))
    wanted=$(sorted $expected)
    name=$(basename "$program")
    echo "$name imports: $imports"
    if [ "$imports" != "$wanted" ]; then
        echo "  expected: $wanted"
        status=1
    fi
    if ! printf '%s\n' "$headers" | grep -q "file format $format"; then
        echo "  not in file format $format"
        status=1
    fi
    if ! printf '%s\n' "$headers" | grep -q '^Subsystem.*(Windows GUI)'; then
        echo "  not a Windows GUI program"
        status=1
    fi
done
exit $status
