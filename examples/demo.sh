#!/usr/bin/env bash
# Runs every program that has been built on its example input and shows what
# it wrote. The programs write their prompts as GBK bytes; they are shown here
# converted to UTF-8.
#
#   demo.sh BIN_DIR EXAMPLES_DIR
set -u
bin=$(readlink -f "$1")
examples=$(readlink -f "$2")

show() {  # a file of GBK text, shown as UTF-8 and indented
  # Line by line, so that a line that is not valid GBK cannot cut the rest
  # short: such a line is shown with its bytes from 0x80 up as \xNN.
  local line converted
  while IFS= read -r line || [ -n "$line" ]; do
    if converted=$(printf '%s' "$line" | iconv -f GBK -t UTF-8 2>/dev/null); then
      printf '    %s\n' "$converted"
    else
      printf '    %s\n' "$(printf '%s' "$line" | perl -pe 's/([\x80-\xff])/sprintf("\\x%02x", ord $1)/ge')"
    fi
  done <"$1"
}

out=$(mktemp)
work=$(mktemp -d)
trap 'rm -rf "$out" "$work"' EXIT
status=0
for program in primesum primesum2 scoresheet rootstep hexdigits capwords; do
  [ -x "$bin/$program" ] || continue
  input="$examples/$program.in"
  [ -f "$input" ] || input="$examples/${program%2}.in"
  [ -f "$input" ] || input=/dev/null
  if [ "$input" = /dev/null ]; then
    echo "== $program (reads nothing)"
  else
    echo "== $program < $(basename "$input")"
    show "$input"
  fi
  if [ "$program" = capwords ]; then
    (cd "$work" && "$bin/$program" <"$input") >"$out" || status=1
    echo "-- wrote the file 'd:\\test.txt':"
    show "$work/d:\\test.txt"
  else
    "$bin/$program" <"$input" >"$out" || status=1
    echo "-- wrote:"
    show "$out"
  fi
  echo
done
exit $status
