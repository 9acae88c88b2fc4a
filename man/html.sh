#!/usr/bin/env bash
# A manual page as HTML, for readers without man (the Windows zip).
#
#   man/html.sh PAGE HTML [LANGUAGE]
#
# mandoc writes the page; the page's language is then named on <html>
# (zh_CN as zh-CN; English when none is given), and every section and
# subsection heading gets the anchor mandoc gives only to headings in
# ASCII, with the references to it (italic text that is a heading's name,
# as a translated page in man(7) refers to a section) made links to it.
set -euo pipefail
page=${1?PAGE}
html=${2?HTML}
tag=${3:-en}
tag=${tag//_/-}
mandoc -T html -O man=%N.html "$page" >"$html.tmp"
TAG=$tag perl -0777 -pi -e '
  s/<html>/<html lang="$ENV{TAG}">/;
  my %id;
  s{<h([12]) class="(S[hs])">(.*?)</h\1>}{
    my ($level, $class, $text) = ($1, $2, $3);
    (my $id = $text) =~ s/\s+/_/g;
    $id{$text} = $id;
    qq{<h$level class="$class" id="$id"><a class="permalink" href="#$id">$text</a></h$level>}
  }gse;
  s{<i>(.*?)</i>}{exists $id{$1} ? qq{<a class="Sx" href="#$id{$1}">$1</a>} : "<i>$1</i>"}gse;
' "$html.tmp"
mv "$html.tmp" "$html"
