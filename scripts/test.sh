#!/bin/bash
# Sets up what is missing, builds both widths and runs every test: the checks
# of the shipped 32-bit programs, and the 64-bit build under Wine on a
# virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

for preset in i686 x86_64; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
done

ctest --preset i686
xvfb-run -a -s '-screen 0 1280x1024x24' ctest --preset x86_64
