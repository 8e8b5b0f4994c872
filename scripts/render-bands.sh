#!/bin/bash
# Renders one picture in bands of lines, the bands side by side with GNU
# parallel (on this machine or on others over ssh), and joins the bands into
# one picture file with `trace --join`.
#
#   scripts/render-bands.sh [-n BANDS] [-j JOBS] [-S SSHLOGINFILE]
#       [-t TRACE] [-R REMOTE-TRACE] [-f FILE]... [-k] [-D]
#       -o OUTPUT -- OPTION-WORD...
#
#   -n BANDS   number of bands (default 8; at most the picture height)
#   -j JOBS    bands rendered at once on each machine. On this machine the
#              default is the number of bands, at most the number of cores,
#              and each band then renders on cores/JOBS threads (unless
#              ORVO_THREADS is set). With -S the default is one band per
#              machine at a time, on all of its cores; with more, set
#              ORVO_THREADS to share the cores (it is passed on).
#   -S FILE    run the bands on the machines listed in FILE, a GNU parallel
#              --sshloginfile (one ssh login a line, such as "user@host").
#              The scene, the files of -f, an option file named among the
#              words and trace.def (when the current directory has one) are
#              sent to each machine, every band is brought back when done,
#              and everything sent is removed again. These files must be
#              named by paths below the current directory. ORVOOPT and
#              ORVO_THREADS, when set, are passed on. To render on this
#              machine as well, list it by its name (localhost), not ':'.
#   -t TRACE   the program, here (default: build/trace of the checkout this
#              script belongs to; installed, the trace installed with it;
#              else trace on the PATH). It renders the
#              local bands and joins them; with -S it is sent to the other
#              machines, which must be able to run it (same system).
#   -R PROG    with -S: run PROG (a program on the other machines' PATH, or
#              a path there) instead of sending TRACE
#   -f FILE    a further file the scene reads (an INCLUDE file, an image-map
#              picture), sent along with -S; repeat it for several files.
#              Give it as the scene finds it, for example -f examples/a.gif
#              with +lexamples.
#   -k         keep the band files (and their logs) after the join
#   -D         dry run: print the commands instead of running them
#   -o OUTPUT  the joined picture (for +fr the base name of its three files)
#   OPTION-WORD...  trace's option words, such as +iscene.dat +w320 +h240 +ft
#
# The picture height is read from the last +h word (default 100), the width
# from +w (default 100) and the format from +f: t (Targa, the default), d
# (dump) or r (raw); trace.def of the current directory and ORVOOPT are read
# first, as trace itself reads them. Band k of BANDS covers the lines
# k*L to (k+1)*L-1, L being height/BANDS rounded down; the last band takes
# the remaining lines. Each band is rendered by
#   TRACE OPTION-WORD... --exact-band +sSTART +eEND -oPART
# (--exact-band: with +a the band's lines are those of the whole render; it
# changes nothing without +a) and the parts are joined by
#   TRACE --join OUTPUT PART...                 (+ft, +fd)
#   TRACE --join +wWIDTH +hHEIGHT OUTPUT PART...  (+fr: base names, in order)
# Band files and logs are kept in a directory .render-bands.* next to
# OUTPUT; it is removed at the end unless -k is given, or the join failed.
#
# Examples:
#   scripts/render-bands.sh -n 4 -o demo.tga -- +iexamples/demo.dat +w640 +h480 +ft
#   scripts/render-bands.sh -n 16 -j 2 -S hosts.txt -f examples/demo_textures.inc \
#       -o demo.tga -- +iexamples/demo.dat +lexamples +w1280 +h960 +ft +a
#
# Exit status: 0 when the picture was joined; 1 when parallel is missing, a
# band failed or the join failed (with a message); 2 for a wrong command line.
set -u

