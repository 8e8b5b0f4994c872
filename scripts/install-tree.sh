#!/bin/sh
# Installs the built program into a prefix, or removes what an install put
# there:
#
#   scripts/install-tree.sh install BUILD PREFIX
#   scripts/install-tree.sh uninstall PREFIX
#
# install lets the install script of BUILD (cmake_install.cmake, which
# `cmake --install` runs) put the files into a staging directory, copies them into PREFIX and lists in
# PREFIX/share/doc/trace/install-manifest.txt every file copied and every
# directory it had to create ("f PATH" and "d PATH", relative to PREFIX).
# An install over an earlier one keeps the earlier entries. It builds
# nothing: `make install` builds first.
#
# uninstall removes the files listed, then the directories listed that are
# empty, so that an install followed by an uninstall leaves PREFIX as it
# was. A directory that holds files of someone else's is kept and named.
#
# Exit status: 0 when done; 1 when something failed (with a message); 2 for
# a wrong command line.
set -eu
export LC_ALL=C  # the order of paths is that of their bytes

program=${0##*/}
manifest_path=share/doc/trace/install-manifest.txt

fail() {
    echo "$program: $*" >&2
    exit 1
}

usage() {
    echo "usage: $program install BUILD PREFIX | uninstall PREFIX" >&2
    exit 2
}

# absolute DIR: DIR as an absolute path (DIR need not exist).
absolute() {
    case $1 in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s/%s\n' "$PWD" "$1" ;;
    esac
}

install_tree() {
    build=$1
    prefix=$(absolute "$2")
    [ -f "$build/cmake_install.cmake" ] || fail "$build is not a configured build directory: run make first"
    work=$(mktemp -d "${TMPDIR:-/tmp}/trace-install.XXXXXX") || fail "cannot create a staging directory"
    trap 'rm -rf "$work"' EXIT
    trap 'exit 1' INT TERM HUP
    # The install script of the build writes a list of its own into the
    # build directory, which may be another user's or in use; a copy of
    # the script writes it beside the staging directory instead.
    awk -v list="$work/\${CMAKE_INSTALL_MANIFEST}" '
        /^file\(WRITE ".*\/\$\{CMAKE_INSTALL_MANIFEST\}"$/ { print "file(WRITE \"" list "\""; next }
        { print }' "$build/cmake_install.cmake" >"$work/install.cmake" || fail "cannot copy $build/cmake_install.cmake"
    DESTDIR=$work/stage cmake -DCMAKE_INSTALL_PREFIX="$prefix" -P "$work/install.cmake" >"$work/log" 2>&1 \
        || { cat "$work/log" >&2; fail "the install script of $build failed"; }
    root=$work/stage$prefix
    [ -d "$root" ] || fail "the install script of $build put nothing under $prefix"

    manifest=$prefix/$manifest_path
    entries=$work/entries
    : >"$entries"
    [ ! -f "$manifest" ] || cat "$manifest" >>"$entries"

    # The directories first, parents before children; "." is PREFIX itself.
    if [ ! -d "$prefix" ]; then
        mkdir -p "$prefix" || fail "cannot create $prefix"
        # Every missing directory up to PREFIX is made; only PREFIX is
        # recorded, and the ones above it stay (there is no knowing later
        # whether something else came to need them).
        echo "d ." >>"$entries"
    fi
    (cd "$root" && find . -mindepth 1 -type d | sed 's|^\./||' | sort) >"$work/dirs"
    while IFS= read -r dir; do
        if [ ! -d "$prefix/$dir" ]; then
            mkdir "$prefix/$dir" || fail "cannot create $prefix/$dir"
            echo "d $dir" >>"$entries"
        fi
    done <"$work/dirs"

    (cd "$root" && find . ! -type d | sed 's|^\./||' | sort) >"$work/files"
    count=0
    while IFS= read -r file; do
        [ ! -d "$prefix/$file" ] || fail "$prefix/$file is a directory"
        cp -P -p "$root/$file" "$prefix/$file" || fail "cannot install $prefix/$file"
        echo "f $file" >>"$entries"
        count=$((count + 1))
    done <"$work/files"
    echo "f $manifest_path" >>"$entries"

    # Each entry once, in the order of its first appearance.
    awk '!seen[$0]++' "$entries" >"$manifest.new" && mv "$manifest.new" "$manifest" \
        || fail "cannot write $manifest"
    echo "$program: installed $count files into $prefix"
}

uninstall_tree() {
    prefix=$(absolute "$1")
    manifest=$prefix/$manifest_path
    [ -f "$manifest" ] || fail "$manifest not found: nothing recorded as installed in $prefix"
    list=$(mktemp "${TMPDIR:-/tmp}/trace-uninstall.XXXXXX") || fail "cannot create a temporary file"
    trap 'rm -f "$list"' EXIT
    trap 'exit 1' INT TERM HUP
    cp "$manifest" "$list"

    count=0
    while IFS= read -r entry; do
        case $entry in
        "f "*)
            file=$prefix/${entry#f }
            if [ -f "$file" ] || [ -L "$file" ]; then
                rm -f "$file" || fail "cannot remove $file"
                count=$((count + 1))
            fi
            ;;
        "d "*) ;;
        *) fail "$manifest: unexpected line: $entry" ;;
        esac
    done <"$list"

    # Children before their parents: in reverse order of the paths.
    grep '^d ' "$list" | sed 's/^d //' | sort -r >"$list.dirs" || true
    while IFS= read -r dir; do
        path=$prefix/$dir
        [ "$dir" != . ] || path=$prefix
        [ -d "$path" ] || continue
        if ! rmdir "$path" 2>/dev/null; then
            echo "$program: kept $path: it holds files that were not installed" >&2
        fi
    done <"$list.dirs"
    rm -f "$list.dirs"
    echo "$program: removed $count files from $prefix"
}

[ $# -ge 1 ] || usage
case $1 in
install) [ $# -eq 3 ] || usage; install_tree "$2" "$3" ;;
uninstall) [ $# -eq 2 ] || usage; uninstall_tree "$2" ;;
*) usage ;;
esac
