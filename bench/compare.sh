#!/usr/bin/env bash
# Whole-program timings: each program against the floor of moving its bytes,
# against cat, and against its plain baseline, on generated inputs.
#
#   bench/compare.sh [BUILD_DIR] [PROGRAM...]
#
# The floor is the time dd takes to copy the same bytes from file to file
# through read and write in 128 KiB blocks, as a program that computes its
# output must: the output, or for programs that read much, the input, or
# both (each row says which). "cat" copies the output file into a file (GNU
# cat does it inside the kernel, with copy_file_range). Every ratio says how
# many times the faster time the slower one takes: ours/floor, ours/cat, and
# baseline/ours. The program runs on every processor it may use, and again
# pinned to one (taskset -c 0), where it starts no helper thread: "1 cpu s"
# and its ratio to the floor, "1cpu KiB" its peak resident set. The first
# line names the processor; after the large class, a line says whether it
# runs on every processor under an address-space limit of 110,000 KiB
# (ulimit -v), and whether it writes the same bytes there.
#
# BUILD_DIR is a build with the benchmarks (default: build/bench, made by
# `cmake --preset bench && cmake --build --preset bench`). Times are the best
# wall-clock seconds of RUNS runs (default 5; the baselines run once), taken
# by bench/timeit without a shell in between, the program and the floor in
# turns; peak memory is the largest resident set of the program's runs. The
# inputs and outputs take up to about 1.3 GB of temporary disk (under
# $TMPDIR, default /tmp) at a time.
set -euo pipefail
build=$(readlink -f "${1:-build/bench}")
shift || true
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(primesum scoresheet hexdigits capwords rootstep)
runs=${RUNS:-5}
bin="$build/bin"
base="$build/bench"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "bench: up to about 1.3 GB of temporary files in $work (free: $(df -h --output=avail "$work" | tail -n 1 | tr -d ' '))" >&2

# best_time INPUT OUTPUT PROGRAM...: sets $best, the best wall time of $runs
# runs in seconds, and $rss, the largest peak resident set in KiB.
best_time() {
  read -r best rss < <("$base/timeit" "$runs" "$@")
}

# ratio SLOWER FASTER: how many times FASTER the SLOWER time is, as "N.N×".
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f×", a / b; else printf "–" }'; }
add() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a + b }'; }

echo "processor: $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) processors"
row_format='%-32s %9s %10s %12s %9s %-7s %10s %9s %10s %9s %10s %10s %10s %14s\n'
printf "$row_format" case "ours s" "peak KiB" "bytes out" "floor s" "floor" ours/floor "cat s" ours/cat \
  "1 cpu s" "1cpu/floor" "1cpu KiB" "baseline s" baseline/ours

# lower A B: the smaller of two times, A empty counting as none.
lower() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }

# compare LABEL INPUT_FILE PROGRAM BASELINE|- FLOOR [FILE]
# FLOOR is what the floor copies: out, in, or in+out. FILE names the file
# the program writes in its working directory, when it writes there instead
# of to standard output. The program and the floor are timed in turns, one
# run of each per round, so that a machine whose speed drifts while a row
# is measured weighs on both alike; the floor is the sum of the best time
# of each copy.
compare() {
  local label=$1 input=$2 program=$3 baseline=$4 floor_of=$5 file=${6:-}
  local ours='' one='' ours_rss=0 one_rss=0 floor_out='' floor_in='' floor=0 cat_time theirs=– versus=– mark='' time rss
  cd "$work"
  # A first run gives the output the floor copies.
  "$base/timeit" 1 "$input" "$work/out.ours" "$bin/$program" >/dev/null
  [ -z "$file" ] || cp "$work/$file" "$work/out.saved"
  [ -n "$file" ] || cp "$work/out.ours" "$work/out.saved"
  for ((round = 0; round < runs; round++)); do
    # The file the program writes goes, like its standard output, before
    # the run and outside its timing.
    [ -z "$file" ] || rm -f "$work/$file"
    read -r time rss < <("$base/timeit" 1 "$input" "$work/out.ours" "$bin/$program")
    ours=$(lower "$ours" "$time")
    [ "$rss" -le "$ours_rss" ] || ours_rss=$rss
    [ -z "$file" ] || rm -f "$work/$file"
    read -r time rss < <(taskset -c 0 "$base/timeit" 1 "$input" "$work/out.ours" "$bin/$program")
    one=$(lower "$one" "$time")
    [ "$rss" -le "$one_rss" ] || one_rss=$rss
    if [ "$floor_of" != in ]; then
      read -r time rss < <("$base/timeit" 1 "$work/out.saved" "$work/out.copy" /bin/dd bs=128K status=none)
      floor_out=$(lower "$floor_out" "$time")
    fi
    if [ "$floor_of" != out ]; then
      read -r time rss < <("$base/timeit" 1 "$input" "$work/out.copy" /bin/dd bs=128K status=none)
      floor_in=$(lower "$floor_in" "$time")
    fi
  done
  [ -z "$file" ] || mv "$work/$file" "$work/out.ours"
  [ -z "$floor_out" ] || floor=$(add "$floor" "$floor_out")
  [ -z "$floor_in" ] || floor=$(add "$floor" "$floor_in")
  best_time "$work/out.saved" "$work/out.cat" /bin/cat
  cat_time=$best
  rm -f "$work/out.copy" "$work/out.cat"
  if [ "$baseline" != - ]; then
    local keep=$runs
    runs=1 best_time "$input" "$work/out.base" "$base/$baseline"
    runs=$keep theirs=$best
    [ -z "$file" ] || mv "$work/$file" "$work/out.base"
    cmp -s "$work/out.base" "$work/out.ours" || mark='  OUTPUT DIFFERS'
    versus=$(ratio "$theirs" "$ours")
    rm -f "$work/out.base"
  fi
  printf "$row_format" "$label" "$ours" "$ours_rss" "$(stat -c %s "$work/out.ours")" "$floor" "$floor_of" \
    "$(ratio "$ours" "$floor")" "$cat_time" "$(ratio "$ours" "$cat_time")" "$one" "$(ratio "$one" "$floor")" \
    "$one_rss" "$theirs" "$versus"
  [ -z "$mark" ] || echo "$mark"
  rm -f "$work/out.ours" "$work/out.saved"
  cd - >/dev/null
}

