#!/bin/bash
# Installs what building, testing and running the programs needs on Debian 12
# or 13, where it is missing. Run as root. --runtimes adds what
# scripts/test-runtimes.sh needs besides: debootstrap for its Debian 13 root,
# and Vulkan (Mesa's lavapipe) for DXVK under this machine's own Wine.
#   scripts/setup.sh [--runtimes]
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"

packages=(
    cmake ninja-build                               # the build
    g++-mingw-w64-i686 g++-mingw-w64-x86-64         # both widths of Windows programs
    wine wine64 xvfb xauth x11-utils                # running them, with a display
    fonts-wine                                      # Windows' dialog font metrics (Tahoma)
    googletest locales imagemagick                  # tests, code page 950, screenshots
    hyperfine time                                  # benchmarks: timing, peak memory
    python3                                         # the benchmarks' report, the documents' link check
    zip                                             # the release archive
)

[ "${1:-}" != --runtimes ] || packages+=(debootstrap mesa-vulkan-drivers libvulkan1)

# The shipped programs are 32-bit: they need the 32-bit Wine, and with it its
# recommended 32-bit GL and X libraries, or Direct3D windows never open.
packages+=(wine32:i386)
[ "${1:-}" != --runtimes ] || packages+=(mesa-vulkan-drivers:i386 libvulkan1:i386)
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    apt_lists_stale=1
fi

# Where the kernel executes no 32-bit code, the 32-bit Wine runs under
# qemu-i386 (scripts/emulate-i386), version 10 or later: Debian 12's 7.2
# cannot start it. Taken from the release where its own is new enough (Debian
# 13), otherwise from the release's backports (Debian 12's have 10); installed
# without its recommended qemu-user-binfmt, which would register it for the
# whole machine.
emulator_new_enough() { dpkg --compare-versions "$1" ge 1:10 2>/dev/null; }
emulator=
if ! runs_32bit_programs; then
    version=$(dpkg-query -W -f='${db:Status-Status} ${Version}' qemu-user 2>/dev/null) || version=
    if [[ $version != installed* ]] || ! emulator_new_enough "${version#installed }"; then
        emulator=qemu-user
    fi
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
        || missing+=("$package")
done
if ((${#missing[@]})) || [ -n "$emulator" ] || [ -n "${apt_lists_stale:-}" ]; then
    apt-get update
fi
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y --install-recommends "${missing[@]}"
fi
if [ -n "$emulator" ]; then
    # The version a plain install would take, from the lists just updated.
    from=() backports=
    if ! emulator_new_enough "$(apt-cache policy qemu-user | sed -n 's/^ *Candidate: //p')"; then
        backports=$(. /etc/os-release && echo "$VERSION_CODENAME-backports")
        if ! grep -rqs "^[^#]*$backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
            echo "deb http://deb.debian.org/debian $backports main" >"/etc/apt/sources.list.d/$backports.list"
            apt-get update
        fi
        from=(-t "$backports")
    fi
    echo "Installing qemu-user 10 from ${backports:-the release}. $no_32bit_kernel_message"
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${from[@]}" qemu-user
fi

# Wine takes its file-name encoding from the Unix locale; the tests with a
# double-byte code page need a Traditional Chinese one.
if ! locale -a | grep -qix 'zh_TW.utf8'; then
    localedef -i zh_TW -f UTF-8 zh_TW.UTF-8
fi
