// capwords's main: its --help text, bound to the process by the console layer.
#include "capwords/capwords.hpp"
#include "console/program.hpp"

namespace {

constexpr console::About kAbout{"capwords", R"(Usage: {} < TEXT

Copies standard input into the file 'd:\test.txt' (on Windows, test.txt at
the top of drive D; elsewhere the file of that name, backslash included, in
the current directory), writing the first letter of each word as a capital.
Only a space ends a word; between words, spaces and periods are kept and
every other byte but a letter is dropped. The file is created or emptied
first; nothing is written to the console.

Example:
  $ echo 'hello world. end. next' | {}; cat 'd:\test.txt'
  Hello World. End. Next

More in the manual: man {}
)"};

}  // namespace

int main(int argc, char** argv) {
  // Its work per byte is light: reading ahead only moves the waiting
  // (measured 13 % slower on 200 MB), so it reads on its own thread. A
  // typed character GBK cannot hold is left out, as it keeps no text of
  // its own to report.
  return console::main_file(argc, argv, kAbout, capwords::kFileName, capwords::run,
                            {.input = capwords::kBlockSize, .read_ahead = false, .mark_lost = false});
}
