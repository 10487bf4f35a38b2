#!/bin/bash
# Installs what building, testing and running the programs needs on Debian 12,
# where it is missing. Run as root. --runtimes adds what
# scripts/test-runtimes.sh needs besides: debootstrap for its Debian 13 root,
# and Vulkan (Mesa's lavapipe) for DXVK under this machine's Wine 8.
#   scripts/setup.sh [--runtimes]
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"

packages=(
    cmake ninja-build                               # the build
    g++-mingw-w64-i686 g++-mingw-w64-x86-64         # both widths of Windows programs
    wine wine64 xvfb xauth x11-utils                # running them, with a display
    fonts-wine                                      # Windows' dialog font metrics (Tahoma)
    googletest locales imagemagick                  # tests, code page 950, screenshots
    hyperfine time python3                          # benchmarks: timing, peak memory, report
    zip                                             # the release archive
)

[ "${1:-}" != --runtimes ] || packages+=(debootstrap mesa-vulkan-drivers libvulkan1)

# The shipped programs are 32-bit: they need the 32-bit Wine, and with it its
# recommended 32-bit GL and X libraries, or Direct3D windows never open. On a
# kernel that runs 64-bit code only nothing could start it, so it is left out.
if runs_32bit_programs; then
    packages+=(wine32:i386)
    [ "${1:-}" != --runtimes ] || packages+=(mesa-vulkan-drivers:i386 libvulkan1:i386)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
        apt_lists_stale=1
    fi
else
    echo "Leaving out wine32. $cannot_run_32bit_message"
fi
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
        || missing+=("$package")
done
if ((${#missing[@]})) || [ -n "${apt_lists_stale:-}" ]; then
    echo "Installing: ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --install-recommends "${missing[@]}"
fi

# Wine takes its file-name encoding from the Unix locale; the tests with a
# double-byte code page need a Traditional Chinese one.
if ! locale -a | grep -qix 'zh_TW.utf8'; then
    localedef -i zh_TW -f UTF-8 zh_TW.UTF-8
fi
