// scoresheet's main: its --help text, bound to the process by the console layer.
#include "console/messages.hpp"
#include "console/program.hpp"
#include "scoresheet/scoresheet.hpp"

namespace {

// The program's name and three texts, each marked with console::N_; %1$s is a positional printf
// conversion, so every place it appears takes the same first argument. In the first example, the
// one student's total is 90 + 80 + 70 + 61 = 301 and the average 301 / 4 = 75.25, so the ordered
// table has that single row.
const console::About kAbout{"scoresheet",
                            console::N_(R"(Usage: %1$s < CLASS

Asks for a number of students and reads one record per student: student
number, name, and the English, Math, Physics and C scores. Prints the score
table, asks for corrections (student number, subject, score), then prints
the corrected table, each student's total and average, and the class
ordered by average, the lowest first. A correction's subject is English,
Math, Physics or C, written exactly so; a correction with another subject,
or with a student number nobody has, changes nothing (typed at a terminal,
it is asked for again). Its text is GBK: files and pipes carry GBK bytes,
and a terminal shows it, and what is typed there, in the terminal's own
character set. Bad input gets one line on standard error and exit status
1; typed at a terminal, a field that does not read is named and asked for
again instead.
)"),
                            console::N_(R"(Example:
  $ printf '1\nS1 Ann 90 80 70 61\n0\n' | %1$s | iconv -f GBK -t UTF-8
)"),
                            console::N_(R"(Examples, in a console (cmd.exe), the input on one line or from a file:
  > echo 1 S1 Ann 90 80 70 61 0 | %1$s
  > %1$s < class.txt > scores.txt
class.txt and scores.txt are GBK text: code page 936, "ANSI" in Notepad on
a Chinese Windows.
)")};

}  // namespace

// Hands the arguments, kAbout and scoresheet::run to console::main_stdout, whose result becomes
// the exit status.
int main(int argc, char** argv) { return console::main_stdout(argc, argv, kAbout, scoresheet::run); }
