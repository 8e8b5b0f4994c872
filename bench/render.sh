#!/bin/bash
# Renders the benchmark scenes of bench/scenes/ at 640 x 480 on 1, 2, 4, 8
# and all threads, and prints for each scene and thread count the wall time
# (the best of a few runs), the speedup over the first count, the rays traced
# per second, the primitive tests per ray and the microseconds per ray on
# one thread (the time of the first count times its threads, over the rays).
# It also checks that the picture and the standard output are the same for
# every thread count.
#
#   bench/render.sh [-b binary] [-r runs] [-s WIDTHxHEIGHT] [-t "1 2 4 8"] [-p] [-u | -U]
#                   [-o "option words"] [scene ...]
#
# The binary is build/trace unless -b or $TRACE names another; the scenes
# are spheres, mesh, csg, textures, glass (anti-aliased, +a0.2) and whitted
# (always at 1024 x 768) unless named. flake (a sphere flake of 7,381
# spheres), heightfield (100,000 triangles, a mirror ball, two distant
# lights) and fractal (939 spheres) are written by their scripts when first
# named; they are meant for +u (-U). Other work on the machine slows the many-thread runs first: the
# load average is printed before and after. With -p, each count n is also
# run as n separate one-thread renders at once (each writing its own
# picture), whose combined speedup (column "procs") is what the machine
# itself allows n threads, and column "share" is the speedup on n threads
# divided by it: 1.00 when the threads scale as well as separate processes
# do. One thread and one process are the same render, so the share comes
# to (n processes' time) / (n x n threads' time); it is taken in each run
# from those two timings, made one after the other, and the median of the
# runs is printed: the machine's speed drifts less within a run than
# between the best timings of different runs, and a core's speed varies
# too much from one render to the next for the two one-thread timings to
# be divided by each other. With -o, the option words are given to every
# scene after its own (-o +a anti-aliases them all).
# With -u, every render is made again with +u (the bounding hierarchy):
# columns "+u s" and "+u x" give its time and how many times faster it is,
# "+u t/ray" its tests per ray, and its picture must be the same. With -U
# every render is made with +u only.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
binary=${TRACE:-$here/../build/trace}
runs=3
size=640x480
cores=$(nproc)
threads="1 2 4 8 $cores"
processes=0
hierarchy=0
extra=""

while getopts "b:r:s:t:puUo:" option; do
    case $option in
    b) binary=$OPTARG ;;
    r) runs=$OPTARG ;;
    s) size=$OPTARG ;;
    t) threads=$OPTARG ;;
    p) processes=1 ;;
    u) hierarchy=1 ;;
    U) hierarchy=0; extra+=" +u" ;;
    o) extra=$OPTARG ;;
    *) sed -n '2,37s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
scenes=${*:-spheres mesh csg textures glass whitted}
width=${size%x*}
height=${size#*x}
threads=$(printf '%s\n' $threads | awk '!seen[$0]++' | tr '\n' ' ')

[ -x "$binary" ] || { echo "no trace binary at $binary (build it, or give -b)" >&2; exit 1; }
[ -f "$here/scenes/mesh.dat" ] || python3 "$here/scenes/make_mesh.py" "$here/scenes/mesh.dat"
for scene in $scenes; do
    case $scene in
    flake) [ -f "$here/scenes/flake.dat" ] ||
        python3 "$here/scenes/make_flake.py" 4 "$here/scenes/flake.dat" ;;
    heightfield) [ -f "$here/scenes/heightfield.dat" ] ||
        python3 "$here/scenes/make_heightfield.py" 100000 "$here/scenes/heightfield.dat" ;;
    fractal) [ -f "$here/scenes/fractal.dat" ] ||
        python3 "$here/scenes/make_fractal.py" "$here/scenes/fractal.dat" ;;
    esac
done

# Options of each scene beyond the size.
scene_options() {
    case $1 in
    glass) echo "+a0.2" ;;
    whitted) echo "+w1024 +h768" ;;
    *) echo "" ;;
    esac
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# now VARIABLE: the time into the variable, from bash's own clock where it
# has one, without a subshell: a date process, or a subshell, would add its
# start to every timing (a millisecond or two, some 5 % of a short render
# on all cores).
if [ -n "${EPOCHREALTIME:-}" ]; then
    now() { printf -v "$1" '%s' "${EPOCHREALTIME/,/.}"; }
else
    now() { printf -v "$1" '%s' "$(date +%s.%N)"; }
fi

echo "trace: $binary"
echo "cores available: $cores; picture $width x $height; best of $runs runs (share: median)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
# The primitive tests (spheres, planes, triangles, quadrics, quartics) in a
# render's statistics.
Tests_Of() {
    awk '$1 ~ /^(Sphere|Plane|Triangle|Quadric|Quartic)$/ && $2 ~ /^[0-9]+$/ { s += $2 }
         END { print s + 0 }' "$1"
}

# n one-thread renders of the scene at once, each writing its picture as
# the render on threads does; prints the wall time.
separate_renders() {
    local n=$1 file=$2 options=$3 start end
    rm -f "$work"/process.*.tga  # new files, as the render on threads writes
    now start
    for ((i = 0; i < n; i++)); do
        # shellcheck disable=SC2086
        ORVO_THREADS=1 "$binary" "-i$file" "+w$width" "+h$height" $options +ft \
            "-o$work/process.$i.tga" > /dev/null 2>&1 &
    done
    wait
    now end
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }'
}

