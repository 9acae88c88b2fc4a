// Error lines that quote a token: cut between whole characters, converted
// into the messages' set, control bytes escaped.
#include "console/quote.hpp"

#include "console/charset.hpp"
#include "console/failure.hpp"
#include "console/messages.hpp"
#include "console/program.hpp"
#include "console/terminal.hpp"

namespace console {
namespace {

// Whether `text`, read from a file or a pipe, is UTF-8 text rather than
// GBK: UTF-8 throughout (its last character may be cut short, as a long
// token is), with a character of three or four bytes. Every Chinese
// character is one of those in UTF-8, and GBK text hardly ever reads so:
// of the pairs of the 3,755 common characters of GB 2312 none does, of
// the pairs of any two GBK characters one in a hundred. Text whose only
// characters past ASCII are of two bytes in UTF-8 (an é, Greek, Cyrillic)
// reads as well as GBK, where each is a Chinese character, and is taken as
// the programs' own GBK.
bool utf8_text(std::string_view text) {
  const Utf8 utf8;
  bool wide = false;
  for (std::size_t at = 0; at < text.size();) {
    const Charset::Decoded next = utf8.decode(text.substr(at));
    if (next.length == 0) break;
    if (next.code == Charset::kInvalid) return false;
    wide = wide || next.length >= 3;
    at += next.length;
  }
  return wide;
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
  // Cut between whole characters: of GBK, which typed text is converted to,
  // or, read from a file, of UTF-8 when the token is UTF-8 text (a file
  // written in UTF-8 by mistake still reads right) and of GBK when not.
  const bool typed = Terminal::active() != nullptr;
  const bool utf8 = !typed && utf8_text(token.text);
  const std::size_t shown =
      utf8 ? whole_characters(Utf8(), token.text, kShown) : whole_gbk(token.text, kShown, typed);
  std::string out = escaping_controls(token.text.substr(0, shown),
                                      [utf8](std::string_view run) { return in_message(run, utf8); });
  if (token.truncated || token.text.size() > shown) out += "...";
  return out;
}

std::string got(std::string_view expected, const Token& token) {
  const std::string line = std::to_string(token.line);
  if (Terminal::active() == nullptr && utf8_text(token.text)) {
    // Most likely a file kept in UTF-8, as files are on Linux: the line
    // says how to make it the GBK the programs read.
    return format(_("%s, got '%s' (line %s), which looks like UTF-8 text: the input is read as GBK "
                    "(iconv -f UTF-8 -t GBK converts a UTF-8 file)"),
                  {expected, quote(token), line});
  }
  return format(_("%s, got '%s' (line %s)"), {expected, quote(token), line});
}

void bad_token(std::string_view expected, const Token& token) { throw Failure(got(expected, token)); }

void refuse(Input& in, std::string_view why) {
  if (!in.typed()) throw Failure(std::string(why));
  // TRANSLATORS: %s is the line that says what is wrong with a value typed
  // at a terminal; the person typing types it, and what followed it on its
  // line, again.
  const std::string line = format(_("%s; type again from that value on"), {why});
  // The rest of the line first: a Windows console hands a long line over
  // in several reads, and the line said starts below all of it.
  in.drop_line();
  if (Output* const out = in.output()) {
    notice(*out, line);
  } else {
    notice(line);
  }
}

void bad_end(std::string_view expected, const Input& input) {
  throw Failure(format(_("%s, got end of input (line %s)"), {expected, std::to_string(input.last_line())}));
}

}  // namespace console
