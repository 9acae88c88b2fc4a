// The command line: the programs take no arguments but the requests for
// their help and version, and refuse anything else as the tools of each
// system do.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace console {

/// What a program's command line asks of it. It is read before the
/// messages are ready (where they go depends on it), so a refusal keeps its
/// words as messages marked for translation, put together by refusal().
struct Request {
  enum class Action { run, help, version, refuse };
  Action action = Action::run;
  /// For refuse: the line that says what is not taken, with "%s" for
  /// `argument`, and the line that says where the help is, with "%s" for
  /// the program's name; both marked with N_().
  const char* what = nullptr;
  std::string argument;
  const char* pointer = nullptr;

  /// Whether the run only answers --help or --version.
  bool about() const { return action == Action::help || action == Action::version; }
};

/// Reads `arguments`, the command line after the program's name, as the
/// tools of the system read theirs, `windows` saying which. On POSIX, as
/// GNU getopt_long with the long options --help and --version and no short
/// ones: an option may be shortened to any start of its name (--he),
/// options are taken in order and the first asked for is answered, "--"
/// ends them, and an operand (any argument left, "-" too) is refused once
/// the options are taken ("extra operand"), as are an unknown option, an
/// ambiguous one ("--=", which names both) and an argument given to one
/// ("Try 'NAME --help' for more information."). With `posixly_correct`
/// (POSIXLY_CORRECT in the environment, whatever its value) the options end
/// at the first operand, so "foo --help" refuses foo.
/// On Windows the first argument decides: /? and --help ask for the help
/// and --version for the version, and anything else is an invalid argument
/// or option ("Type "NAME /?" for usage.").
Request read_arguments(std::span<const std::string_view> arguments, bool windows, bool posixly_correct = false);

/// The two lines of a refused request, in the user's language: what is not
/// taken (it follows the program's name on its line), and where the help
/// of the program called `name` is. The argument is shown with its control
/// bytes escaped, so each stays one line.
std::pair<std::string, std::string> refusal(const Request& request, std::string_view name);

}  // namespace console
