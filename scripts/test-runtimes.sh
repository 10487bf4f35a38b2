#!/bin/bash
# Runs the whole suite on both widths under the Wines players run, besides
# the test command's Debian 12 Wine 8 with Wine's own Direct3D: Wine 8 with
# DXVK, Debian 13's Wine 10 with Wine's Direct3D, and Wine 10 with DXVK.
# Wine 10 and DXVK come from Debian 13's packages, installed in a Debian 13
# root that debootstrap makes once and build/runtimes/trixie keeps for the
# next run. Prints a table of runtime, width and tests passed, and fails on
# any failed or skipped test, or a count other than the default suite's.
# Where the kernel executes no 32-bit code, the i686 runs, and the making of
# the root with its 32-bit packages, run under CPU emulation
# (scripts/emulate-i386). Not part of CI.
#   scripts/test-runtimes.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
. scripts/suite.sh

widths=(i686 x86_64)
scripts/setup.sh --runtimes
build_both_widths
how_i686_runs
# The command that runs a command for WIDTH: emulated or natively.
runner_of() {
    runner=()
    [ "$1" = x86_64 ] || runner=("${i686_runner[@]}")
}

# The Debian 13 root with Wine 10, DXVK, lavapipe, Wine's fonts and the
# double-byte locale the tests need, for both widths. The packages it holds
# are recorded in it; a root made with others gets these added. Some 32-bit
# packages run 32-bit programs as they install, hence the emulator there.
root=$PWD/build/runtimes/trixie
root_packages=(wine wine64 dxvk-wine64 mesa-vulkan-drivers libvulkan1 fonts-wine locales
    wine32:i386 dxvk-wine32:i386 mesa-vulkan-drivers:i386)
if [ "$(cat "$root/.velmora-ready" 2>/dev/null)" != "${root_packages[*]}" ]; then
    if [ ! -f "$root/.velmora-debootstrapped" ]; then
        rm -rf "$root"
        mkdir -p "$(dirname "$root")"
        debootstrap --variant=minbase trixie "$root"
        touch "$root/.velmora-debootstrapped"
    fi
    chroot "$root" dpkg --add-architecture i386
    runner_of i686
    "${runner[@]}" scripts/runtime-root/enter "$root" "$PWD" sh -c "
        chroot '$root' apt-get update &&
        DEBIAN_FRONTEND=noninteractive chroot '$root' apt-get install -y --install-recommends ${root_packages[*]} &&
        chroot '$root' localedef -i zh_TW -f UTF-8 zh_TW.UTF-8 &&
        chroot '$root' apt-get clean"
    echo "${root_packages[*]}" >"$root/.velmora-ready"
fi
export VELMORA_RUNTIME_ROOT=$root

# What the default suite counts: the tests CTest lists, with the default Wine.
declare -A expected
for width in "${widths[@]}"; do
    runner_of "$width"
    expected[$width]=$("${runner[@]}" xvfb-run -a ctest --preset "$width" -N | sed -n 's/^Total Tests: //p')
done

table=() failed=0
for runtime in "${runtimes[@]:1}"; do
    for width in "${widths[@]}"; do
        log=build/runtimes/$runtime-$width.log
        runner_of "$width"
        echo "== $runtime, $width"
        passed=
        if VELMORA_RUNTIME=$runtime run_suite "$width" "$log" "${runner[@]}" scripts/runtime-root/enter "$root" "$PWD" \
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
    FAILED:*) result="FAILED (${result#FAILED:} passed; see build/runtimes/$runtime-$width.log)" ;;
    *) result="${result%/*} of ${result#*/}" ;;
    esac
    printf '%-12s %-7s %s\n' "$runtime" "$width" "$result"
done
echo
echo "The i686 suites ran $i686_how"
exit "$failed"
