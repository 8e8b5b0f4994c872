#!/bin/bash
# Times trace with +u against Embree's bare single-ray queries (Debian
# package libembree-dev, installed by hand: nothing of trace needs it) on
# the sphere flake and a height field of 100,000 triangles written by
# bench/scenes/make_flake.py and make_heightfield.py, on one thread.
# Builds bench/embree/embree_rays.cpp into a temporary directory, which
# times one primary ray a pixel (rtcIntersect1) and then one shadow ray
# from each hit to each light (rtcOccluded1) as well. trace's side is its
# whole render less its start-up (the median at WIDTHxHEIGHT less that at
# 1 x 1): +q3 for primary rays only (no shadows, no reflection) and +q7
# for the shadow rays too (no reflection); each still shades its hits, so
# trace's ratios (its time over Embree's) are if anything too high. With
# -u the height field is timed a second time in the form trace --import
# writes a model (one OBJECT of a UNION of the triangles), against the same
# Embree scene: row "hf-union".
#
#   bench/compare-embree.sh [-b binary] [-r runs] [-s WIDTHxHEIGHT] [-n triangles] [-u]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
binary=${TRACE:-$here/../build/trace}
runs=7
size=640x480
triangles=100000
scenes="flake heightfield"
while getopts "b:r:s:n:u" option; do
    case $option in
    b) binary=$OPTARG ;;
    r) runs=$OPTARG ;;
    s) size=$OPTARG ;;
    n) triangles=$OPTARG ;;
    u) scenes+=" hf-union" ;;
    *) sed -n '2,18s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
    esac
done
width=${size%x*}
height=${size#*x}
[ -f /usr/include/embree3/rtcore.h ] || { echo "no Embree (apt-get install libembree-dev)" >&2; exit 1; }
[ -x "$binary" ] || { echo "no trace binary at $binary (build it, or give -b)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -o "$work/embree_rays" "$here/embree/embree_rays.cpp" -lembree3
python3 "$here/scenes/make_flake.py" 4 "$work/flake.dat" "$work/flake.nff"
python3 "$here/scenes/make_heightfield.py" "$triangles" "$work/heightfield.dat" "$work/heightfield.nff"
if [[ $scenes == *hf-union* ]]; then
    python3 "$here/scenes/make_heightfield.py" --union "$triangles" "$work/hf-union.dat"
    ln -s heightfield.nff "$work/hf-union.nff"
fi

now() { printf -v "$1" '%s' "${EPOCHREALTIME/,/.}"; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END {
    print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
trace_time() {  # scene, size words...: seconds of one run
    local start end
    now start
    ORVO_THREADS=1 "$binary" "-i$work/$1.dat" "${@:2}" +u +ft "-o$work/trace.tga" > /dev/null 2>&1
    now end
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }'
}

printf '%-12s %9s %9s %7s %9s %9s %7s\n' scene "trace s" "embree s" ratio \
    "+shadows" "embree s" ratio
for scene in $scenes; do
    start="" primary="" shadows="" bare="" occluded=""
    for ((run = 0; run < runs; run++)); do
        start+=" $(trace_time "$scene" +w1 +h1)"
        primary+=" $(trace_time "$scene" "+w$width" "+h$height" +q3)"
        shadows+=" $(trace_time "$scene" "+w$width" "+h$height" +q7)"
        read -r _ _ _ p _ s _ < <("$work/embree_rays" "$work/$scene.nff" "$width" "$height")
        bare+=" $p"
        occluded+=" $s"
    done
    awk -v n="$scene" -v s0="$(echo "$start" | median)" -v a="$(echo "$primary" | median)" \
        -v b="$(echo "$bare" | median)" -v c="$(echo "$shadows" | median)" \
        -v d="$(echo "$occluded" | median)" 'BEGIN {
        printf "%-12s %9.4f %9.4f %7.2f %9.4f %9.4f %7.2f\n", n, a - s0, b, (a - s0) / b,
               c - s0, d, (c - s0) / d }'
done
