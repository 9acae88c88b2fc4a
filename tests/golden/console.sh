# Sourced by the golden cases that type at a Windows console: Wine started
# in a UTF-8 pseudo-terminal gives the program one (code page 437), which
# reads keys, so each line is typed with Enter (CR) once the program is
# waiting for it.
#
# type_at_the_console TYPED SHOWN ASKED: writes the lines of the file TYPED,
# each ended by Enter (CR), once the file SHOWN holds the bytes ASKED and
# Wine's console has put the terminal named in .terminal (which the command
# run in it writes with `tty > .terminal`) in raw mode, three minutes at
# most. The console does that only when the program first reads, a moment
# after the prompt shows: a line typed before reaches the terminal's line
# editing, which echoes it and turns its CR into a line feed, and the
# console then takes it for a line not yet ended. An empty TYPED is not
# waited for: there the program may never read.
type_at_the_console() {
  local typed=$1 shown=$2 asked=$3 deadline
  if [ -s "$typed" ]; then
    for ((deadline = SECONDS + 180; SECONDS < deadline; )); do
      if LC_ALL=C grep -q "$asked" "$shown" 2>/dev/null && [ -s .terminal ] &&
        stty -F "$(cat .terminal)" -a 2>/dev/null | grep -q -- '-icanon'; then
        break
      fi
      sleep 0.05
    done
  fi
  tr '\n' '\r' < "$typed"
}

# at_the_console TYPED SHOWN ASKED COMMAND: runs COMMAND (a bash command
# line that starts "$PROGRAM") in a pseudo-terminal 200 columns wide, so no
# line of the program's wraps; types the lines of the file TYPED once the
# file SHOWN (console.txt, what the console shows, or a file the program's
# output goes to) holds the bytes ASKED and the console reads
# (type_at_the_console); and writes what the console showed, the typed
# lines it echoes among it: its cursor codes taken out (a move right is a
# blank), and CRs, trailing blanks and script's own lines too. A run that
# has not ended after five minutes is stopped.
at_the_console() {
  local typed=$1 shown=$2 asked=$3 command=$4
  rm -f console.txt .terminal "$shown"
  type_at_the_console "$typed" "$shown" "$asked" |
    timeout 300 script -qfec "tty > .terminal; stty cols 200; $command" console.txt > /dev/null
  perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\r//g; s/ +$//' console.txt |
    grep -av '^Script ' | sed '$d'  # and the empty line script ends with
}

# against_the_right_typing ROWS: for a case whose file typed holds mistakes
# and whose file right holds the same typed right: types typed at the
# console, and writes the lines that ask for a value again and the status;
# then whether the table rows shown (lines that match the extended regular
# expression ROWS) are those of a pipe run of right, and whether typed
# with the output in a file, the file is the very bytes of that run.
against_the_right_typing() {
  local rows=$1 asked
  asked=$(printf '\xe4\xba\xba\xe6\x95\xb0')  # "人数", in the first prompt
  at_the_console "$CASE/typed" console.txt "$asked" '"$PROGRAM"; echo "status $?"' > tty.out
  grep -aE "^($(basename "$PROGRAM"): |status )" tty.out
  iconv -f UTF-8 -t GBK "$CASE/right" | "$PROGRAM" > right.out
  iconv -f GBK -t UTF-8 right.out | perl -pe 's/\r//g; s/ +$//' | grep -aE "$rows" > right.shown
  grep -avxF -f "$CASE/typed" tty.out | grep -aE "$rows" > tty.shown  # the rows, without the typed lines
  cmp tty.shown right.shown && echo "the tables: the $(wc -l < right.shown) rows of the right typing"
  at_the_console "$CASE/typed" typed.out "$(printf '\xc8\xcb\xca\xfd')" '"$PROGRAM" > typed.out' > /dev/null
  cmp typed.out right.out && echo "typed into a file: the same $(wc -c < typed.out) bytes"
}
