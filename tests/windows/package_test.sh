#!/usr/bin/env bash
# The Windows zip, as a user gets it: packs it from the build, unpacks it
# into a fresh folder, checks that it holds exactly the six programs, the
# read-me files, LICENSE.txt and the manual pages in English and Chinese,
# that Notepad and a browser show them right, and runs every program from
# there under Wine.
#
#   package_test.sh BUILD_DIR WINE_RUN
set -euo pipefail
build=$(readlink -f "$1")
source=$(cd "$(dirname "$0")/../.." && pwd)
wine_run=$2
work=$(mktemp -d)
trap 'rm -rf "$work"; rm -f "$WINEPREFIX/dosdevices/d:"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$work/pack" >/dev/null
zip=$(find "$work/pack" -maxdepth 1 -name 'consoletools-*-win64.zip')
[ -n "$zip" ] || { echo "FAILED: no consoletools-X.Y-win64.zip"; exit 1; }
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
top="$work/unpacked/$(basename "$zip" .zip)"

expected="LICENSE.txt
README.txt
README.zh-CN.txt
capwords.exe
hexdigits.exe
manual/capwords.html
manual/hexdigits.html
manual/primesum.html
manual/rootstep.html
manual/scoresheet.html
manual/zh_CN/capwords.html
manual/zh_CN/hexdigits.html
manual/zh_CN/primesum.html
manual/zh_CN/rootstep.html
manual/zh_CN/scoresheet.html
primesum.exe
primesum2.exe
rootstep.exe
scoresheet.exe"
actual=$(cd "$top" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "the zip holds:"$'\n'"$actual"
# A double-click opens the text files in Notepad: every line ends in CR LF,
# and the read-me files are UTF-8 marked by a byte-order mark, which every
# Notepad reads as UTF-8 whatever the ANSI code page.
for text in README.txt README.zh-CN.txt LICENSE.txt; do
  [ "$(grep -c $'\r$' "$top/$text")" = "$(wc -l < "$top/$text")" ] ||
    fail "$text has line ends other than CR LF"
done
[ "$(tr -d '\r' < "$top/LICENSE.txt")" = "$(cat "$source/LICENSE")" ] ||
  fail "LICENSE.txt is not the licence"
for readme in README.txt README.zh-CN.txt; do
  [ "$(head -c 3 "$top/$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "$readme has no byte-order mark"
  iconv -f UTF-8 -t UTF-8 "$top/$readme" >/dev/null 2>&1 || fail "$readme is not UTF-8"
  # It is the zip's read-me, for a Windows user: every program, the code
  # page, drive D and the manual in the zip; not the build's.
  for word in primesum.exe primesum2.exe scoresheet.exe rootstep.exe hexdigits.exe capwords.exe \
    'chcp 936' 'D:\test.txt' 'manual\primesum.html' 'manual\zh_CN\primesum.html'; do
    grep -qF "$word" "$top/$readme" || fail "$readme does not name $word"
  done
  ! grep -qE 'cmake|apt-get|sudo|@[A-Z_]+@' "$top/$readme" || fail "$readme speaks of building, or of a variable"
  for page in $(grep -o 'manual\\[a-zA-Z_\\]*\.html' "$top/$readme" | tr '\\' /); do
    [ -f "$top/$page" ] || fail "$readme names $page, which the zip does not have"
  done
done
grep -qF '控制台' "$top/README.zh-CN.txt" || fail "README.zh-CN.txt is not Chinese"
# The Chinese manual pages are Chinese ("成绩表", as mandoc writes it), and
# every page names its language and has an anchor on every heading.
grep -q '&#x6210;&#x7EE9;&#x8868;' "$top/manual/zh_CN/scoresheet.html" ||
  fail "manual/zh_CN/scoresheet.html is not the Chinese page"
for html in "$top"/manual/*.html "$top"/manual/zh_CN/*.html; do
  case $html in */zh_CN/*) lang=zh-CN ;; *) lang=en ;; esac
  grep -q "<html lang=\"$lang\">" "$html" || fail "${html#"$top"/} does not say it is in $lang"
  ! grep -qE '<h[12] class="S[hs]">' "$html" || fail "${html#"$top"/} has a heading without an anchor"
done

# run NAME INPUT EXPECTED: runs NAME.exe from the unpacked folder.
run() {
  local got
  got=$(printf '%b' "$2" | "$wine_run" "$top/$1.exe" | od -An -c | tr -s ' \n' ' ')
  local want
  want=$(printf '%b' "$3" | od -An -c | tr -s ' \n' ' ')
  [ "$got" = "$want" ] || fail "$1: got$got, expected$want"
}
run primesum '4 8\n' '4=2+2\r\n6=3+3\r\n8=3+5\r\n\r\n'
run primesum2 '10 10\n' '10=3+7\r\n\r\n'
run rootstep '' '-1.548910\r\n'
run hexdigits '1\n-1\n' '\xc7\xeb\xca\xe4\xc8\xeb\xd0\xe8\xd2\xaa\xb4\xa6\xc0\xed\xca\xfd\xd7\xd6\xb5\xc4\xd7\xe9\xca\xfd: \xc7\xeb\xca\xe4\xc8\xeb\xd0\xe8\xd2\xaa\xb4\xa6\xc0\xed\xca\xfd\xd7\xd6:\r\nF F F F F F F F\r\n'
sheet=$(printf '1\nS1 Ann 90 80 70 61\n0\n' | "$wine_run" "$top/scoresheet.exe" | tail -n 1)
[ "$sheet" = $'S1             Ann                 75.25     \r' ] || fail "scoresheet: last line '$sheet'"
mkdir "$work/d"
ln -sfn "$work/d" "$WINEPREFIX/dosdevices/d:"
echo 'hello world' | "$wine_run" "$top/capwords.exe"
[ "$(od -An -c "$work/d/test.txt" | tr -s ' \n' ' ')" = " H e l l o W o r l d \r \n " ] || fail "capwords wrote $(od -c "$work/d/test.txt")"

# Each program carries its version resource, with the project's version.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
for exe in "$top"/*.exe; do
  strings -el "$exe" | grep -qx 'consoletools' || fail "$(basename "$exe") has no product name"
  strings -el -n 3 "$exe" | grep -qx "$version" || fail "$(basename "$exe") has no version $version"
done
[ $failed = 0 ] && echo "the zip holds the six programs, the READMEs, LICENSE and the manual in two languages, and each runs"
exit $failed
