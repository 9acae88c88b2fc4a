// --help, --version, the one-line error exit, and running a program over the process.
#include "console/program.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "console/failure.hpp"
#include "console/messages.hpp"
#include "console/system.hpp"

#ifndef CONSOLETOOLS_VERSION
#error "the build defines CONSOLETOOLS_VERSION from the project's version"
#endif

namespace console {
namespace {

// The name the run in progress speaks under, for notice().
std::string_view speaking_name;

ErrorLines error_lines = system::write_error_line;

bool ends_with_exe(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view tail = name.substr(name.size() - 4);
  constexpr std::string_view kExe = ".exe";
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] + 32) : tail[i];
    if (c != kExe[i]) return false;
  }
  return true;
}

int write_failed(std::string_view name, const WriteError& error) {
  if (!error.reader_gone()) {
    // Put together without the heap, like the line itself.
    char message[512];
    report(name, std::string_view(message, format_to(message, _("write error: %s"), {error.what()})));
  }
  return 1;
}

// --help: what the program does, its options, the examples this
// platform's shell runs, and where the manual is.
std::string help_text(std::string_view name, const About& about) {
  const system::HelpEnd end = system::help_end(about.examples, about.windows_examples);
  return format(_(about.help), {name}) + "\n" + _(end.options) + "\n" + format(_(end.examples), {name}) + "\n" +
         format(_(end.manual), {name, about.name});
}

// Input::give_back after the run has failed: a failure of its own goes
// unreported, as the run's failure is the one line said.
void give_back_quietly(std::optional<Input>& input) noexcept {
  if (!input) return;
  try {
    input->give_back();
  } catch (...) {
  }
}

// --help and --version: the text goes to standard output, nothing is read
// and no file is touched.
int about_program(std::string_view name, bool version_asked, const About& about) {
  try {
    const std::string text =
        version_asked
            ? std::string(name) + " (consoletools) " + std::string(version()) + "\n" +
                  _("Copyright (C) 2026 The consoletools developers.\n"
                    "License MIT: <https://opensource.org/licenses/MIT>.\n"
                    "This is free software: you are free to change and redistribute it.\n"
                    "There is NO WARRANTY, to the extent permitted by law.\n")
            : help_text(name, about);
    const auto sink = system::standard_output(nullptr);
    sink->write_message(text);
    sink->finish();
  } catch (const WriteError& error) {
    return write_failed(name, error);
  }
  return 0;
}

// The command line: help and version answered, anything else the program
// does not take refused, nothing read and no file touched; the status, or
// nothing when the program is to run.
std::optional<int> answer_arguments(const Request& request, std::string_view name, const About& about) {
  switch (request.action) {
    case Request::Action::run:
      return std::nullopt;
    case Request::Action::help:
    case Request::Action::version:
      return about_program(name, request.action == Request::Action::version, about);
    case Request::Action::refuse: {
      const auto [what, pointer] = refusal(request, name);
      report(name, what);
      error_lines(pointer);
      return 1;
    }
  }
  return 1;
}

}  // namespace

std::string_view version() { return CONSOLETOOLS_VERSION; }

std::string_view program_name_of(std::string_view path, bool windows, std::string_view fallback) {
  const auto is_separator = [windows](char c) { return c == '/' || (windows && c == '\\'); };
  while (path.size() > 1 && is_separator(path.back())) path.remove_suffix(1);
  std::size_t start = path.size();
  while (start > 0 && !is_separator(path[start - 1])) --start;
  if (start < path.size()) path.remove_prefix(start);
  if (windows && ends_with_exe(path) && path.size() > 4) path.remove_suffix(4);
  if (path.empty() || (path.size() == 1 && is_separator(path[0]))) return fallback;
  return path;
}

