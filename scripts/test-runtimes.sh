#!/bin/bash
# Runs the whole suite on both widths under the Wines players run, besides
# the test command's Debian 12 Wine 8 with Wine's own Direct3D: Wine 8 with
# DXVK, Debian 13's Wine 10 with Wine's Direct3D, and Wine 10 with DXVK.
# Wine 10 and DXVK come from Debian 13's packages, installed in a Debian 13
# root that debootstrap makes once and build/runtimes/trixie keeps for the
# next run. Prints a table of runtime, width and tests passed, and fails on
# any failed or skipped test, or a count other than the default suite's.
# Where the kernel cannot execute 32-bit programs, the i686 runs are reported
# as not run. Not part of CI.
#   scripts/test-runtimes.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
. scripts/suite.sh

widths=(i686 x86_64)
runs_32bit=
runs_32bit_programs && runs_32bit=1
runs_here() { [ "$1" = x86_64 ] || [ -n "$runs_32bit" ]; }
scripts/setup.sh --runtimes
build_both_widths

# The Debian 13 root with Wine 10, DXVK, lavapipe, Wine's fonts and the
# double-byte locale the tests need; the 32-bit ones only where they can run.
root=$PWD/build/runtimes/trixie
if [ ! -f "$root/.velmora-ready" ]; then
    root_packages=(wine wine64 dxvk-wine64 mesa-vulkan-drivers libvulkan1 fonts-wine locales)
    [ -z "$runs_32bit" ] || root_packages+=(wine32:i386 dxvk-wine32:i386 mesa-vulkan-drivers:i386)
    rm -rf "$root"
    mkdir -p "$(dirname "$root")"
    debootstrap --variant=minbase trixie "$root"
    [ -z "$runs_32bit" ] || chroot "$root" dpkg --add-architecture i386
    scripts/runtime-root/enter "$root" "$PWD" sh -c "
        chroot '$root' apt-get update &&
        DEBIAN_FRONTEND=noninteractive chroot '$root' apt-get install -y --install-recommends ${root_packages[*]} &&
        chroot '$root' localedef -i zh_TW -f UTF-8 zh_TW.UTF-8 &&
        chroot '$root' apt-get clean"
    touch "$root/.velmora-ready"
fi
export VELMORA_RUNTIME_ROOT=$root

# What the default suite counts: the tests CTest lists, with the default Wine.
declare -A expected
for width in "${widths[@]}"; do
    runs_here "$width" || continue
    expected[$width]=$(xvfb-run -a ctest --preset "$width" -N | sed -n 's/^Total Tests: //p')
done

table=() failed=0
for runtime in "${runtimes[@]:1}"; do
    for width in "${widths[@]}"; do
        if ! runs_here "$width"; then
            table+=("$runtime $width not-run")
            continue
        fi
        log=build/runtimes/$runtime-$width.log
        echo "== $runtime, $width"
        passed=
        if VELMORA_RUNTIME=$runtime run_suite "$width" "$log" scripts/runtime-root/enter "$root" "$PWD" \
            && [ "$passed" = "${expected[$width]}" ]; then
            table+=("$runtime $width $passed/${expected[$width]}")
        else
            table+=("$runtime $width FAILED:${passed:-0}/${expected[$width]}")
            failed=1
        fi
    done
done

echo
printf '%-12s %-7s %s\n' runtime width 'tests passed'
for row in "${table[@]}"; do
    read -r runtime width result <<<"$row"
    case "$result" in
    not-run) result="NOT RUN: this kernel executes no 32-bit programs" ;;
    FAILED:*) result="FAILED (${result#FAILED:} passed; see build/runtimes/$runtime-$width.log)" ;;
    *) result="${result%/*} of ${result#*/}" ;;
    esac
    printf '%-12s %-7s %s\n' "$runtime" "$width" "$result"
done
[ -n "$runs_32bit" ] || { echo; echo "NOT RUN: the i686 suites. $cannot_run_32bit_message"; }
exit "$failed"
