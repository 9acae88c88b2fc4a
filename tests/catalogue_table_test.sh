#!/usr/bin/env bash
# The catalogue built into the Windows programs (cmake/CatalogueTable.cmake)
# against msgfmt: for each .po given, the table holds exactly the entries a
# compiled catalogue holds (msgfmt, then msgunfmt), with the same texts.
#
#   catalogue_table_test.sh CMAKE PO...
set -euo pipefail
cmake=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The pairs of C string literals in $1 (a .po file or a table), read by
# perl: "<msgid>\t<msgstr>" a line, the escapes decoded and then written
# again one way, sorted.
table_pairs() {
  perl -0777 -ne '
    my $s = qr/"(?:[^"\\]|\\.)*"/;
    while (/\{\s*((?:$s\s*)+),\s*((?:$s\s*)+)\}/g) { print join("\t", map { text($_) } $1, $2), "\n"; }
    sub text { my $t = join("", $_[0] =~ /"((?:[^"\\]|\\.)*)"/g);
               $t =~ s/\\(["\\nt])/$1 eq "n" ? "\n" : $1 eq "t" ? "\t" : $1/ge;
               $t =~ s/\\/\\\\/g; $t =~ s/\n/\\n/g; $t =~ s/\t/\\t/g; return $t; }' "$1" | LC_ALL=C sort
}
po_pairs() {
  perl -0777 -ne '
    my $s = qr/"(?:[^"\\]|\\.)*"/;
    while (/^msgid\s+((?:$s\s*)+)msgstr\s+((?:$s\s*)+)/mg) {
      my ($id, $str) = (text($1), text($2));
      print "$id\t$str\n" unless $id eq "";
    }
    sub text { my $t = join("", $_[0] =~ /"((?:[^"\\]|\\.)*)"/g);
               $t =~ s/\\(["\\nt])/$1 eq "n" ? "\n" : $1 eq "t" ? "\t" : $1/ge;
               $t =~ s/\\/\\\\/g; $t =~ s/\n/\\n/g; $t =~ s/\t/\\t/g; return $t; }' "$1" | LC_ALL=C sort
}

failed=0
for po in "$@"; do
  name=$(basename "$po" .po)
  "$cmake" -DPO="$po" -DOUTPUT="$work/$name.cpp" -DNAME=kTable -P "$root/cmake/CatalogueTable.cmake"
  msgfmt -o "$work/$name.mo" "$po"
  msgunfmt --no-wrap -o "$work/$name.kept.po" "$work/$name.mo"
  table_pairs "$work/$name.cpp" >"$work/$name.table"
  po_pairs "$work/$name.kept.po" >"$work/$name.msgfmt"
  if [ ! -s "$work/$name.msgfmt" ]; then
    echo "$po: msgfmt kept nothing"
    failed=1
  elif ! diff -u --label "msgfmt keeps" --label "the table holds" "$work/$name.msgfmt" "$work/$name.table"; then
    echo "$po: the table and msgfmt disagree"
    failed=1
  else
    echo "$po: $(wc -l <"$work/$name.table") entries, as msgfmt keeps them"
  fi
done
exit $failed
