#!/usr/bin/env bash
# Runs one golden case against a program and compares what it did.
#
#   run_case.sh PROGRAM CASE_DIR
#
# The case format is described in tests/README.md. In short, a case
# directory holds:
#   in        standard input (absent: empty input)
#   run       optional: a bash snippet run instead of plain "$PROGRAM" < in;
#             it sees $PROGRAM, $CASE and $FILE (where capwords' file lands),
#             and its stdout/stderr are compared
#   out       expected standard output, byte for byte (absent: none)
#   err       expected standard error (absent: none)
#             In both, the word PROGRAM stands for the name the program was
#             started under.
#   status    expected exit status (absent: 0)
#   file      expected content of capwords' file 'd:\test.txt' (absent: the
#             file is not checked)
#   platform  optional: "linux: <why>" or "windows: <why>"; the case runs
#             on that platform only and is skipped (status 77) on the other
# GOLDEN_PLATFORM says which platform the program is built for: linux (the
# default) or windows, where it runs under Wine. On Windows the expected
# out, err and file have each line end turned into CR LF, as the program's
# text streams write them, unless the case holds out.windows, err.windows
# or file.windows, taken as they are. The program runs in a fresh temporary
# directory; on Windows, drive D is mapped to that directory for capwords,
# and Wine's own err: lines are kept aside and shown if the case fails.
set -u
# Messages follow the locale: every case runs in the C locale (English
# messages, the programs' text quoted as it is) unless its run script
# chooses another.
export LC_ALL=C
unset LANGUAGE LC_MESSAGES LANG
# The cases are bash, and so are the commands they hand to script(1), which
# runs them with $SHELL: the same shell whoever runs the tests.
export SHELL=/bin/bash
program=$(readlink -f "$1")
case_dir=$(readlink -f "$2")
name=$(basename "$program")
platform=${GOLDEN_PLATFORM:-linux}

# A case that speaks Chinese names the locales it needs in `locales`: they
# come from GOLDEN_LOCPATH (made by locales.sh).
if [ -f "$case_dir/locales" ]; then
  for locale in $(cat "$case_dir/locales"); do
    if [ ! -f "${GOLDEN_LOCPATH:-/nonexistent}/$locale/LC_CTYPE" ]; then
      echo "skipped: no $locale locale (localedef and the package locales make it)"
      exit 77
    fi
  done
  export LOCPATH=$GOLDEN_LOCPATH
fi

if [ -f "$case_dir/platform" ]; then
  only=$(sed -n '1s/:.*//p' "$case_dir/platform")
  if [ "$only" != "$platform" ]; then
    echo "skipped on $platform: $(sed -n '1s/^[^:]*: *//p' "$case_dir/platform")"
    exit 77
  fi
fi

work=$(mktemp -d)
drive_d=
wine_log=
if [ "$platform" = windows ]; then
  # Wine's own err: lines, kept aside (tests/windows/wine-run) and shown
  # when the case fails.
  wine_log=$(mktemp)
  export WINE_ERR_LOG=$wine_log
  file="$work/test.txt"
  if [ "$name" = capwords ]; then  # the one program that writes to drive D
    drive_d="${WINEPREFIX:?the Windows cases need WINEPREFIX}/dosdevices/d:"
    ln -sfn "$work" "$drive_d"
  fi
else
  file="$work/d:\\test.txt"
fi
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"; [ -z "$drive_d" ] || rm -f "$drive_d"; [ -z "$wine_log" ] || rm -f "$wine_log"' EXIT

input="$case_dir/in"
[ -f "$input" ] || input=/dev/null
cd "$work" || exit 2
if [ -f "$case_dir/run" ]; then
  PROGRAM="$program" CASE="$case_dir" FILE="$file" bash "$case_dir/run" >"$work/.out" 2>"$work/.err"
  status=$?
else
  "$program" <"$input" >"$work/.out" 2>"$work/.err"
  status=$?
fi

failed=0
expect_status=0
[ -f "$case_dir/status" ] && expect_status=$(tr -d '[:space:]' <"$case_dir/status")
if [ "$status" != "$expect_status" ]; then
  echo "exit status: expected $expect_status, got $status"
  failed=1
fi

# expected WHAT NAME_TOO: writes the expected bytes of the case file WHAT
# (out, err or file) to standard output, as this platform writes them.
expected() {
  local source="$case_dir/$1"
  if [ "$platform" = windows ] && [ -f "$source.windows" ]; then
    cat "$source.windows"
  elif [ ! -f "$source" ]; then
    :
  elif [ "$platform" = windows ]; then
    perl -pe 's/\n/\r\n/g' "$source"
  else
    cat "$source"
  fi | if [ "$2" = yes ]; then sed "s/PROGRAM/$name/g"; else cat; fi
}

compare() {  # what expected actual
  if ! cmp -s "$2" "$3"; then
    echo "$1 differs (expected, then actual):"
    # Line by line, every byte shown (cat -v, CR as ^M), so that a failure
    # that changes much shows what came as well as what was expected.
    diff <(cat -v "$2") <(cat -v "$3") | head -n 80
    echo "(bytes: $(wc -c <"$2") expected, $(wc -c <"$3") actual)"
    failed=1
  fi
}
expected out yes >"$work/.expected_out"
compare stdout "$work/.expected_out" "$work/.out"
expected err yes >"$work/.expected_err"
compare stderr "$work/.expected_err" "$work/.err"
if [ -f "$case_dir/file" ] || [ -f "$case_dir/file.windows" ]; then
  if [ -f "$file" ]; then
    expected file no >"$work/.expected_file"
    compare "file 'd:\\test.txt'" "$work/.expected_file" "$file"
  else
    echo "file 'd:\\test.txt' was not written"
    failed=1
  fi
fi
if [ $failed != 0 ] && [ -s "$wine_log" ]; then
  echo "Wine's own lines during the case:"
  cat "$wine_log"
fi
exit $failed
