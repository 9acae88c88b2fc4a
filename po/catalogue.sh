#!/usr/bin/env bash
# The message catalogues, kept complete.
#
#   po/catalogue.sh update   regenerates po/consoletools.pot from the sources
#                            (xgettext) and merges it into each translation
#                            (msgmerge): a changed message becomes fuzzy, a
#                            new one untranslated, until a translator sees it
#   po/catalogue.sh check    fails unless the template is current with the
#                            sources and every translation is whole: each
#                            message translated, none fuzzy, the formats
#                            kept (msgfmt --check), and every translation
#                            writable in GBK, the text of these programs
set -euo pipefail
cd "$(dirname "$0")/.."

# The template, made from the sources into the file $1.
template() {
  local sources
  sources=$(find src -name '*.cpp' -o -name '*.hpp' | LC_ALL=C sort)
  # shellcheck disable=SC2086
  xgettext --language=C++ --from-code=UTF-8 --keyword=_ --keyword=N_ --add-comments=TRANSLATORS: \
    --add-location=file --sort-by-file --package-name=consoletools \
    --package-version="$(sed -n 's/^project(consoletools VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" \
    --copyright-holder='The consoletools developers' --msgid-bugs-address=maintainers@consoletools.invalid \
    -o "$1" $sources
}

# Run by msgexec for each entry (the translation on its input, the message
# in MSGEXEC_MSGID): says where the line ends the translation starts and
# ends with differ from the message's.
# shellcheck disable=SC2016
line_ends='
  local $/;
  my $str = <STDIN>;
  my $id = $ENV{MSGEXEC_MSGID};
  exit 0 if $id eq "" || $str eq "";
  my @id = (length(($id =~ /\A(\n*)/)[0]), length(($id =~ /(\n*)\z/)[0]));
  my @str = (length(($str =~ /\A(\n*)/)[0]), length(($str =~ /(\n*)\z/)[0]));
  my ($first) = $id =~ /\A\n*([^\n]*)/;
  print "$ENV{MSGEXEC_LOCATION}: \"$first\": $id[0] line end(s) at the start and $id[1] at the end, translated $str[0] and $str[1]\n"
    if $id[0] != $str[0] || $id[1] != $str[1];
'

# The file without the line that says when it was made.
undated() { grep -v '^"POT-Creation-Date: ' "$1"; }

case ${1:-} in
  update)
    template po/consoletools.pot
    for po in po/*.po; do
      msgmerge --quiet --update --backup=none --add-location=file "$po" po/consoletools.pot
    done
    ;;
  check)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    failed=0
    template "$work/current.pot"
    if ! diff -u <(undated po/consoletools.pot) <(undated "$work/current.pot") > "$work/diff"; then
      echo "po/consoletools.pot is not current with the sources (run: cmake --build BUILD --target pot):"
      head -40 "$work/diff"
      failed=1
    fi
    for po in po/*.po; do
      msgfmt --check --statistics -o /dev/null "$po" 2>&1 | sed "s|^|$po: |"
      [ "${PIPESTATUS[0]}" = 0 ] || failed=1
      # Every message of the template has its translation here.
      if ! msgcmp "$po" "$work/current.pot" 2> "$work/msgcmp"; then
        echo "$po: messages of the sources without a translation:"
        head -20 "$work/msgcmp"
        failed=1
      fi
      for kind in untranslated only-fuzzy; do
        if [ -n "$(msgattrib --"$kind" --no-obsolete "$po" | grep -v '^#' | sed -n '/^msgid ""$/,/^$/!p')" ]; then
          echo "$po: entries $kind:"
          msgattrib --"$kind" --no-obsolete "$po" | head -20
          failed=1
        fi
      done
      # A translation starts and ends with as many line ends as its
      # message: a help's parts are joined at their ends, and a line end
      # more or less there is a blank line more or a line run together.
      msgexec -i "$po" perl -e "$line_ends" > "$work/ends"
      if [ -s "$work/ends" ]; then
        echo "$po: translations whose line ends at the start or the end are not the message's:"
        cat "$work/ends"
        failed=1
      fi
      if ! msgconv -t GBK "$po" > /dev/null 2> "$work/gbk"; then
        echo "$po: a translation GBK cannot hold:"
        cat "$work/gbk"
        failed=1
      fi
    done
    [ $failed = 0 ] && echo "the catalogues are complete"
    exit $failed
    ;;
  *)
    echo "usage: po/catalogue.sh update|check" >&2
    exit 2
    ;;
esac
