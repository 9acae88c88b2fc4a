// What the programs need from the operating system, in one place: each
// platform's side of it lives in posix/ or windows/, and the build picks
// one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/arguments.hpp"
#include "console/charset.hpp"
#include "console/input.hpp"
#include "console/output.hpp"
#include "console/terminal.hpp"

namespace console::system {

/// How much a program reads, and writes, on its own thread before a helper
/// thread takes over reading ahead, and writing behind, where the device
/// and the processors allow. A shorter run gains too little from the thread
/// to repay starting it and moving each block from one processor's cache
/// to the other's: a class of 20,000 students, which writes 5 MB, ran 10 %
/// slower with its tables written behind from the first block.
inline constexpr std::uint64_t kReadAheadAfter = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kWriteBehindAfter = std::uint64_t{8} << 20;

/// Readies the process before anything is read or written. On POSIX:
/// descriptors 0, 1 and 2 are made sure to be open (a closed one is opened
/// on /dev/null the other way round, so that using it still fails as it
/// would have, and no file opened later can take its place), and SIGXFSZ is
/// ignored, so a write past a file-size limit fails like any other write.
/// On Windows: no error dialogs; the standard handles are used as they are.
void prepare();

/// Whether this process may run on more than one processor at once (its
/// affinity allows it): where a helper thread gains anything.
bool spare_processor();

/// Readies the messages (console/messages.hpp): the user's language and
/// its catalogue, and the set messages are written in. On POSIX: gettext's
/// choice of language, the catalogue in share/locale beside the
/// executable's directory, and the locale's character set. On Windows: the
/// user's interface language, the catalogue built into the program, and
/// UTF-8, written as characters to a console and in the ANSI code page
/// elsewhere, in English where the messages go to a file or a pipe in a code
/// page that cannot hold the translation: `to_output` says they go to
/// standard output (--help, --version), not standard error.
void prepare_messages(bool to_output);

/// A message and its translation, as a catalogue built into a program
/// holds them (on Windows, generated from po/).
struct Translation {
  const char* message;
  const char* translated;
};

/// The name the program speaks under: the last component of argv[0] as
/// program_name_of takes it on this platform, or `fallback` (a view into
/// either). On Windows argv[0] is taken from the command line in UTF-16,
/// not from `argv`, which the ANSI code page has been through.
std::string_view program_name(int argc, char** argv, std::string_view fallback);

/// What the command line asks of the program, read as this platform's
/// tools read theirs (console/arguments.hpp); on Windows from the command
/// line in UTF-16, as program_name.
Request read_arguments(int argc, char** argv);

/// How --help ends on this platform, as messages to translate, with "%1$s"
/// for the name the program was started under and "%2$s" for its
/// manual's: `options` lists the options as this platform's command line
/// takes them (console/arguments.hpp), `examples` is the one of `posix` and
/// `windows` (a program's examples for a POSIX shell and for cmd.exe) this
/// platform's shell runs, and `manual` says where the manual is: "man NAME"
/// on POSIX, the HTML page in the folder of the programs on Windows.
struct HelpEnd {
  const char* options;
  const char* examples;
  const char* manual;
};
HelpEnd help_end(const char* posix, const char* windows);

/// GBK, the programs' own character set (code page 936), as this
/// platform's library converts it.
std::unique_ptr<Charset> gbk();

/// The terminal standard input is typed at, when what is typed there needs
/// converting to be GBK: on POSIX a terminal whose locale's set is neither
/// ASCII nor one of the GBK family; on Windows any console. Null otherwise.
std::unique_ptr<Terminal> typing_terminal();

/// Standard input, read as this platform's text stream; typed at
/// `terminal` (when given), converted to GBK, characters GBK cannot hold
/// marked when `mark_lost` and left out when not.
std::unique_ptr<Source> standard_input(Terminal* terminal, bool mark_lost);

/// Standard output, written as this platform's text stream: shown in the
/// terminal's set when it is a terminal and `terminal` is given, and else
/// with the prompt form that suits where it goes.
std::unique_ptr<Sink> standard_output(Terminal* terminal);

/// Creates or empties the file `name` and returns a sink that writes it as
/// this platform's text stream and closes it at finish(); when the file
/// cannot be opened, returns nothing and sets `reason`.
std::unique_ptr<Sink> create_file(const char* name, std::string& reason);

/// Writes `text` and a line end to standard error in one write, shown in
/// the active terminal's set when there is one and standard error is that
/// terminal (and with the codes of lost characters where it is not); gives
/// up silently when there is no standard error to write to.
void write_error_line(std::string_view text);

/// `size` bytes of zeroed memory for a large block, reserved as they are
/// asked for (no rounding up, no alignment slack), or null when there is
/// no memory for it.
void* allocate_block(std::size_t size);

/// Returns a block from allocate_block.
void free_block(void* block, std::size_t size);

}  // namespace console::system
