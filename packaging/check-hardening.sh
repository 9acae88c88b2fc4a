#!/usr/bin/env bash
# Checks programs for the hardening a distribution builds its packages with,
# by hardening-check (Debian's devscripts): every line must say yes.
#
#   packaging/check-hardening.sh BUILT_DIR PROGRAM...
#
# PROGRAMs are the programs to check (the installed ones, stripped);
# BUILT_DIR holds the same programs as the build left them, with their
# symbols. Two of hardening-check's lines cannot say yes for these programs
# although the protection is there, and pass on evidence of their own:
#
# - Stack clash protection: hardening-check recognises only the probing
#   loop GCC writes for a frame of variable size, and these programs have
#   none; it says "unknown". It passes when the program holds the probes GCC
#   writes for a fixed frame larger than a page (sub rsp,0x1000 followed by
#   or QWORD PTR [rsp],0x0), which a build without the flag has not.
# - Control flow integrity: the linker marks a program for IBT and shadow
#   stacks only when every object it links is marked, and the C library's
#   start files (Scrt1.o, crti.o, crtn.o) of some systems, Debian 12 among
#   them, are not: there no program gets the mark, and hardening-check says
#   no. It passes there when the program's main begins with endbr64, that
#   is, when its own code is compiled for it. Where the start files are
#   marked, the line must say yes.
#
# Exit status 0 when every program passes, 1 otherwise.
set -euo pipefail
built=$1
shift
compiler=${CXX:-c++}

start_files_marked=yes
for file in Scrt1.o crti.o crtn.o; do
  path=$("$compiler" -print-file-name=$file)
  readelf -n "$path" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK' || start_files_marked=no
done

status=0
for program in "$@"; do
  name=$(basename "$program")
  report=$(hardening-check "$program" || true)
  failed=()
  notes=()
  while IFS= read -r line; do
    case $line in
      " "*:*) ;;
      *) continue ;;
    esac
    check=${line%%:*}
    check=${check# }
    answer=${line#*: }
    case $answer in yes*) continue ;; esac
    case $check in
      "Stack clash protection")
        probes=$(objdump -d --no-show-raw-insn -M intel "$program" |
          grep -A1 -E 'sub +rsp,0x1000$' | grep -cE 'or +QWORD PTR \[rsp\],0x0$' || true)
        if [ "$answer" != "${answer#unknown}" ] && [ "$probes" -gt 0 ]; then
          notes+=("stack clash: $probes probes of fixed frames")
          continue
        fi
        ;;
      "Control flow integrity")
        main=$(objdump -d --no-show-raw-insn --disassemble=main "$built/$name")
        first=$(grep -m1 -E '^ +[0-9a-f]+:' <<<"$main" | awk '{print $2}' || true)
        if [ $start_files_marked = no ] && [ "$first" = endbr64 ]; then
          notes+=("control flow: main begins with endbr64, the C library's start files carry no mark")
          continue
        fi
        ;;
    esac
    failed+=("$check: $answer")
  done <<<"$report"
  if [ ${#failed[@]} -gt 0 ]; then
    echo "$report"
    printf 'FAILED: %s\n' "${failed[@]/#/$name: }"
    status=1
  else
    summary="$name: every check yes"
    [ ${#notes[@]} -eq 0 ] || summary+=" but $(IFS=';'; echo "${notes[*]}" | sed 's/;/; /g')"
    echo "$summary"
  fi
done
exit $status