header=$(printf '%-11s %7s %9s %8s %12s %8s %8s' scene threads seconds speedup rays/s tests/ray us/ray)
[ "$processes" = 1 ] && header+=$(printf ' %8s %6s' procs share)
[ "$hierarchy" = 1 ] && header+=$(printf ' %9s %7s %9s' "+u s" "+u x" "+u t/ray")
echo "$header"
for scene in $scenes; do
    file=$here/scenes/$scene.dat
    [ -f "$file" ] || { echo "no scene $file" >&2; exit 1; }
    options="$(scene_options "$scene") $extra"
    declare -A best=() separate=() took=() apart=() walked=()
    # The thread counts take turns, so that a change in the machine's load
    # falls on all of them alike.
    for ((run = 0; run < runs; run++)); do
        for n in $threads; do
            now start
            # shellcheck disable=SC2086
            ORVO_THREADS=$n "$binary" "-i$file" "+w$width" "+h$height" $options +ft \
                "-o$work/picture.tga" > "$work/out.$n" 2> "$work/err.$n" ||
                { echo "$scene failed on $n threads:" >&2; cat "$work/err.$n" >&2; exit 1; }
            now end
            mv "$work/picture.tga" "$work/picture.$n.tga"
            took[$n,$run]=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')
            best[$n]=$(awk -v t="${took[$n,$run]}" -v b="${best[$n]:-}" \
                'BEGIN { if (b == "" || t < b) b = t; printf "%.3f", b }')
            if [ "$hierarchy" = 1 ]; then
                now start
                # shellcheck disable=SC2086
                ORVO_THREADS=$n "$binary" "-i$file" "+w$width" "+h$height" $options +ft +u \
                    "-o$work/picture.tga" > "$work/walked_out.$n" 2> "$work/err.$n" ||
                    { echo "$scene failed with +u:" >&2; cat "$work/err.$n" >&2; exit 1; }
                now end
                mv "$work/picture.tga" "$work/walked.$n.tga"
                walked[$n]=$(awk -v s="$start" -v e="$end" -v b="${walked[$n]:-}" \
                    'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.3f", b }')
            fi
            if [ "$processes" = 1 ]; then
                apart[$n,$run]=$(separate_renders "$n" "$file" "$options")
                separate[$n]=$(awk -v t="${apart[$n,$run]}" -v b="${separate[$n]:-}" \
                    'BEGIN { if (b == "" || t < b) b = t; printf "%.3f", b }')
            fi
        done
    done
    first=${threads%% *}
    for n in $threads; do
        # The share of each run, for the median.
        shares=""
        if [ "$processes" = 1 ]; then
            for ((run = 0; run < runs; run++)); do
                shares+=" $(awk -v n="$n" -v tn="${took[$n,$run]}" -v pn="${apart[$n,$run]}" \
                    'BEGIN { printf "%.4f", pn / (n * tn) }')"
            done
        fi
        rays=$(awk '/^# Rays:/ { print $3 }' "$work/out.$n")
        tests=$(Tests_Of "$work/out.$n")
        walked_tests=""
        [ "$hierarchy" = 1 ] && walked_tests=$(Tests_Of "$work/walked_out.$n")
        check=""
        if ! cmp -s "$work/out.$first" "$work/out.$n" ||
            ! cmp -s "$work/picture.$first.tga" "$work/picture.$n.tga"; then
            check="  DIFFERS from $first thread(s)"
        fi
        if [ "$hierarchy" = 1 ] && ! cmp -s "$work/picture.$n.tga" "$work/walked.$n.tga"; then
            check+="  +u picture DIFFERS"
        fi
        awk -v scene="$scene" -v n="$n" -v t="${best[$n]}" -v one="${best[$first]}" \
            -v rays="$rays" -v check="$check" -v procs="${separate[$n]:-}" \
            -v procs_one="${separate[$first]:-}" -v shares="$shares" -v walked="${walked[$n]:-}" \
            -v tests="$tests" -v walked_tests="$walked_tests" -v first="$first" 'BEGIN {
                printf "%-11s %7d %9.3f %8.2f %11.3fM %8.1f %8.3f", scene, n, t, one / t,
                    rays / t / 1e6, tests / rays, one * first / rays * 1e6
                if (procs != "") {
                    k = split(shares, s, " ")
                    for (i = 1; i <= k; i++)  # sorted, for the median
                        for (j = i + 1; j <= k; j++)
                            if (s[j] + 0 < s[i] + 0) { x = s[i]; s[i] = s[j]; s[j] = x }
                    median = k % 2 ? s[(k + 1) / 2] : (s[k / 2] + s[k / 2 + 1]) / 2
                    printf " %8.2f %6.2f", n * procs_one / procs, median
                }
                if (walked != "") printf " %9.3f %7.1f %9.1f", walked, t / walked, walked_tests / rays
                printf "%s\n", check
            }'
    done
    unset best separate took apart walked
done
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
