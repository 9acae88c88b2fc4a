#!/usr/bin/env bash
# wine-run (the wrapper the Windows tests run every program through) over a
# stand-in for Wine: a start that Wine could not make is made again, with
# the program's input whole, and a program that did start is never started
# a second time, whatever another Wine writes to the same file of lines.
#
#   wine_run_test.sh WINE_RUN_IN WINE_ERR_LOG_LIBRARY
set -u
template=$(readlink -f "$1")
library=$(readlink -f "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

# Whatever the wrapper keeps aside goes in here, to be looked for at the end.
mkdir tmp
export TMPDIR=$work/tmp

# The wrapper as the build makes it, but for Wine, which is the stand-in.
sed -e "s|@WINE@|$work/wine|g" -e "s|@CMAKE_BINARY_DIR@|$work|g" -e "s|@WINE_ERR_LOG_LIBRARY@|$library|g" \
  "$template" > wine-run
chmod +x wine-run

# The stand-in: its first argument says what the "program" does, and each
# start of it is counted in tries.NAME. The line Wine writes when it cannot
# start the process goes to standard error, as Wine's does, from which the
# preloaded library takes it.
cat > wine <<'EOF'
#!/usr/bin/env bash
name=$2
echo x >> "tries.$name"
tries=$(wc -l < "tries.$name")
wait_for() { for ((i = 0; i < 600; i++)); do [ -e "$1" ] && return 0; sleep 0.05; done; return 1; }
case $1 in
  cannot-start)  # NAME N [AFTER]: the first N starts fail, the first once AFTER exists
    if [ "$tries" -le "$3" ]; then
      [ -z "${4:-}" ] || wait_for "$4"
      # In one write(2) call, which the library sees, as Wine makes it.
      perl -e 'syswrite(STDERR, "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018\n")'
      touch "failed.$name"
      exit 1
    fi
    cat
    ;;
  bad-input)  # NAME [AFTER]: reads its input, says it is bad once AFTER exists
    touch "started.$name"
    cat
    [ -z "${3:-}" ] || wait_for "$3"
    echo "$name: bad input" >&2
    exit 1
    ;;
  hangs)  # NAME: waits for ever, having started (its process named in started.NAME)
    echo $$ > "started.$name.new"
    mv "started.$name.new" "started.$name"
    exec sleep 600
    ;;
esac
EOF
chmod +x wine

failures=0
check() {  # WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAILED $1: expected '$2', got '$3'"
    failures=$((failures + 1))
  fi
}
tries() { wc -l < "tries.$1" | tr -d ' '; }

# Wine could not start it twice: the third start runs, on all of the input.
: > log
printf 'abc' | WINE_ERR_LOG=$work/log ./wine-run cannot-start twice 2 > out 2> err
check "two failed starts: status" 0 $?
check "two failed starts: starts" 3 "$(tries twice)"
check "two failed starts: output" abc "$(cat out)"
check "two failed starts: standard error" "" "$(cat err)"
check "two failed starts: Wine's lines kept" 2 "$(grep -c 'failed to map the shared user data' log)"

# Three times: the run fails, and no fourth start is made. Without a file
# for Wine's lines, they are said on standard error, where the run's
# failure is looked for.
printf 'abc' | ./wine-run cannot-start never 5 > out 2> err
check "three failed starts: status" 1 $?
check "three failed starts: starts" 3 "$(tries never)"
check "three failed starts: output" "" "$(cat out)"
check "three failed starts: the lines on standard error" 3 "$(grep -c 'failed to map the shared user data' err)"

# A program that fails of itself is started once.
printf 'abc' | ./wine-run bad-input alone > out 2> err
check "bad input: status" 1 $?
check "bad input: starts" 1 "$(tries alone)"
check "bad input: output" abc "$(cat out)"
check "bad input: standard error" "alone: bad input" "$(cat err)"

# Two programs at once whose Wine lines go to one file, as in a case that
# pipes one into another: the one Wine could not start (its line written
# while the other runs) is started again; the other, which read its input
# and failed of itself meanwhile, is not.
: > log
export WINE_ERR_LOG=$work/log
./wine-run cannot-start first 1 started.second < /dev/null > out.first 2> err.first &
first=$!
printf 'xyz' | ./wine-run bad-input second failed.first > out.second 2> err.second
check "beside a failed start: status" 1 $?
wait $first
check "the failed start beside: status" 0 $?
unset WINE_ERR_LOG
check "beside a failed start: starts" 1 "$(tries second)"
check "beside a failed start: output" xyz "$(cat out.second)"
check "beside a failed start: standard error" "second: bad input" "$(cat err.second)"
check "the failed start beside: starts" 2 "$(tries first)"

# A wrapper killed (a run that hangs is ended so) leaves nothing behind.
./wine-run hangs killed < /dev/null > /dev/null 2>&1 &
killed=$!
for ((i = 0; i < 600; i++)); do [ -e started.killed ] && break; sleep 0.05; done
kill -KILL $killed
wait $killed 2>/dev/null
kill -KILL "$(cat started.killed)" 2>/dev/null
check "left behind in TMPDIR" "" "$(ls tmp)"

[ $failures = 0 ] && echo "ok: wine-run starts again only a start Wine could not make"
exit $((failures != 0))