for program in "${programs[@]}"; do
  case $program in
    primesum)
      echo '4 2000000' >"$work/small.in"
      compare "primesum 4 2000000" "$work/small.in" primesum primesum_baseline out
      echo '2147443648 2147483646' >"$work/top20k.in"
      compare "primesum 20,000 at the top" "$work/top20k.in" primesum primesum_baseline out
      echo '4 20000000' >"$work/big.in"
      compare "primesum 4 20000000" "$work/big.in" primesum - out
      echo '2147000000 2147483646' >"$work/top.in"
      compare "primesum 2147000000 2147483646" "$work/top.in" primesum - out
      ;;
    scoresheet)
      # A class of N students with scores of one decimal, and 5 corrections.
      make_class() {
        awk -v n="$1" 'BEGIN {
          srand(1); print n
          for (i = 1; i <= n; i++)
            printf "S%07d Name%d %.1f %.1f %.1f %.1f\n", i, i, rand()*100, rand()*100, rand()*100, rand()*100
          print 5
          for (i = 1; i <= 5; i++) printf "S%07d Math %.1f\n", i * 7, rand()*100
        }'
      }
      make_class 20000 >"$work/class20k.in"
      compare "scoresheet 20,000 students" "$work/class20k.in" scoresheet scoresheet_baseline out
      make_class 1000000 >"$work/class1m.in"
      compare "scoresheet 1,000,000 students" "$work/class1m.in" scoresheet - out
      # The same class under an address-space limit, on every processor,
      # $runs times: whether a helper thread's memory comes in time to
      # matter varies from run to run.
      "$bin/scoresheet" <"$work/class1m.in" >"$work/out.free"
      whole=0 failure=''
      for ((round = 0; round < runs; round++)); do
        limited=0
        (ulimit -v 110000 && exec "$bin/scoresheet" <"$work/class1m.in" >"$work/out.limited" 2>"$work/err.limited") ||
          limited=$?
        if [ "$limited" -eq 0 ] && cmp -s "$work/out.free" "$work/out.limited"; then
          whole=$((whole + 1))
        else
          failure=" (status $limited: $(head -c 200 "$work/err.limited" | tr '\n' ' '))"
        fi
      done
      echo "scoresheet 1,000,000 students under ulimit -v 110000, $(nproc) processors: $whole of $runs runs whole, the same output$failure"
      rm -f "$work/out.free" "$work/out.limited" "$work/err.limited"
      ;;
    hexdigits)
      awk 'BEGIN { srand(2); n = 2000000; print n
        for (i = 0; i < n; i++) printf "%d\n", int(rand() * 4294967296) - 2147483648 }' >"$work/hex.in"
      compare "hexdigits 2,000,000 numbers" "$work/hex.in" hexdigits hexdigits_baseline in+out
      ;;
    capwords)
      # 200 MB of mixed text: short words, digits, punctuation, blanks, tabs,
      # line ends and bytes 0x80-0xFF.
      awk 'BEGIN { srand(3); split("the a of and to in is it you that he was for on are with as I his they", w, " ")
        piece[0] = " "; piece[1] = "  "; piece[2] = ". "; piece[3] = ", "; piece[4] = "\t"; piece[5] = "\n"
        piece[6] = " 1234 "; piece[7] = " \xd6\xd0\xce\xc4 "; piece[8] = "-"; piece[9] = " (x) "
        line = ""
        for (i = 0; i < 4000; i++) line = line w[int(rand() * 20) + 1] piece[int(rand() * 10)]
        for (n = 0; n < 200000000; n += length(line)) printf "%s", line }' >"$work/text.in"
      compare "capwords 200 MB of text" "$work/text.in" capwords capwords_baseline in 'd:\test.txt'
      ;;
    rootstep)
      : >"$work/empty.in"
      compare "rootstep" "$work/empty.in" rootstep - out
      ;;
  esac
done
