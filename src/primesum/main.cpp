// primesum's main: its --help text, bound to the process by the console layer.
#include "console/messages.hpp"
#include "console/program.hpp"
#include "primesum/primesum.hpp"

namespace {

// Both examples read the same pair. cmd.exe's echo keeps quotes as typed, so its form leaves them
// out. In both, 4 is written as 4=2+2 directly, and 6 and 8 each take the smallest odd addend that
// works, 3.
const console::About kAbout{"primesum",
                            console::N_(R"(Usage: %1$s < PAIRS

Reads pairs of integers from standard input. For each pair it walks the
numbers from the first to the second in steps of two and writes each one as
"n=j+k", the sum of two numbers that pass its prime test, with the smallest
j; an empty line ends each pair. Input ends at end of file or at a pair
whose first number is 0. Bad input gets one line on standard error and
exit status 1; typed at a terminal, a number that does not read is named
and asked for again instead.
)"),
                            console::N_(R"(Example:
  $ echo '4 8' | %1$s
  4=2+2
  6=3+3
  8=3+5
)"),
                            console::N_(R"(Example, in a console (cmd.exe):
  > echo 4 8 | %1$s
  4=2+2
  6=3+3
  8=3+5
)")};

}  // namespace

int main(int argc, char** argv) {
  // The console layer is handed the help text, primesum::run (which reads the pairs and writes the
  // lines), and the output block size, and main returns its status.
  return console::main_stdout(argc, argv, kAbout, primesum::run, {.output = primesum::kOutputBlock});
}
