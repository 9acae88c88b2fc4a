// Error lines that quote a token: cut between whole characters, converted
// into the messages' set, control bytes escaped.
#include "console/quote.hpp"

#include "console/charset.hpp"
#include "console/failure.hpp"
#include "console/messages.hpp"
#include "console/terminal.hpp"

namespace console {
namespace {

// Whether `text` is UTF-8 throughout (its last character may be cut short,
// as a long token is).
bool all_utf8(std::string_view text) {
  const Utf8 utf8;
  for (std::size_t at = 0; at < text.size();) {
    const Charset::Decoded next = utf8.decode(text.substr(at));
    if (next.length == 0) return true;
    if (next.code == Charset::kInvalid) return false;
    at += next.length;
  }
  return true;
}

// The length of the longest start of GBK `text` of at most `limit` bytes
// that cuts no character, nor the mark of a lost one, in two. A GBK
// character of two bytes starts with 0x81 to 0xfe and goes on with 0x40 to
// 0xfe (but 0x7f); any other byte stands alone.
std::size_t whole_gbk(std::string_view text, std::size_t limit, bool marks) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (marks && Terminal::lost_at(text.substr(at)) != 0) {
      length = Terminal::kMark;
    } else if (lead >= 0x81 && lead <= 0xfe && at + 1 < text.size()) {
      const auto trail = static_cast<unsigned char>(text[at + 1]);
      if (trail >= 0x40 && trail <= 0xfe && trail != 0x7f) length = 2;
    }
    if (at + length > limit) break;
    at += length;
  }
  return at;
}

}  // namespace

std::string quote(const Token& token) {
  constexpr std::size_t kShown = 40;
  static constexpr char kHex[] = "0123456789abcdef";
  // Cut between whole characters: of GBK, which typed text is converted to,
  // or, read from a file, of UTF-8 when the token is UTF-8 (a file written
  // in UTF-8 by mistake still reads right) and of GBK when not.
  const bool typed = Terminal::active() != nullptr;
  const bool utf8 = !typed && all_utf8(token.text);
  const std::size_t shown =
      utf8 ? whole_characters(Utf8(), token.text, kShown) : whole_gbk(token.text, kShown, typed);
  std::string_view text = token.text.substr(0, shown);
  std::string out;
  // Control bytes are escaped; the runs between them are converted.
  while (!text.empty()) {
    std::size_t run = 0;
    while (run < text.size() && static_cast<unsigned char>(text[run]) >= 0x20 && text[run] != 0x7f) ++run;
    out += in_message(text.substr(0, run), utf8);
    if (run == text.size()) break;
    const auto u = static_cast<unsigned char>(text[run]);
    out += "\\x";
    out += kHex[u >> 4];
    out += kHex[u & 15];
    text.remove_prefix(run + 1);
  }
  if (token.truncated || token.text.size() > shown) out += "...";
  return out;
}

void bad_token(std::string_view expected, const Token& token) {
  throw Failure(format(_("%s, got '%s' (line %s)"), {expected, quote(token), std::to_string(token.line)}));
}

void bad_end(std::string_view expected, const Input& input) {
  throw Failure(format(_("%s, got end of input (line %s)"), {expected, std::to_string(input.last_line())}));
}

}  // namespace console
