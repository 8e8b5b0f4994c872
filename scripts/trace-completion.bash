# Bash completion of trace's command line: option letters, the values of
# the letters that take one from a short list (+f, +d, +q), file names after
# +i, +o and +l, and the -- words. Installed as
# share/bash-completion/completions/trace, where bash-completion finds it;
# or `source` this file.

# The letters trace reads, and the -- words of trace --help.
_trace_letters="a b c d e f h i l o p q s u v w x z"
_trace_long_words="--join --import --exact-band --help --version"
_trace_import_words="--name --smooth --flat --fit"

# _trace_files PREFIX PARTIAL [-d]: adds to COMPREPLY the files (with -d
# the directories) whose names start with PARTIAL, each after PREFIX; a
# directory gets a slash and the word stays open, to go on into it.
_trace_files() {
    local prefix=$1 partial=$2 kind=${3:--f} name
    local IFS=$'\n'
    for name in $(compgen "$kind" -- "$partial"); do
        if [ -d "$name" ]; then
            COMPREPLY+=("$prefix$name/")
        else
            COMPREPLY+=("$prefix$name")
        fi
    done
    if [ ${#COMPREPLY[@]} -eq 1 ] && [[ ${COMPREPLY[0]} == */ ]]; then
        compopt -o nospace 2>/dev/null
    fi
}

_trace() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()

    # The words after --join are picture files (+w and +h for raw bands).
    # After --import: a model file and an output, or the import's words.
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [ "${COMP_WORDS[i]}" = --import ]; then
            case ${COMP_WORDS[COMP_CWORD - 1]} in
            --name | --fit) return 0 ;;
            esac
            case $cur in
            --*)
                local word
                for word in $_trace_import_words; do
                    [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
                done
                ;;
            *) _trace_files "" "$cur" ;;
            esac
            return 0
        fi
        if [ "${COMP_WORDS[i]}" = --join ]; then
            case $cur in
            [+-]w* | [+-]h*) ;;
            *) _trace_files "" "$cur"; return 0 ;;
            esac
        fi
    done

    case $cur in
    --*)
        local word
        for word in $_trace_long_words; do
            [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
        done
        return 0
        ;;
    [+-])
        # A sign alone: every letter with it (and the -- words after -).
        local letter
        for letter in $_trace_letters; do
            COMPREPLY+=("$cur$letter")
        done
        [ "$cur" = - ] && COMPREPLY+=($_trace_long_words)
        compopt -o nospace 2>/dev/null
        return 0
        ;;
    [+-][fF]*)
        local value
        for value in t d r p; do
            [[ ${cur:0:2}$value == "$cur"* ]] && COMPREPLY+=("${cur:0:2}$value")
        done
        return 0
        ;;
    [+-][dD]*)
        local value
        for value in 0 1 2 3 4 5 6 7 8 9 A B C D E F G T; do
            [[ ${cur:0:2}$value == "$cur"* ]] && COMPREPLY+=("${cur:0:2}$value")
        done
        return 0
        ;;
    [+-][qQ]*)
        local value
        for value in 0 1 2 3 4 5 6 7 8 9; do
            [[ ${cur:0:2}$value == "$cur"* ]] && COMPREPLY+=("${cur:0:2}$value")
        done
        return 0
        ;;
    [+-][iIoO]*)
        _trace_files "${cur:0:2}" "${cur:2}"
        return 0
        ;;
    [+-][lL]*)
        _trace_files "${cur:0:2}" "${cur:2}" -d
        return 0
        ;;
    [+-]*)
        return 0
        ;;
    *)
        # A word without a sign names a file of option words.
        _trace_files "" "$cur"
        return 0
        ;;
    esac
}

complete -F _trace trace