program=${0##*/}

# usage [STATUS]: prints the usage lines of the header comment and exits,
# with status 2 (on the standard error) or STATUS (on the standard output).
usage() {
    if [ $# -gt 0 ]; then
        sed -n '/^#   scripts\/render-bands.sh \[/,/^#   OPTION-WORD/s/^# \{0,1\}//p' "$0"
        exit "$1"
    fi
    sed -n '/^#   scripts\/render-bands.sh \[/,/^#   OPTION-WORD/s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

fail() {
    echo "$program: $*" >&2
    exit 1
}

# wrong MESSAGE: a wrong command line; the message, the usage, status 2.
wrong() {
    echo "$program: $*" >&2
    usage
}

# Everything the script reads from the option words.
height=100
width=100
format=t
file_output=1
format_given=0
scene=object.dat
option_files=()
continue_on=0
range_words=()

# number TEXT: sets parsed to the whole number TEXT starts with, as trace
# reads it ("+h240" and "+h240x" are 240); fails when there is none.
number() {
    [[ $1 =~ ^([+-]?)([0-9]+) ]] || return 1
    parsed=$((10#${BASH_REMATCH[2]}))
    [ "${BASH_REMATCH[1]}" != - ] || parsed=$((-parsed))
}

# note_word WORD: records what one option word of trace sets.
note_word() {
    local word=$1 sign=${1:0:1} letter value
    letter=$(printf '%s' "${word:1:1}" | tr '[:upper:]' '[:lower:]')
    value=${word:2}
    case $letter in
    h) number "$value" && height=$parsed ;;
    w) number "$value" && width=$parsed ;;
    i) scene=$value ;;
    f)
        format_given=1
        if [ "$sign" = - ]; then
            file_output=0
        else
            file_output=1
            format=$(printf '%s' "${value:-t}" | cut -c1 | tr '[:upper:]' '[:lower:]')
        fi
        ;;
    c) if [ "$sign" = - ]; then continue_on=0; else continue_on=1; fi ;;
    s | e | o) range_words+=("$word") ;;
    esac
}

# note_line LINE: records the option words of one line of trace.def's
# format (words that do not start with a sign are left to trace to refuse).
note_line() {
    local list word
    read -ra list <<<"$1"
    for word in "${list[@]}"; do
        case $word in [+-]*) note_word "$word" ;; esac
    done
}

# note_file FILE: records the option words of a file in trace.def's format.
note_file() {
    local line
    [ -r "$1" ] || return 0
    while IFS= read -r line || [ -n "$line" ]; do
        note_line "$line"
    done <"$1"
}

# The default program: that of this script's checkout, else, for a script
# installed in PREFIX/share/doc/trace/scripts, PREFIX/bin/trace, else trace
# on the PATH.
here=$(cd "$(dirname "$0")" && pwd)
default_trace() {
    if [ -x "$here/../build/trace" ]; then
        echo "$here/../build/trace"
    elif [ -x "$here/../../../../bin/trace" ]; then
        echo "$here/../../../../bin/trace"
    elif command -v trace >/dev/null 2>&1; then
        command -v trace
    fi
}

bands=8
jobs=
jobs_given=0
sshloginfile=
trace=
remote_trace=
files=()
keep=0
dry_run=0
output=

while getopts n:j:S:t:R:f:kDo:h option; do
    case $option in
    n) bands=$OPTARG ;;
    j) jobs=$OPTARG jobs_given=1 ;;
    S) sshloginfile=$OPTARG ;;
    t) trace=$OPTARG ;;
    R) remote_trace=$OPTARG ;;
    f) files+=("$OPTARG") ;;
    k) keep=1 ;;
    D) dry_run=1 ;;
    o) output=$OPTARG ;;
    h) usage 0 ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
words=("$@")

