// hexdigits's main: its --help text, bound to the process by the console layer.
#include "console/messages.hpp"
#include "console/program.hpp"
#include "hexdigits/hexdigits.hpp"

namespace {

// The program's name, then its usage text and two examples. The examples follow from run: 26 is
// 0x1A, and -1 taken modulo 2^32 is 0xFFFFFFFF, so each number prints as eight blank-separated
// digits.
const console::About kAbout{"hexdigits",
                            console::N_(R"(Usage: %1$s < NUMBERS

Asks for a count, then reads that many integers (-2147483648 to 4294967295)
and writes each as the eight hexadecimal digits of its 32-bit pattern,
separated by blanks, as soon as it is read. The prompts are Chinese: GBK
bytes in files and pipes, shown in the terminal's own character set at a
terminal. Bad input gets one line on standard error and exit status 1;
typed at a terminal, a count or number that does not read is named and
asked for again instead.
)"),
                            console::N_(R"(Example:
  $ printf '2\n26 -1\n' | %1$s | tail -n 2
  0 0 0 0 0 0 1 A
  F F F F F F F F
)"),
                            console::N_(R"(Example, in a console (cmd.exe):
  > echo 2 26 -1 | %1$s
  (the two prompts, on one line)
  0 0 0 0 0 0 1 A
  F F F F F F F F
)")};

}  // namespace

// Overload resolution against main_stdout's parameter picks hexdigits::run. What main_stdout
// returns is the process's exit status.
int main(int argc, char** argv) { return console::main_stdout(argc, argv, kAbout, hexdigits::run); }
