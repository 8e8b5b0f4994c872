#!/bin/bash
# Times trace with +u against the tachyon ray tracer (Debian package
# tachyon-bin-nox, installed by hand: nothing of trace needs it) on the
# same scenes, both on one thread, in turns: a sphere flake of 7,381
# spheres and a height field of 100,000 triangles, written by
# bench/scenes/make_flake.py and make_heightfield.py in both scene
# languages. Prints the median wall time of each over the runs and their
# ratio (trace's time over tachyon's; below 1 trace is quicker). The two
# render the same objects, lights and camera with their own shading, so
# the pictures are alike, not the same.
#
#   bench/compare-tachyon.sh [-b binary] [-r runs] [-s WIDTHxHEIGHT]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
binary=${TRACE:-$here/../build/trace}
runs=11
size=640x480
while getopts "b:r:s:" option; do
    case $option in
    b) binary=$OPTARG ;;
    r) runs=$OPTARG ;;
    s) size=$OPTARG ;;
    *) sed -n '2,12s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
    esac
done
width=${size%x*}
height=${size#*x}
command -v tachyon > /dev/null || { echo "no tachyon (apt-get install tachyon-bin-nox)" >&2; exit 1; }
[ -x "$binary" ] || { echo "no trace binary at $binary (build it, or give -b)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/scenes/make_flake.py" 4 "$work/flake.dat" "$work/flake.nff"
python3 "$here/scenes/make_heightfield.py" 100000 "$work/heightfield.dat" "$work/heightfield.nff"

now() { printf -v "$1" '%s' "${EPOCHREALTIME/,/.}"; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END {
    print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-12s %10s %10s %7s\n' scene "trace s" "tachyon s" ratio
for scene in flake heightfield; do
    ours="" theirs=""
    for ((run = 0; run < runs; run++)); do
        now start
        ORVO_THREADS=1 "$binary" "-i$work/$scene.dat" "+w$width" "+h$height" +u +ft \
            "-o$work/trace.tga" > /dev/null 2>&1
        now end
        ours+=" $(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')"
        now start
        tachyon "$work/$scene.nff" -numthreads 1 -res "$width" "$height" -format TARGA \
            -o "$work/tachyon.tga" > /dev/null 2>&1
        now end
        theirs+=" $(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')"
    done
    a=$(echo "$ours" | median)
    b=$(echo "$theirs" | median)
    awk -v n="$scene" -v a="$a" -v b="$b" 'BEGIN { printf "%-12s %10.3f %10.3f %7.2f\n", n, a, b, a / b }'
done
