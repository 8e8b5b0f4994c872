#!/bin/bash
# An example Slurm batch script: renders one picture in bands of lines, one
# band per task of a job array, each task on the cores Slurm gives it.
# A second job, which waits for every task of the array, joins the bands.
#
# From the checkout's top directory: make the folder for the logs, submit
# the bands (--parsable makes sbatch print the job id alone), then the
# join, which waits for every band and is cancelled if one fails:
#
#   mkdir -p slurm-logs
#   jobid=$(SCENE=examples/demo.dat WORDS="+a +lexamples" \
#       sbatch --parsable --cpus-per-task=4 docs/slurm-bands.sh)
#   sbatch --dependency=afterok:$jobid --kill-on-invalid-dep=yes \
#       --job-name=trace-join --output=slurm-logs/join-%j.log \
#       --wrap 'build/trace --join demo.tga bands/band-*.tga && rm -r bands'
#
# afterok on the array's job id waits for all its tasks, and starts the
# join only when every one of them ended with status 0; when a band fails,
# --kill-on-invalid-dep=yes has Slurm cancel the join instead of leaving it
# pending for ever. The order of the parts does not matter to the join,
# which places each band's lines by their numbers.
#
# The picture is set by these variables, from the environment of sbatch
# (which passes it on to the tasks):
#
#   SCENE      the scene file (needed; relative to the directory sbatch was
#              run in)
#   WIDTH, HEIGHT   the picture size (default 640 x 480)
#   FORMAT     t (Targa, default), d (dump) or r (raw)
#   WORDS      further option words, such as "+a +q9 +lscenes"
#   BANDS_DIR  where the band files go (default bands, created)
#   TRACE      the program (default: build/trace of the directory sbatch
#              was run in when there is one, else trace on the PATH: with
#              trace installed, submit from anywhere and join with
#              trace --join)
#
# The number of bands is the size of the array: change --array=0-7 below,
# or give it on the command line (sbatch --array=0-15 ...); the indices must
# follow one another without gaps or steps. Band k of N covers the lines
# k*L to (k+1)*L-1, L being HEIGHT/N rounded down; the last band takes the
# remaining lines. Each task renders with as many threads as it has CPUs
# (--cpus-per-task, given to trace as ORVO_THREADS), and with --exact-band,
# so that with +a among the WORDS the joined picture is the whole render's.
#
# With FORMAT=r the bands are base names of three files each, given in
# picture order (ls sorts the band numbers, which have the same number of
# digits), and the join needs the size:
#
#   sbatch --dependency=afterok:$jobid --kill-on-invalid-dep=yes --wrap \
#       'build/trace --join +w640 +h480 scene $(ls bands/band-*.r8 | sed "s/\.r8\$//")'
#
# Slurm writes each task's output (the settings and statistics of trace)
# to slurm-logs/band-JOBID_TASK.log; the folder must exist before the
# tasks start, or Slurm fails them without a word.
#
#SBATCH --job-name=trace-bands
#SBATCH --array=0-7
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=4
#SBATCH --time=01:00:00
#SBATCH --output=slurm-logs/band-%A_%a.log

set -eu

submit_dir=${SLURM_SUBMIT_DIR:-$PWD}
cd "$submit_dir"

SCENE=${SCENE-}
WIDTH=${WIDTH:-640}
HEIGHT=${HEIGHT:-480}
FORMAT=${FORMAT:-t}
WORDS=${WORDS:-}
BANDS_DIR=${BANDS_DIR:-bands}
if [ -z "${TRACE-}" ]; then
    if [ -x "$submit_dir/build/trace" ]; then
        TRACE=$submit_dir/build/trace
    else
        TRACE=trace
    fi
fi

if [ -z "${SLURM_ARRAY_TASK_ID-}" ] || [ -z "${SLURM_ARRAY_TASK_COUNT-}" ]; then
    echo "$0: not a task of a job array: submit with sbatch (see the first lines)" >&2
    exit 1
fi

if [ -z "$SCENE" ]; then
    echo "$0: no scene: give it as SCENE=FILE sbatch ... (see the first lines)" >&2
    exit 1
fi
if [ ! -r "$SCENE" ]; then
    echo "$0: cannot read the scene $SCENE in $submit_dir" >&2
    exit 1
fi

# This task's band: k of n, counted from the array's first index.
k=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}))
n=$SLURM_ARRAY_TASK_COUNT
if [ "$n" -gt "$HEIGHT" ]; then
    echo "$0: $n bands for a picture of $HEIGHT lines" >&2
    exit 1
fi
lines=$((HEIGHT / n))
start=$((k * lines))
end=$((start + lines))
if [ "$k" -eq $((n - 1)) ]; then
    end=$HEIGHT
fi

case $FORMAT in
t) extension=.tga ;;
d) extension=.dis ;;
r) extension= ;;
*) echo "$0: FORMAT must be t, d or r, not $FORMAT" >&2; exit 1 ;;
esac
mkdir -p "$BANDS_DIR"
part=$BANDS_DIR/$(printf 'band-%0*d' "${#n}" "$k")$extension

export ORVO_THREADS=${SLURM_CPUS_PER_TASK:-1}
read -ra words <<<"$WORDS"

echo "band $k of $n: lines $start to $((end - 1)) into $part on $(hostname)"
exec "$TRACE" "+i$SCENE" "+w$WIDTH" "+h$HEIGHT" "+f$FORMAT" "${words[@]}" \
    --exact-band "+s$start" "+e$end" "-o$part"
