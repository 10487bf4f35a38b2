#!/bin/sh
# Builds a sample vertex library of exactly SIZE bytes for the launcher's
# benchmarks, its sections FILE_ALIGNMENT apart in the file. Its tables take
# whatever the code and headers leave: a first link with one page of tables
# tells how much that is.
#   make-vertex-library.sh OUTPUT SIZE BUILD_NUMBER FILE_ALIGNMENT SOURCE COMPILER [OPTION]...
set -eu
output=$1 size=$2 build=$3 alignment=$4 source=$5
shift 5

link_with_tables() {
    "$@" -shared -DTABLE_SIZE="$tables" -DBUILD_NUMBER="$build" \
        -Wl,--file-alignment="$alignment" "$source" -o "$output"
}

tables=4096
link_with_tables "$@"
tables=$((size - $(stat -c %s "$output") + tables))
if [ "$tables" -le 0 ]; then
    echo "make-vertex-library.sh: $size bytes leave no room for tables" >&2
    exit 1
fi
link_with_tables "$@"
built=$(stat -c %s "$output")
if [ "$built" -ne "$size" ]; then
    echo "make-vertex-library.sh: $output has $built bytes, not $size" >&2
    rm -f "$output"
    exit 1
fi
