#!/usr/bin/env bash
# Builds the packages of the checked-out commit again, as unlike the first
# build as this machine allows, and compares them byte for byte.
#
#   packaging/check-reproducible.sh [ARTEFACT...]
#
# ARTEFACTs are packages made before from this commit, by
# `cmake --workflow --preset package` (consoletools_X.Y_amd64.deb,
# consoletools-X.Y-Linux.tar.gz) or `cmake --workflow --preset windows`
# (consoletools-X.Y-win64.zip), or downloaded: each is compared with its
# namesake built here. Without ARTEFACTs the script makes the first build
# too, in a clone of its own with the caller's settings, and compares the
# Debian package, the .tar.gz and, where MinGW-w64 is installed, the zip.
#
# The second build is made in a fresh clone of the commit at another path,
# in another home directory, under umask 077, in the zh_CN.UTF-8 locale
# (from localedef), in the time zone UTC+8 (or UTC when the caller's is
# UTC+8), on one processor, and, where the tools are there, 398 days later
# (faketime), on another host name (unshare), as another user and group
# (nobody:nogroup, when run as root) and with every directory listed in
# reverse order (disorderfs). It builds only what the packages hold: no
# tests, no benchmarks. SOURCE_DATE_EPOCH, when the caller sets it, is
# given to both builds; otherwise both take it from the commit.
#
# Exit status 0 when every package is the same, 1 when one differs (the
# files that differ are named), 2 when the script cannot run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$here" rev-parse HEAD)
if [ -n "$(git -C "$here" status --porcelain --untracked-files=no)" ]; then
  echo "note: $here has uncommitted changes; the packages are built from the commit $commit" >&2
fi

linux=0 windows=0
for artefact in "$@"; do
  [ -f "$artefact" ] || { echo "no such package: $artefact" >&2; exit 2; }
  case $artefact in
    *.deb | *.tar.gz) linux=1 ;;
    *-win64.zip) windows=1 ;;
    *) echo "not a package of this project: $artefact" >&2; exit 2 ;;
  esac
