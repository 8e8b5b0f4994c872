#!/bin/sh
# Makes sure the Debian packages of the named needs are installed:
#
#   scripts/install-deps.sh [NEED...]
#
#   build     cmake g++ make pkg-config libpng-dev libassimp-dev
#                                              (make, make demo, make install)
#   test      libgtest-dev tmux man-db         (make test, make sanitize)
#   ci        build and test, and parallel     (.ci/run)
#   optional  imagemagick clang libbenchmark-dev parallel
#
# Without a NEED it checks those of build. A missing package is installed
# with apt-get when this runs as root and apt-get is at hand; otherwise the
# script stops at once (status 1) with the apt-get line to run. On a system
# without dpkg nothing can be checked: the script says so and lets the
# build find out. --help prints this text; a need it does not know ends it
# with status 2.
set -eu

usage() {
  sed -n '2,/^set -eu/{/^set -eu/d;s/^# \{0,1\}//;p;}' "$0"
}

[ $# -gt 0 ] || set -- build
packages=""
for need in "$@"; do
  case "$need" in
    -h|--help) usage; exit 0 ;;
    build)    packages="$packages cmake g++ make pkg-config libpng-dev libassimp-dev" ;;
    test)     packages="$packages libgtest-dev tmux man-db" ;;
    ci)       packages="$packages cmake g++ make pkg-config libpng-dev libassimp-dev libgtest-dev tmux man-db parallel" ;;
    optional) packages="$packages imagemagick clang libbenchmark-dev parallel" ;;
    *) echo "install-deps.sh: unknown need '$need' (build, test, ci, optional; --help)" >&2; exit 2 ;;
  esac
done

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps.sh: no dpkg here; not checking for:$packages" >&2
  exit 0
fi

missing=""
for package in $packages; do
  case " $missing " in *" $package "*) continue ;; esac
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  case "$status" in
    *" installed") ;;
    *) missing="$missing $package" ;;
  esac
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing the missing packages:$missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086  # one word per package
  apt-get install -y -qq $missing
  exit 0
fi

echo "Missing Debian packages:$missing" >&2
if [ "$(id -u)" -eq 0 ]; then
  echo "Install them with:" >&2
  echo "    apt-get install$missing" >&2
elif command -v sudo >/dev/null 2>&1; then
  echo "Install them with:" >&2
  echo "    sudo apt-get install$missing" >&2
else
  echo "Install them as root with:" >&2
  echo "    apt-get install$missing" >&2
fi
exit 1
