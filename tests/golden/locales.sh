#!/usr/bin/env bash
# Makes the locales the golden cases speak Chinese (and, under Wine, Russian)
# in, in a directory of the build's own (a bare system has only C and
# C.UTF-8): the programs, and Wine, find them there through LOCPATH. Under
# Wine, en_US.UTF-8 and zh_TW.UTF-8 give the ANSI code pages 1252 and 950.
#
#   locales.sh DIRECTORY
set -eu
dir=$1
mkdir -p "$dir"
for name in zh_CN.UTF-8 zh_CN.GBK zh_CN.GB18030 ru_RU.UTF-8 en_US.UTF-8 zh_TW.UTF-8; do
  # localedef ends with status 1 for warnings about the definitions; what
  # counts is the locale it leaves.
  localedef -i "${name%%.*}" -f "${name#*.}" "$dir/$name" >/dev/null 2>&1 || true
  [ -f "$dir/$name/LC_CTYPE" ] || { echo "localedef made no $name in $dir" >&2; exit 1; }
done
touch "$dir/.made"
