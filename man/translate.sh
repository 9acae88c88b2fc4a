#!/usr/bin/env bash
# The manual pages in other languages, kept in step with the English pages
# by po4a (man/po4a.cfg).
#
#   man/translate.sh pages DIR   makes DIR/<language>/man1/*.1 from the English
#                                pages and man/po/<language>.po, in man(7) as
#                                the manuals of the language are written
#                                (man/as-man.pl); fails unless every page is
#                                translated whole (po4a's threshold at 100 %)
#   man/translate.sh update      regenerates man/po/consoletools-man.pot from
#                                the English pages and merges it into each
#                                translation: a paragraph whose English
#                                changed becomes fuzzy, a new one untranslated
#   man/translate.sh check       fails unless the template is current, every
#                                paragraph is translated and none is fuzzy,
#                                every translated page is clean under
#                                mandoc -T lint, and every page, English and
#                                translated, reads right as man shows it 80
#                                columns wide (man/check-typeset.pl)
set -euo pipefail
man=$(cd "$(dirname "$0")" && pwd)
cd "$man"  # po4a reads po/ from here, and the configuration's paths are relative to it
languages=$(sed -n 's/^\[po4a_langs\] *//p' po4a.cfg)
pages=$(sed -n 's/^\[type: man\] *\([^ ]*\) .*/\1/p' po4a.cfg)

# The name of section 1's volume in each language, for the header of a
# page, as the manuals of that language name it.
declare -A volume=([zh_CN]=用户命令)

# Translates every page into $1/<language>/man1, as man(7) pages
# (man/as-man.pl), and fails when one is not made.
translate() {
  local out=$1
  mkdir -p "$out"
  local mdoc
  mdoc=$(mktemp -d)
  po4a --no-update --srcdir . --destdir "$mdoc" po4a.cfg >"$out/po4a.log" 2>&1 || { cat "$out/po4a.log"; rm -rf "$mdoc"; return 1; }
  local missing=0
  for language in $languages; do
    [ -n "${volume[$language]:-}" ] || { echo "man/translate.sh: no volume name for $language"; missing=1; }
    for page in $pages; do
      if [ ! -f "$mdoc/$language/$page" ]; then
        echo "not made, as not all of it is translated: $language/$page"
        missing=1
      else
        mkdir -p "$(dirname "$out/$language/$page")"
        perl as-man.pl "$page" "$mdoc/$language/$page" "${volume[$language]:-}" >"$out/$language/$page" || missing=1
      fi
    done
  done
  rm -rf "$mdoc"
  [ $missing = 0 ] || { cat "$out/po4a.log"; return 1; }
}

# The page $1 as man shows it on a terminal 80 columns wide.
shown() { LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man -l "$1" 2>/dev/null; }

case ${1:-} in
  pages)
    translate "${2:?pages DIR}"
    ;;
  update)
    po4a --no-translations --srcdir . --destdir . po4a.cfg
    ;;
  check)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    failed=0
    # The template as the English pages make it now, beside the one kept
    # (po4a rewrites a copy only when it changes).
    cp -r po "$work/po"
    po4a --no-translations --srcdir . --destdir "$work" po4a.cfg >/dev/null 2>&1
    undated() { grep -v '^"POT-Creation-Date: ' "$1"; }
    if ! diff -u <(undated po/consoletools-man.pot) <(undated "$work/po/consoletools-man.pot") >"$work/diff"; then
      echo "man/po/consoletools-man.pot is not current with the pages (run: man/translate.sh update):"
      head -40 "$work/diff"
      failed=1
    fi
    for language in $languages; do
      po=po/$language.po
      msgfmt --check --statistics -o /dev/null "$po" 2>&1 | sed "s|^|man/$po: |"
      for kind in untranslated only-fuzzy; do
        if [ -n "$(msgattrib --"$kind" --no-obsolete "$po" | grep -v '^#' | sed -n '/^msgid ""$/,/^$/!p')" ]; then
          echo "man/$po: paragraphs $kind:"
          msgattrib --"$kind" --no-obsolete "$po" | grep -v '^#' | head -20
          failed=1
        fi
      done
    done
    # As man shows them at 80 columns: the English pages, and the translated
    # ones (under a directory man/<language>/man1, where man-db typesets a
    # page in its language) clean under mandoc's lint too.
    mkdir -p "$work/shown"
    for page in $pages; do
      shown "$page" >"$work/shown/${page##*/}"
      perl check-typeset.pl "$page" en consoletools <"$work/shown/${page##*/}" || failed=1
    done
    if translate "$work/man"; then
      for language in $languages; do
        for page in $pages; do
          mandoc -T lint -W warning "$work/man/$language/$page" || failed=1
          shown "$work/man/$language/$page" |
            perl check-typeset.pl "$language/$page" "$language" consoletools "$work/shown/${page##*/}" || failed=1
        done
      done
    else
      failed=1
    fi
    [ $failed = 0 ] && echo "the translated manual pages are complete and clean"
    exit $failed
    ;;
  *)
    echo "usage: man/translate.sh pages DIR|update|check" >&2
    exit 2
    ;;
esac
