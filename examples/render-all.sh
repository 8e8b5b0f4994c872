#!/bin/sh
# Renders every scene of examples/ into one directory: NAME.tga for each
# examples/NAME.dat, turned into NAME.png when ImageMagick's convert is
# installed, and examples/quality.dat once per quality level as
# quality-N.png (quality-N.tga without convert).
#
#   examples/render-all.sh [-w WIDTH] [-h HEIGHT] [-k] [OUTPUT-DIRECTORY]
#
#   -w, -h   picture size (default 240 x 180)
#   -k       keep the Targa files next to the PNG pictures
#   OUTPUT-DIRECTORY   default: gallery (created if missing)
#
# The scenes are rendered from within examples/, so that their INCLUDE
# files and image-map pictures are found. TRACE names the program to run
# (default: build/trace of this checkout); OPTIONS further option words
# (default "+a", anti-aliasing); QUALITIES the levels of the quality
# pictures (default "0 3 5 7 9"; empty for none).
#
# The gallery pictures of docs/ are made with
#   examples/render-all.sh docs
set -eu

width=240
height=180
keep=0
while getopts w:h:k option; do
    case $option in
    w) width=$OPTARG ;;
    h) height=$OPTARG ;;
    k) keep=1 ;;
    *) echo "usage: $0 [-w WIDTH] [-h HEIGHT] [-k] [OUTPUT-DIRECTORY]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
output=${1:-gallery}

examples=$(cd "$(dirname "$0")" && pwd)
trace=${TRACE:-$examples/../build/trace}
qualities=${QUALITIES-0 3 5 7 9}
options=${OPTIONS-+a}

if [ ! -x "$trace" ]; then
    echo "$0: $trace not found; build it first (make) or set TRACE" >&2
    exit 1
fi
trace=$(cd "$(dirname "$trace")" && pwd)/$(basename "$trace")
mkdir -p "$output"
output=$(cd "$output" && pwd)

png=0
if command -v convert >/dev/null 2>&1; then png=1; fi

failed=0

# render NAME SCENE [OPTION...]: SCENE into $output/NAME.tga (and .png).
render() {
    name=$1
    scene=$2
    shift 2
    log=$output/$name.log
    if (cd "$examples" && "$trace" "-i$scene" +ft "-o$output/$name.tga" \
            "-w$width" "-h$height" $options "$@") >"$log" 2>&1 && ! grep -q Error "$log"; then
        rm -f "$log"
        if [ $png -eq 1 ]; then
            # No metadata, so that the same picture gives the same file.
            convert "$output/$name.tga" -strip "$output/$name.png"
            [ $keep -eq 1 ] || rm -f "$output/$name.tga"
            echo "$output/$name.png"
        else
            echo "$output/$name.tga"
        fi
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