[ -n "$output" ] || wrong "-o OUTPUT is required"
[ ${#words[@]} -gt 0 ] || wrong "no option words after --"
# Decimal digits alone, and at most nine of them: bash takes 010 as octal
# and wraps what is too large.
positive() {
    [[ $1 =~ ^[0-9]{1,9}$ ]] && [ $((10#$1)) -ge 1 ]
}
positive "$bands" || wrong "-n wants a positive number, not $bands"
bands=$((10#$bands))
if [ "$jobs_given" = 1 ]; then
    positive "$jobs" || wrong "-j wants a positive number, not $jobs"
    jobs=$((10#$jobs))
fi
[ -z "$remote_trace" ] || [ -n "$sshloginfile" ] || wrong "-R is for the other machines of -S"
# A name that starts with "-" is not taken for an option, by dirname or by
# trace --join.
case $output in -*) output=./$output ;; esac

# The settings, in the order trace reads them: trace.def, ORVOOPT, the words.
note_file trace.def
note_line "${ORVOOPT-}"
for word in "${words[@]}"; do
    case $word in
    [+-]*) note_word "$word" ;;
    *) option_files+=("$word"); note_file "$word" ;;
    esac
done

if [ "$file_output" = 0 ] || [ "$format_given" = 0 ]; then
    fail "the words write no picture file: give +ft, +fd or +fr"
fi
case $format in
t) extension=.tga ;;
d) extension=.dis ;;
r) extension= ;;
p) fail "PNG output (+fp) cannot be rendered in bands: render +ft, +fd or +fr and convert the joined picture" ;;
*) fail "unknown output format +f$format: give +ft, +fd or +fr" ;;
esac
[ "$continue_on" = 0 ] || fail "+c: bands are rendered afresh; a band render is not continued"
if [ "$height" -lt 1 ] || [ "$height" -gt 32767 ] || [ "$width" -lt 1 ] || [ "$width" -gt 32767 ]; then
    fail "the picture must be 1 to 32767 pixels wide and high, not $width x $height"
fi
if [ ${#range_words[@]} -gt 0 ]; then
    echo "$program: the bands set their own +s, +e and +o; ignoring ${range_words[*]}" >&2
fi
if [ "$bands" -gt "$height" ]; then
    echo "$program: $bands bands for $height lines: rendering $height bands of one line" >&2
    bands=$height
fi

# The program, here.
[ -n "$trace" ] || trace=$(default_trace)
[ -n "$trace" ] || fail "no trace program: build it (make) or give -t TRACE"
if [ "$dry_run" = 0 ]; then
    case $trace in
    */*) [ -x "$trace" ] || fail "$trace is not an executable program" ;;
    *) command -v "$trace" >/dev/null 2>&1 || fail "$trace not found on the PATH" ;;
    esac
fi
# The program is used by its absolute path (it may be sent to other machines).
case $trace in
*/*) [ ! -d "$(dirname "$trace")" ] || trace=$(cd "$(dirname "$trace")" && pwd)/$(basename "$trace") ;;
*) trace=$(command -v "$trace" 2>/dev/null || echo "$trace") ;;
esac

# The band directory and the band table: START END NAME, one band a line.
outdir=$(dirname "$output")
if [ "$dry_run" = 1 ]; then
    partdir=$outdir/.render-bands.DRYRUN
else
    [ -d "$outdir" ] || fail "no directory $outdir for $output"
    partdir=$(mktemp -d "$outdir/.render-bands.XXXXXX") || fail "cannot create a band directory in $outdir"
fi
partdir=${partdir#./}

cleanup() {
    if [ "$dry_run" = 0 ] && [ "$keep" = 0 ] && [ -n "${partdir-}" ]; then
        rm -rf -- "$partdir"
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

lines=$((height / bands))
digits=${#bands}
table=()
parts=()
for ((k = 0; k < bands; k++)); do
    start=$((k * lines))
    end=$((start + lines))
    [ "$k" -lt $((bands - 1)) ] || end=$height
    name=$(printf 'band-%0*d' "$digits" "$k")
    table+=("$start	$end	$name")
    parts+=("$partdir/$name$extension")
done

# shell_words WORD...: the words quoted for a shell command line (in
# single quotes when they hold anything but letters, digits and +-=_,.:/@%).
shell_words() {
    local word out=''
    for word in "$@"; do
        if ! [[ $word =~ ^[A-Za-z0-9_+=,.:/@%-]+$ ]]; then
            word=${word//\'/\'\\\'\'}
            word="'$word'"
        fi
        out+="${out:+ }$word"
    done
    printf '%s' "$out"
}

# below_here FILE: FILE is a relative path without "..".
below_here() {
    case /$1/ in
    //* | */../*) return 1 ;;
    esac
    return 0
}

# The parallel command line and the command of one band ({1} START, {2}
# END, {3} NAME).
parallel_args=(parallel --colsep '\t' --halt 'soon,fail=1'
    --joblog "$partdir/jobs.log" --results "$partdir/{3}.log")
if [ -z "$sshloginfile" ]; then
    if [ -z "$jobs" ]; then
        cores=$(nproc 2>/dev/null || echo 1)
        jobs=$((bands < cores ? bands : cores))
    fi
    if [ -z "${ORVO_THREADS-}" ]; then
        cores=${cores:-$(nproc 2>/dev/null || echo 1)}
        threads=$((cores / jobs))
        [ "$threads" -ge 1 ] || threads=1
        export ORVO_THREADS=$threads
    fi
    parallel_args+=(-j "$jobs")
    longest="$partdir/${table[0]##*	}$extension"
    [ ${#longest} -le 149 ] || fail "band file names such as $longest are longer than the 149 characters trace takes: give OUTPUT a shorter directory"
    command="$(shell_words "$trace" "${words[@]}") --exact-band +s{1} +e{2} $(shell_words "-o$partdir/"){3}$extension"
else
    [ "$dry_run" = 1 ] || [ -r "$sshloginfile" ] || fail "cannot read $sshloginfile"
    if [ -r "$sshloginfile" ] && grep -Eq '^[[:space:]]*([0-9]+/)?:[[:space:]]*$' "$sshloginfile"; then
        fail "$sshloginfile lists this machine as ':'; name it (localhost) so that it gets its files like the others"
    fi
    send=("$scene" "${files[@]}" "${option_files[@]}")
    [ -f trace.def ] && send+=(trace.def)
    for file in "${send[@]}"; do
        below_here "$file" || fail "$file: files sent to other machines must be named by a path below the current directory"
        [ "$dry_run" = 1 ] || [ -r "$file" ] || fail "cannot read $file"
    done
    # On each machine the bands run in a directory of the login directory
    # named like the local band directory; --cleanup empties and removes it.
    parallel_args+=(--sshloginfile "$sshloginfile" --workdir "${partdir##*/}" --cleanup)
    parallel_args+=(-j "${jobs:-1}")
    for file in "${send[@]}"; do
        parallel_args+=(--basefile "$file")
    done
    if [ -n "$remote_trace" ]; then
        remote=$remote_trace
    else
        parallel_args+=(--basefile "$(dirname "$trace")/./$(basename "$trace")")
        remote=./$(basename "$trace")
    fi
    if [ -n "$extension" ]; then
        parallel_args+=(--return "$partdir/./{3}$extension")
    else
        parallel_args+=(--return "$partdir/./{3}.r8" --return "$partdir/./{3}.g8" --return "$partdir/./{3}.b8")
    fi
    [ -z "${ORVOOPT+set}" ] || parallel_args+=(--env ORVOOPT)
    [ -z "${ORVO_THREADS+set}" ] || parallel_args+=(--env ORVO_THREADS)
    command="$(shell_words "$remote" "${words[@]}") --exact-band +s{1} +e{2} -o{3}$extension"
fi
parallel_args+=("$command" :::: "$partdir/bands.txt")

if [ "$format" = r ]; then
    join_args=("$trace" --join "+w$width" "+h$height" "$output" "${parts[@]}")
else
    join_args=("$trace" --join "$output" "${parts[@]}")
fi

if [ "$dry_run" = 1 ]; then
    echo "# $height lines in $bands bands; band files in $partdir"
    [ -z "${ORVO_THREADS-}" ] || echo "export ORVO_THREADS=$ORVO_THREADS"
    for row in "${table[@]}"; do
        IFS='	' read -r start end name <<<"$row"
        cmd=${command//\{1\}/$start}
        cmd=${cmd//\{2\}/$end}
        echo "${cmd//\{3\}/$name}"
    done
    echo "# run through: $(shell_words "${parallel_args[@]}")"
    shell_words "${join_args[@]}"
    echo
    exit 0
fi

command -v parallel >/dev/null 2>&1 \
    || fail "GNU parallel is not installed (Debian: apt-get install parallel)"
if [ -n "$sshloginfile" ]; then
    command -v rsync >/dev/null 2>&1 \
        || fail "rsync is not installed; parallel needs it, here and on the other machines, to send files"
fi

printf '%s\n' "${table[@]}" >"$partdir/bands.txt"
echo "$program: $height lines in $bands bands of $lines lines and more"
"${parallel_args[@]}" </dev/null
status=$?
if [ "$status" != 0 ]; then
    failed=$(awk -F'\t' 'NR > 1 && ($7 != 0 || $8 != 0) {
            print "  " $NF " (on " $2 ", status " $7 ", signal " $8 ")" }' \
        "$partdir/jobs.log" 2>/dev/null)
    if [ -n "$failed" ]; then
        echo "$program: a band failed:" >&2
        echo "$failed" >&2
    else
        echo "$program: parallel ended with status $status before the bands were done" >&2
    fi
    for row in "${table[@]}"; do
        IFS='	' read -r start end name <<<"$row"
        err=$partdir/$name.log.err
        if [ -s "$err" ]; then
            echo "--- $name (lines $start to $((end - 1))):" >&2
            tail -n 5 "$err" >&2
        fi
    done
    exit 1
fi

if ! "${join_args[@]}"; then
    keep=1
    fail "the join failed; the band files are kept in $partdir"
fi
echo "$program: joined $bands bands into $output"