done
if [ $# -eq 0 ]; then
  linux=1
  command -v x86_64-w64-mingw32-g++-posix >/dev/null && windows=1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/reproducible.XXXXXX")
chmod 755 "$work"
mounted=""
cleanup() {
  [ -z "$mounted" ] || fusermount -u "$mounted" 2>/dev/null || umount "$mounted" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Every build clones this bare copy of the commit, readable by any user.
git clone -q --bare --no-hardlinks "$here" "$work/seed.git"
chmod -R a+rX "$work/seed.git"

# The packages of one build, in $1/out.
build_script='
set -euo pipefail
dir=$1 linux=$2 windows=$3 commit=$4 seed=$5
git clone -q "$seed" "$dir/consoletools"
cd "$dir/consoletools"
git checkout -q "$commit"
mkdir "$dir/out"
if [ "$linux" = 1 ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release >/dev/null
  cpack --preset package >/dev/null
  cp build/release/*.deb build/release/*.tar.gz "$dir/out/"
fi
if [ "$windows" = 1 ]; then
  cmake --preset windows -DBUILD_TESTING=OFF >/dev/null
  cmake --build --preset windows >/dev/null
  cpack --preset windows >/dev/null
  cp build/windows/*.zip "$dir/out/"
fi
'

if [ $# -eq 0 ]; then
  echo "first build, with the caller's settings, in $work/first"
  mkdir "$work/first"
  bash -c "$build_script" build "$work/first" $linux $windows "$commit" "$work/seed.git"
  set -- "$work"/first/out/*
fi

# The second build's settings, each unlike the first's.
varied=("path" "home directory" "umask 077" "processors: one")
second_dir="$work/second-build/at/another/path"
mkdir -p "$second_dir" "$work/second-home"
launch=(env HOME="$work/second-home" TZ=CST-8 CMAKE_BUILD_PARALLEL_LEVEL=1)
if [ "$(date +%z)" = +0800 ]; then launch=(env HOME="$work/second-home" TZ=UTC CMAKE_BUILD_PARALLEL_LEVEL=1); fi
varied+=("time zone ${launch[2]#TZ=}")
if bash "$here/tests/golden/locales.sh" "$work/locales" >/dev/null 2>&1; then
  launch+=(LOCPATH="$work/locales" LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8 LANGUAGE=zh_CN)
  varied+=("locale zh_CN.UTF-8")
else
  echo "note: localedef made no zh_CN.UTF-8: the locale is not varied" >&2
fi
if [ "$(id -u)" = 0 ]; then
  # git reads only repositories of the user running it.
  cp -R "$work/seed.git" "$work/second-seed.git"
  chown -R nobody:nogroup "$work/second-build" "$work/second-home" "$work/second-seed.git"
  seed="$work/second-seed.git"
  launch+=(USER=nobody LOGNAME=nobody setpriv --reuid=nobody --regid=nogroup --clear-groups)
  varied+=("user and group nobody:nogroup")
else
  echo "note: not run as root: the user is not varied" >&2
fi
if command -v disorderfs >/dev/null && [ -e /dev/fuse ]; then
  mkdir "$work/second-build-listed"
  options=(--reverse-dirents=yes --shuffle-dirents=no)
  [ "$(id -u)" != 0 ] || options+=(--multi-user=yes -o allow_other)
  if disorderfs "${options[@]}" "$work/second-build" "$work/second-build-listed" >/dev/null 2>&1; then
    mounted="$work/second-build-listed"
    second_dir="$work/second-build-listed/at/another/path"
    varied+=("directories listed in reverse order")
  fi
fi
[ -n "$mounted" ] || echo "note: no disorderfs (or no FUSE): the order of directory listings is not varied" >&2
if command -v faketime >/dev/null && faketime -f +398d true 2>/dev/null; then
  launch+=(faketime -f +398d)
  varied+=("time: 398 days later")
else
  echo "note: no faketime: the second build is only later by its own start" >&2
fi
launch+=(taskset -c 0)
if [ "$(id -u)" = 0 ] && unshare --uts true 2>/dev/null; then
  launch=(unshare --uts sh -c 'hostname reproducible-second-build && exec "$@"' sh "${launch[@]}")
  varied+=("host name")
fi

seed=${seed:-$work/seed.git}
echo "second build, varied: $(IFS=,; echo "${varied[*]}" | sed 's/,/, /g'), in $second_dir"
"${launch[@]}" bash -c "umask 077; $build_script" build "$second_dir" $linux $windows "$commit" "$seed"

# listing PACKAGE: every member with its mode, owner, size and date, and
# the archives within a .deb.
listing() {
  case $1 in
    *.deb)
      ar tv "$1"
      dpkg-deb --ctrl-tarfile "$1" | tar -tv --full-time --numeric-owner
      dpkg-deb --fsys-tarfile "$1" | tar -tv --full-time --numeric-owner
      ;;
    *.tar.gz) tar -tvzf "$1" --full-time --numeric-owner ;;
    *.zip) cmake -E tar tvf "$1" ;;
  esac
}

# unpack PACKAGE DIRECTORY
unpack() {
  mkdir -p "$2"
  case $1 in
    *.deb) dpkg-deb -R "$1" "$2" ;;
    *.tar.gz) tar -xzf "$1" -C "$2" ;;
    *.zip) (cd "$2" && cmake -E tar xf "$1") ;;
  esac
}

# Compares each package with its namesake; where they differ, shows how
# their listings differ and names the files whose contents differ.
status=0
for first in "$@"; do
  first=$(readlink -f "$first")
  name=$(basename "$first")
  second="$second_dir/out/$name"
  if [ ! -f "$second" ]; then
    echo "DIFFERS: $name: the second build made no such package"
    status=1
  elif cmp -s "$first" "$second"; then
    echo "same: $name $(sha256sum < "$first" | cut -c1-64)"
  else
    echo "DIFFERS: $name (first, then second)"
    status=1
    diff <(listing "$first") <(listing "$second") || true
    unpack "$first" "$work/diff/first/$name"
    unpack "$second" "$work/diff/second/$name"
    (cd "$work/diff" && diff -rq "first/$name" "second/$name") || true
  fi
done
exit $status
