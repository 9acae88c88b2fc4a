// Messages translated, put together and given the programs' text in their set.
#include "console/messages.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "console/terminal.hpp"

namespace console {
namespace {

MessageSetup setup;
// The sets setup makes, once a message needs them; `made` once tried.
std::unique_ptr<Charset> message_set;
std::unique_ptr<Charset> gbk_set;
bool made = false;

void make_sets() {
  if (made) return;
  made = true;
  if (setup.make_set) message_set = setup.make_set();
  if (message_set != nullptr && setup.make_gbk) gbk_set = setup.make_gbk();
}

// Hands the pieces of a formatted message to `put`.
template <class Put>
void format_pieces(std::string_view pattern, std::span<const std::string_view> args, Put put) {
  std::size_t next = 0;  // the argument a plain %s takes
  while (!pattern.empty()) {
    const std::size_t mark = pattern.find('%');
    put(pattern.substr(0, mark));
    if (mark == std::string_view::npos) return;
    pattern.remove_prefix(mark + 1);
    if (!pattern.empty() && pattern[0] == '%') {
      put("%");
      pattern.remove_prefix(1);
      continue;
    }
    std::size_t index = next++;
    std::size_t digits = 0;
    while (digits < pattern.size() && pattern[digits] >= '0' && pattern[digits] <= '9') ++digits;
    if (digits > 0 && digits < pattern.size() && pattern[digits] == '$') {
      index = 0;
      for (std::size_t i = 0; i < digits; ++i) index = index * 10 + static_cast<std::size_t>(pattern[i] - '0');
      index -= 1;
      pattern.remove_prefix(digits + 1);
    }
    if (!pattern.empty() && pattern[0] == 's') {
      pattern.remove_prefix(1);
      if (index < args.size()) put(args[index]);
    } else {
      put("%");  // not a form this knows: kept as it stands
    }
  }
}

void append_character(char32_t code, std::string& out) {
  if (message_set == nullptr || !message_set->encode(code, out)) append_code(code, out);
}

// Appends `byte` as it is where it is ASCII, and as its escape where not:
// how a message names bytes where no set reads them.
void append_ascii(unsigned char byte, std::string& out) {
  if (byte < 0x80) {
    out += static_cast<char>(byte);
  } else {
    append_escape(byte, out);
  }
}

}  // namespace

const char* _(const char* message) { return setup.translate != nullptr ? setup.translate(message) : message; }

void use_messages(MessageSetup chosen) {
  setup = std::move(chosen);
  message_set.reset();
  gbk_set.reset();
  made = false;
}

std::string format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  return format(pattern, std::span<const std::string_view>(args.begin(), args.size()));
}

std::string format(std::string_view pattern, std::span<const std::string_view> args) {
  std::string out;
  format_pieces(pattern, args, [&out](std::string_view piece) { out += piece; });
  return out;
}

std::size_t format_to(std::span<char> out, std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::size_t size = 0;
  format_pieces(pattern, {args.begin(), args.size()}, [&](std::string_view piece) {
    const std::size_t n = std::min(piece.size(), out.size() - size);
    std::memcpy(out.data() + size, piece.data(), n);
    size += n;
  });
  return size;
}

std::string in_message(std::string_view text, bool utf8) {
  make_sets();
  const Utf8 utf8_set;
  const Charset* const from = utf8 ? static_cast<const Charset*>(&utf8_set) : gbk_set.get();
  // Into a set of its own, the text is converted and a byte that is no
  // text is named by its escape: as it is, it would be no text of the
  // message set either. Where nothing is converted, the bytes go as they are.
  // Where the sets could not be made (memory ran out), what is not ASCII
  // goes by its escapes all the same.
  const bool converting = static_cast<bool>(setup.make_set);
  const bool marks = Terminal::active() != nullptr;
  std::string out;
  while (!text.empty()) {
    // The text up to the next mark of what was typed (its first byte is
    // none of GBK's), converted.
    const std::size_t run = marks ? std::min(text.find(Terminal::kLost), text.size()) : text.size();
    if (!converting) {
      out += text.substr(0, run);
    } else if (from != nullptr && message_set != nullptr) {
      convert(*from, *message_set, text.substr(0, run), out, Stray::escaped);
    } else {
      // No GBK to read the text with, or no set to write it in: what is
      // not ASCII, by its escapes.
      for (const char byte : text.substr(0, run)) append_ascii(static_cast<unsigned char>(byte), out);
    }
    text.remove_prefix(run);
    if (text.empty()) break;
    if (Terminal::lost_at(text) == 0) {
      // No mark: a byte that is no text.
      if (converting) {
        append_escape(static_cast<unsigned char>(text[0]), out);
      } else {
        out += text[0];
      }
      text.remove_prefix(1);
      continue;
    }
    const Terminal::Lost lost = Terminal::lost(text);
    if (lost.stray()) {
      out += Terminal::escaped(lost.byte());
    } else {
      append_character(lost.code, out);
    }
    text.remove_prefix(Terminal::kMark);
  }
  return out;
}

std::string in_message_set(std::string_view text) {
  make_sets();
  if (!setup.make_set) return std::string(text);
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead >= 0x80 && message_set != nullptr) {
      const Charset::Decoded next = message_set->decode(text.substr(at));
      if (next.length != 0 && next.code != Charset::kInvalid) {
        out += text.substr(at, next.length);
        at += next.length;
        continue;
      }
    }
    append_ascii(lead, out);
    ++at;
  }
  return out;
}

}  // namespace console
