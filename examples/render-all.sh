#!/bin/sh
# Renders every scene of examples/ into one directory as PNG pictures:
# NAME.png for each examples/NAME.dat, and examples/quality.dat once per
# quality level as quality-N.png.
#
#   examples/render-all.sh [-w WIDTH] [-h HEIGHT] [OUTPUT-DIRECTORY]
#
#   -w, -h   picture size (default 240 x 180)
#   OUTPUT-DIRECTORY   default: gallery (created if missing)
#
# The scenes are rendered from within examples/, so that their INCLUDE
# files and image-map pictures are found. TRACE names the program to run
# (default: build/trace of this checkout; installed, the trace installed
# with this script; else trace on the PATH); OPTIONS further option words
# (default "+a", anti-aliasing); QUALITIES the levels of the quality
# pictures (default "0 3 5 7 9"; empty for none).
#
# The gallery pictures of docs/ are made with
#   examples/render-all.sh docs
set -eu

width=240
height=180
while getopts w:h: option; do
    case $option in
    w) width=$OPTARG ;;
    h) height=$OPTARG ;;
    *) echo "usage: $0 [-w WIDTH] [-h HEIGHT] [OUTPUT-DIRECTORY]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
output=${1:-gallery}

examples=$(cd "$(dirname "$0")" && pwd)
# An installed copy lives in PREFIX/share/doc/trace/examples.
if [ -n "${TRACE-}" ]; then
    trace=$TRACE
elif [ -x "$examples/../build/trace" ]; then
    trace=$examples/../build/trace
elif [ -x "$examples/../../../../bin/trace" ]; then
    trace=$examples/../../../../bin/trace
else
    trace=$(command -v trace 2>/dev/null || echo trace)
fi
qualities=${QUALITIES-0 3 5 7 9}
options=${OPTIONS-+a}

if [ ! -x "$trace" ]; then
    echo "$0: $trace not found; build it first (make) or set TRACE" >&2
    exit 1
fi
trace=$(cd "$(dirname "$trace")" && pwd)/$(basename "$trace")
mkdir -p "$output"
output=$(cd "$output" && pwd)

failed=0

# render NAME SCENE [OPTION...]: SCENE into $output/NAME.png.
render() {
    name=$1
    scene=$2
    shift 2
    log=$output/$name.log
    if (cd "$examples" && "$trace" "-i$scene" +fp "-o$output/$name.png" \
            "-w$width" "-h$height" $options "$@") >"$log" 2>&1 && ! grep -q Error "$log"; then
        rm -f "$log"
        echo "$output/$name.png"
    else
        echo "$0: $scene failed, see $log" >&2
        failed=1
    fi
}

for scene in "$examples"/*.dat; do
    name=$(basename "$scene" .dat)
    # quality.dat has pictures of its own, one per level.
    [ "$name" = quality ] && [ -n "$qualities" ] && continue
    # The imported model is rendered with its bounding hierarchy.
    case $name in knot) render "$name" "$name.dat" +u ;; *) render "$name" "$name.dat" ;; esac
done

for q in $qualities; do
    render "quality-$q" quality.dat "-q$q"
done

exit $failed
