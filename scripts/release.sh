#!/bin/bash
# Packages the shipped programs of the checked-out commit: builds what the
# i686 preset builds, from a fresh build folder, and writes dist/ with a zip
# named after the programs' version (VERSION) of Velmora.exe, Quensel.exe,
# the players' text (docs/players.txt, with the version and the commit) and
# the licence (LICENSE), and SHA256SUMS. Runs no tests. Refuses a tree with
# uncommitted changes, so the zip is always that commit's. The same commit
# gives the same bytes.
#   scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "$(git status --porcelain)" ]; then
    echo "The tree has uncommitted changes; commit or remove them first:" >&2
    git status --short >&2
    exit 1
fi
scripts/setup.sh

commit=$(git rev-parse HEAD)
version=$(cat VERSION)
name=velmora-startup-$version
build=build/release
rm -rf "$build" dist
cmake --preset i686 -B "$build" -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target Velmora Quensel

# Every file with the commit's time and plain permissions, in a fixed order,
# without extra fields: the zip depends on the commit alone.
stage=$build/stage
mkdir -p "$stage" dist
cp "$build/bin/Velmora.exe" "$build/bin/Quensel.exe" "$stage/"
# The text files with Windows' line ends, as Notepad shows them.
windows_text() { sed 's/$/\r/'; }
{
    cat docs/players.txt
    printf '\nVersion %s, built from commit %s.\n' "$version" "$commit"
} | windows_text >"$stage/README.TXT"
windows_text <LICENSE >"$stage/LICENSE.TXT"
chmod 644 "$stage"/*
touch -d "@$(git log -1 --format=%ct)" "$stage"/*
(cd "$stage" && TZ=UTC0 zip -q -X -D "../../../dist/$name.zip" Velmora.exe Quensel.exe README.TXT LICENSE.TXT)
(cd dist && sha256sum "$name.zip" >SHA256SUMS)

echo "Version $version, commit $commit"
echo "Wrote dist/$name.zip and dist/SHA256SUMS:"
cat dist/SHA256SUMS
