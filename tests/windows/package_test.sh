#!/usr/bin/env bash
# The Windows zip, as a user gets it: packs it from the build, unpacks it
# into a fresh folder, checks that it holds exactly the six programs, the
# READMEs, LICENSE and the manual pages in English and Chinese, and runs
# every program from there under Wine.
#
#   package_test.sh BUILD_DIR WINE_RUN
set -euo pipefail
build=$(readlink -f "$1")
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

expected="LICENSE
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
# A double-click opens README.txt in Notepad: every line ends in CR LF.
for readme in README.txt README.zh-CN.txt; do
  [ "$(grep -c $'\r$' "$top/$readme")" = "$(wc -l < "$top/$readme")" ] ||
    fail "$readme has line ends other than CR LF"
done
# The Chinese manual pages are Chinese ("成绩表", as mandoc writes it).
grep -q '&#x6210;&#x7EE9;&#x8868;' "$top/manual/zh_CN/scoresheet.html" ||
  fail "manual/zh_CN/scoresheet.html is not the Chinese page"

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
