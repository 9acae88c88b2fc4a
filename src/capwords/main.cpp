// capwords's main: its --help text, bound to the process by the console layer.
#include "capwords/capwords.hpp"
#include "console/messages.hpp"
#include "console/program.hpp"

namespace {

const console::About kAbout{"capwords",
                            console::N_(R"(Usage: %1$s < TEXT

Copies standard input into the file 'd:\test.txt' (on Windows, test.txt at
the top of drive D; elsewhere the file of that name, backslash included, in
the current directory), writing the first letter of each word as a capital.
Only a space ends a word; between words, spaces and periods are kept and
every other byte but a letter is dropped. The file is created or emptied
first; nothing is written to the console.
)"),
                            console::N_(R"(Example:
  $ echo 'hello world. end. next' | %1$s; cat 'd:\test.txt'
  Hello World. End. Next
)"),
                            console::N_(R"(Example, in a console (cmd.exe):
  > echo hello world. end. next | %1$s
  > type D:\test.txt
  Hello World. End. Next
)")};

}  // namespace

int main(int argc, char** argv) {
  // Its work per byte is light: reading ahead on a second thread only moves
  // the waiting (measured 13 % slower on 200 MB), so it reads its input on
  // the program's own thread, and only its file is written behind. What
  // is typed that GBK text cannot carry (a character GBK cannot hold, a
  // byte that is no character) is left out, as it keeps no text of its own
  // to report.
  return console::main_file(argc, argv, kAbout, capwords::kFileName, capwords::run,
                            {.input = capwords::kBlockSize, .read_ahead = false, .mark_lost = false});
}
