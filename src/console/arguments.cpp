// The command line read as GNU tools read theirs, or as Windows tools do.
#include "console/arguments.hpp"

#include "console/charset.hpp"
#include "console/messages.hpp"

namespace console {
namespace {

// An argument as a message quotes it: control bytes escaped, so that the
// line stays one line, and bytes that are no character of the messages'
// set, so that it stays text of that set.
std::string shown(std::string_view argument) {
  return escaping_controls(argument, [](std::string_view run) { return in_message_set(run); });
}

Request answered(Request::Action action) { return {action, nullptr, {}, nullptr}; }

Request gnu(std::span<const std::string_view> arguments, bool posixly_correct) {
  const auto refuse = [](const char* what, std::string_view argument) {
    return Request{Request::Action::refuse, what, std::string(argument),
                   N_("Try '%s --help' for more information.")};
  };
  std::string_view operand;
  bool operands = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--") {
      // The end of the options: whatever follows is an operand.
      if (!operands && i + 1 < arguments.size()) {
        operand = arguments[i + 1];
        operands = true;
      }
      break;
    }
    if (operands && posixly_correct) break;  // the options end at the first operand
    if (argument.starts_with("--")) {
      const std::string_view given = argument.substr(2);
      const std::size_t equals = given.find('=');
      const std::string_view option = given.substr(0, equals);
      // Any start of an option's name is that option. The two start with
      // different letters, so only the empty start ("--=", "--=x") names
      // both: ambiguous.
      if (option.empty()) return refuse(N_("option '%s' is ambiguous; possibilities: '--help' '--version'"), argument);
      const auto names = [option](std::string_view full) { return full.starts_with(option); };
      const bool help = names("help");
      if (!help && !names("version")) return refuse(N_("unrecognized option '%s'"), argument);
      if (equals != std::string_view::npos) {
        return refuse(N_("option '%s' doesn't allow an argument"), help ? "--help" : "--version");
      }
      return answered(help ? Request::Action::help : Request::Action::version);
    }
    if (argument.size() > 1 && argument[0] == '-') {
      // No short options: the first letter is the one not known.
      return refuse(N_("invalid option -- '%s'"), argument.substr(1, 1));
    }
    if (!operands) {
      operand = argument;
      operands = true;
    }
  }
  if (operands) return refuse(N_("extra operand '%s'"), operand);
  return {};
}

Request windows_tools(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return {};
  const std::string_view first = arguments.front();
  if (first == "/?" || first == "--help") return answered(Request::Action::help);
  if (first == "--version") return answered(Request::Action::version);
  return {Request::Action::refuse, N_("invalid argument/option - '%s'"), std::string(first),
          N_("Type \"%s /?\" for usage.")};
}

}  // namespace

Request read_arguments(std::span<const std::string_view> arguments, bool windows, bool posixly_correct) {
  return windows ? windows_tools(arguments) : gnu(arguments, posixly_correct);
}

std::pair<std::string, std::string> refusal(const Request& request, std::string_view name) {
  return {format(_(request.what), {shown(request.argument)}), format(_(request.pointer), {shown(name)})};
}

}  // namespace console
