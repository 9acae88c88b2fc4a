// rootstep's main: its --help text, bound to the process by the console layer.
#include "console/messages.hpp"
#include "console/program.hpp"
#include "rootstep/rootstep.hpp"

namespace {

const console::About kAbout{"rootstep",
                            console::N_(R"(Usage: %1$s

Prints the real root of 3x^3 - 4x^2 - 5x + 13, found by Newton's method
from 2, with six decimals. Reads nothing.
)"),
                            console::N_(R"(Example:
  $ %1$s
  -1.548910
)"),
                            console::N_(R"(Example, in a console (cmd.exe):
  > %1$s
  -1.548910
)")};

}  // namespace

int main(int argc, char** argv) { return console::main_stdout(argc, argv, kAbout, rootstep::run); }
