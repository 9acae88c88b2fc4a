// Messages: what the programs say about themselves and about what went
// wrong (help, version, error lines), as opposed to their own GBK text.
// Messages are in the user's language, from a catalogue, and in the
// character set the user's system writes messages in; the programs' text a
// message quotes is converted into that set.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "console/charset.hpp"

namespace console {

/// Marks a message for translation where it is kept (a table, a constant);
/// _() translates it where it is used.
constexpr const char* N_(const char* message) { return message; }

/// `message` in the user's language and the message set: its translation
/// from the catalogue, or `message` itself.
const char* _(const char* message);

/// How this run's messages are translated and written.
struct MessageSetup {
  /// The catalogue's translation of a message, or the message itself; none
  /// keeps every message in English.
  const char* (*translate)(const char* message) = nullptr;
  /// Makes the set messages are written in, the first time a message
  /// quotes the programs' text (most runs never do); none when that text
  /// goes into them as it is (a set of plain ASCII).
  std::function<std::unique_ptr<Charset>()> make_set;
  /// Makes GBK, to read the programs' text with, likewise.
  std::function<std::unique_ptr<Charset>()> make_gbk;
};

/// Makes `setup` this run's (the platform's side of the console layer calls
/// this once, before anything is read). Until then messages are English and
/// quote the programs' text as it is.
void use_messages(MessageSetup setup);

/// `pattern` with each "%s" replaced by the next of `args`, each "%N$s" by
/// the Nth (from 1), and "%%" by "%": the forms a catalogue's translator may
/// use to put the parts in another order.
std::string format(std::string_view pattern, std::initializer_list<std::string_view> args);
/// The same with the arguments in a span.
std::string format(std::string_view pattern, std::span<const std::string_view> args);

/// The same into `out` without the heap, cut short where it is full;
/// returns the length written.
std::size_t format_to(std::span<char> out, std::string_view pattern, std::initializer_list<std::string_view> args);

/// What a message quotes of the programs' text `text`: converted from GBK
/// (or from UTF-8, when `utf8`) into the message set. A byte that is no
/// character, and a stray typed byte, is written as its escape ("\xE9"); a
/// character the set cannot hold, and a typed character marked as lost
/// (console/terminal.hpp), as its code ("U+1F600") where the set has no
/// place for it. Without a message set (a set of plain ASCII) the text
/// goes as it is, but for the marks.
std::string in_message(std::string_view text, bool utf8 = false);

/// `text` as a message quotes it: each control byte (below 0x20, and 0x7F)
/// as its escape ("\x0A"), so that the line stays one line, and the runs
/// between them as `runs` makes them (in_message, in_message_set).
template <class Runs>
std::string escaping_controls(std::string_view text, Runs&& runs) {
  std::string out;
  while (!text.empty()) {
    std::size_t run = 0;
    while (run < text.size() && static_cast<unsigned char>(text[run]) >= 0x20 && text[run] != 0x7f) ++run;
    out += runs(text.substr(0, run));
    if (run == text.size()) break;
    append_escape(static_cast<unsigned char>(text[run]), out);
    text.remove_prefix(run + 1);
  }
  return out;
}

/// What a message quotes of `text` that is in the message set already (a
/// command line's argument): each character of the set as it is, and a
/// byte that is none as its escape ("\xFF"); as it is in a set of plain
/// ASCII.
std::string in_message_set(std::string_view text);

}  // namespace console