void report(std::string_view name, std::string_view message) {
  // Put together without the heap: this runs when memory has run out too.
  char line[1024];
  std::size_t size = 0;
  for (const std::string_view piece : {name, std::string_view(": "), message}) {
    const std::size_t n = std::min(piece.size(), sizeof line - size);
    std::memcpy(line + size, piece.data(), n);
    size += n;
  }
  error_lines(std::string_view(line, size));
}

ErrorLines set_error_lines(ErrorLines lines) { return std::exchange(error_lines, lines); }

void notice(Output& out, std::string_view message) {
  out.flush();
  notice(message);
}

void notice(std::string_view message) { report(speaking_name, message); }

int run(std::string_view name, Source& source, Sink& sink, Program program, const Options& options) {
  speaking_name = name;
  // The output buffer comes first: once it exists, whatever the program
  // produced can be written out whatever goes wrong later.
  std::unique_ptr<Output> output;
  try {
    output = std::make_unique<Output>(sink, options.output);
  } catch (const std::bad_alloc&) {
    report(name, _("out of memory"));
    return 1;
  }
  // The message is kept without the heap, which may be what ran out.
  char message[1024];
  std::size_t length = 0;
  const auto keep = [&](const char* text) {
    length = std::min(std::strlen(text), sizeof message);
    std::memcpy(message, text, length);
  };
  // A seekable standard input is left just past the last byte the
  // program consumed, so that a command after it on the same input reads
  // on from there: after a failure too, past the offending token, where
  // the input can still be moved (that failing is not reported over the
  // run's own failure).
  std::optional<Input> input;
  try {
    input.emplace(source, output.get(), options.input, options.read_ahead);
    program(*input, *output);
    input->give_back();
    output->finish();
    return 0;
  } catch (const WriteError& error) {
    give_back_quietly(input);
    return write_failed(name, error);
  } catch (const Failure& error) {
    keep(error.what());
  } catch (const std::bad_alloc&) {
    keep(_("out of memory"));
  }
  give_back_quietly(input);
  // What was written before the failure stays written. When even that
  // cannot be written, the failure to write it is the one line reported.
  try {
    output->finish();
  } catch (const WriteError& error) {
    return write_failed(name, error);
  } catch (const Failure& error) {
    keep(error.what());
  } catch (const std::bad_alloc&) {
    keep(_("out of memory"));
  }
  report(name, std::string_view(message, length));
  return 1;
}

namespace {

// The whole of a main, writing `file` (created before anything is read)
// or, when that is null, standard output. Memory may run out anywhere
// before run() takes over, in the messages, the terminal, --help or the
// source and the sink, and it is caught here, in one place: the run then
// ends with its one line like any other, under the name it was started
// under, which takes no memory.
int main_of(int argc, char** argv, const About& about, const char* file, Program program, const Options& options) {
  system::prepare();
  const std::string_view name = system::program_name(argc, argv, about.name);
  try {
    const Request request = system::read_arguments(argc, argv);
    system::prepare_messages(/*to_output=*/request.about());
    if (const auto answered = answer_arguments(request, name, about)) return *answered;
    const auto terminal = system::typing_terminal();
    if (terminal != nullptr) terminal->make_active();
    std::unique_ptr<Sink> sink;
    if (file != nullptr) {
      std::string reason;
      sink = system::create_file(file, reason);
      if (sink == nullptr) {
        report(name, format(_("cannot open '%s': %s"), {file, reason}));
        return 1;
      }
    }
    const auto source = system::standard_input(terminal.get(), options.mark_lost);
    if (sink == nullptr) sink = system::standard_output(terminal.get());
    return run(name, *source, *sink, program, options);
  } catch (const std::bad_alloc&) {
    report(name, _("out of memory"));
    return 1;
  }
}

}  // namespace

int main_stdout(int argc, char** argv, const About& about, Program program, const Options& options) {
  return main_of(argc, argv, about, nullptr, program, options);
}

int main_file(int argc, char** argv, const About& about, const char* file, Program program,
              const Options& options) {
  return main_of(argc, argv, about, file, program, options);
}

}  // namespace console
