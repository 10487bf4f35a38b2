#!/bin/bash
# Installs what building, testing and running the programs needs on Debian 12,
# where it is missing. Run as root.
set -euo pipefail

packages=(
    cmake ninja-build                               # the build
    g++-mingw-w64-i686 g++-mingw-w64-x86-64         # both widths of Windows programs
    wine wine64 xvfb xauth                          # running them, with a display
    googletest locales imagemagick                  # tests, code page 950, screenshots
    hyperfine time python3                          # benchmarks: timing, peak memory, report
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
        || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

# Wine takes its file-name encoding from the Unix locale; the tests with a
# double-byte code page need a Traditional Chinese one.
if ! locale -a | grep -qix 'zh_TW.utf8'; then
    localedef -i zh_TW -f UTF-8 zh_TW.UTF-8
fi
