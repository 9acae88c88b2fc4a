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
