// Binding a program's logic to the process: standard input, an output sink,
// --help and --version, and the one-line error exit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/input.hpp"
#include "console/output.hpp"

namespace console {

/// A program's logic, reading from an Input and writing to an Output.
using Program = void (*)(Input&, Output&);

/// What a program says about itself. Its texts are marked for translation
/// (console/messages.hpp); in them "%1$s" stands for the name it was
/// started under. --help writes `help`, the examples this platform's shell
/// runs, and where the manual is (system::help_end).
struct About {
  /// The name it speaks under when argv[0] has none, and its manual's.
  std::string_view name;
  /// The usage and what the program does.
  const char* help;
  /// Examples as a POSIX shell runs them.
  const char* examples;
  /// The same as a Windows console, cmd.exe, runs them.
  const char* windows_examples;
};

/// The project's version, "X.Y".
std::string_view version();

/// The last component of the path `argv0`: after the last '/', and on
/// Windows after the last '/' or '\\' and without a final ".exe" in any
/// case; `fallback` when that leaves nothing. A view into `argv0` or
/// `fallback`: nothing is allocated, so the name is there for the line of a
/// run that has no memory from the start.
std::string_view program_name_of(std::string_view argv0, bool windows, std::string_view fallback);

/// Writes "<name>: <message>" and a line end to standard error.
void report(std::string_view name, std::string_view message);

/// Where report() writes its lines, without the line end:
/// system::write_error_line, unless a test has put its own in its place.
using ErrorLines = void (*)(std::string_view line);
/// Makes `lines` where report() writes, and returns what was there before.
ErrorLines set_error_lines(ErrorLines lines);

/// Says something on standard error that does not end the run: flushes
/// `out`, so what the line is about shows first, then writes "<name>:
/// <message>", the name being the one run() speaks under.
void notice(Output& out, std::string_view message);

/// notice() where there is no output to flush first.
void notice(std::string_view message);

/// How a program's bytes are moved: input read `input` bytes at a time,
/// output written `output` bytes at a time, whether reading ahead on a
/// thread of its own pays for this program (where the source allows it),
/// and whether a typed character that GBK cannot hold is marked in the
/// input, for the program to report, or left out (console/terminal.hpp).
struct Options {
  std::size_t input = Input::kDefaultCapacity;
  std::size_t output = Output::kDefaultCapacity;
  bool read_ahead = true;
  bool mark_lost = true;
};

/// Runs `program` over `source` and `sink`, then flushes and finishes the
/// sink. Returns the exit status: 0, or 1 after one line on stderr when the
/// program failed, memory ran out or a write failed. Output written before a
/// failure stays written. A reader that went away (a broken pipe) ends the
/// run with status 1 and no message, as a filter whose reader has gone.
int run(std::string_view name, Source& source, Sink& sink, Program program, const Options& options = {});

/// The whole of a program's main() for a program that writes standard
/// output: readies the process, answers a lone --help or --version, and
/// otherwise runs `program` over standard input and output.
int main_stdout(int argc, char** argv, const About& about, Program program, const Options& options = {});

/// The same for a program that writes the file `file` instead: the file is
/// created or emptied before anything is read; when it cannot be, the run
/// fails at once, reading nothing.
int main_file(int argc, char** argv, const About& about, const char* file, Program program,
              const Options& options = {});

}  // namespace console
