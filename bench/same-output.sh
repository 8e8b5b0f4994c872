#!/bin/bash
# Renders every scene of examples/ and bench/scenes/ with two binaries and
# checks that they agree byte for byte: the output file, the standard
# output (statistics included), the standard error and the exit status.
# Each scene is rendered from its own directory, so that its INCLUDE files
# and image maps are found, in six ways: a small Targa picture, an
# anti-aliased dump at quality 7, a small Targa picture with +u, and all
# three again on 4 threads. With +u the counters of the tests made (the
# primitive and bounding tests, the shadow ray tests, the calls to Noise
# and DNoise) may differ when the walk changes; the rest of the standard
# output may not.
#
#   bench/same-output.sh REFERENCE_BINARY [BINARY]
#
# THREADS="1 2 4 15" renders on those thread counts instead of 1 and 4.
# BINARY defaults to build/trace of this checkout. Prints one line per
# render that differs and a summary; the exit status is 1 when any differs.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
reference=${1:?usage: bench/same-output.sh REFERENCE_BINARY [BINARY]}
binary=${2:-$here/../build/trace}
reference=$(cd "$(dirname "$reference")" && pwd)/$(basename "$reference")
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")

[ -f "$here/scenes/mesh.dat" ] || python3 "$here/scenes/make_mesh.py" "$here/scenes/mesh.dat"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Both binaries write to the same path in turn, so that the name echoed on
# the standard output is the same.
render() {  # BINARY THREADS EXTENSION WORDS... ; leaves $work/run.*
    local program=$1 threads=$2 extension=$3
    shift 3
    rm -f "$work/picture.$extension"
    ORVO_THREADS=$threads "$program" "$@" "-o$work/picture.$extension" \
        > "$work/run.out" 2> "$work/run.err" < /dev/null
    echo $? > "$work/run.status"
    [ -f "$work/picture.$extension" ] || : > "$work/picture.$extension"
    mv "$work/picture.$extension" "$work/run.picture"
}

keep() {  # NAME
    for part in out err status picture; do mv "$work/run.$part" "$work/$1.$part"; done
}

renders=0 differing=0
for scene in "$here"/../examples/*.dat "$here"/scenes/*.dat; do
    directory=$(dirname "$scene")
    name=$(basename "$scene")
    for threads in ${THREADS:-1 4}; do
        for way in "tga +w64 +h48 +ft" "dis +w64 +h48 +fd +a0.2 +q7" "tga +w64 +h48 +ft +u"; do
            set -- $way
            extension=$1
            shift
            (cd "$directory" && render "$reference" "$threads" "$extension" "-i$name" "$@")
            keep reference
            (cd "$directory" && render "$binary" "$threads" "$extension" "-i$name" "$@")
            keep new
            renders=$((renders + 1))
            if [[ " $* " == *" +u "* ]]; then
                for side in reference new; do
                    grep -Ev '^ *(Sphere|Plane|Triangle|Quadric|Quartic|Bounds) |Shadow Ray Tests|Calls to (Noise|DNoise)' \
                        "$work/$side.out" > "$work/$side.kept"
                    mv "$work/$side.kept" "$work/$side.out"
                done
            fi
            for part in out err status picture; do
                if ! cmp -s "$work/reference.$part" "$work/new.$part"; then
                    echo "DIFFERS: $name $* (ORVO_THREADS=$threads): $part"
                    differing=$((differing + 1))
                    break
                fi
            done
        done
    done
done
echo "$renders renders compared, $differing differ"
[ "$differing" -eq 0 ]
