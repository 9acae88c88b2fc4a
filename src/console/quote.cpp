// Error lines that quote a token: cut between whole characters, converted
// into the messages' set, control bytes escaped.
#include "console/quote.hpp"

#include <array>
#include <cstddef>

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

// The characters an input method's full-width mode types in place of
// ASCII, with their GBK bytes and what each stands for.
enum class Kind { space, separator, digit, sign, point };
struct WideCharacter {
  char32_t code;
  char gbk[2];
  Kind kind;
};
constexpr auto kWide = [] {
  std::array<WideCharacter, 19> table{{
      {0x3000, {'\xa1', '\xa1'}, Kind::space},     {0xff0c, {'\xa3', '\xac'}, Kind::separator},
      {0x3001, {'\xa1', '\xa2'}, Kind::separator}, {0xff1b, {'\xa3', '\xbb'}, Kind::separator},
      {0xff1a, {'\xa3', '\xba'}, Kind::separator}, {0xff0b, {'\xa3', '\xab'}, Kind::sign},
      {0xff0d, {'\xa3', '\xad'}, Kind::sign},      {0xff0e, {'\xa3', '\xae'}, Kind::point},
      {0x3002, {'\xa1', '\xa3'}, Kind::point},
  }};
  // The digits ０ to ９: U+FF10 on, A3 B0 on in GBK.
  for (int d = 0; d < 10; ++d) {
    table[9 + static_cast<std::size_t>(d)] = {static_cast<char32_t>(0xff10 + d),
                                              {'\xa3', static_cast<char>(0xb0 + d)}, Kind::digit};
  }
  return table;
}();

// The character above that `matches`, or null.
template <class Match>
const WideCharacter* find_wide(Match matches) {
  for (const WideCharacter& wide : kWide) {
    if (matches(wide)) return &wide;
  }
  return nullptr;
}

// Whether a character of `kind` is one of those `which` names.
bool named_by(Kind kind, Wide which) {
  return which == Wide::in_numbers || kind == Kind::space || kind == Kind::separator;
}

// The character above of code `code`, when it is one of those `which`
// names; null where not.
const WideCharacter* wide_of(char32_t code, Wide which) {
  const WideCharacter* const wide = find_wide([code](const WideCharacter& w) { return w.code == code; });
  return wide != nullptr && named_by(wide->kind, which) ? wide : nullptr;
}

// `line`, which quotes a token that holds `wide` (wide_form), with the
// clause that names the character and says what to type instead.
std::string with_wide_hint(const std::string& line, const WideCharacter& wide) {
  std::string code_text;
  append_code(wide.code, code_text);
  // The character and its code, or its code alone where the messages'
  // set has no place for it.
  const std::string shown = in_message(std::string_view(wide.gbk, 2));
  // TRANSLATORS: a character, then its code (U+FF0C).
  const std::string named = shown == code_text ? code_text : format(_("'%s' (%s)"), {shown, code_text});
  switch (wide.kind) {
    case Kind::space:
      return format(_("%s; it holds an ideographic space (%s), which an input method's full-width mode types: "
                      "put a half-width space between values"),
                    {line, code_text});
    case Kind::separator:
      return format(_("%s; it holds %s, a Chinese separator: put a half-width space between values"),
                    {line, named});
    case Kind::digit:
      return format(_("%s; it holds %s, a full-width digit: type the digits half-width, 0 to 9"), {line, named});
    case Kind::sign:
      return format(_("%s; it holds %s, a full-width sign: type the sign half-width, + or -"), {line, named});
    case Kind::point:
      return format(_("%s; it holds %s, which is no decimal point: type the point half-width, '.'"),
                    {line, named});
  }
  return line;
}

}  // namespace

namespace {

// wide_form's search, for the characters `which` names alone.
char32_t first_wide(const Token& token, Wide which) {
  const std::string_view text = token.text;
  const bool typed = Terminal::active() != nullptr;
  if (!typed && utf8_text(text)) {
    const Utf8 utf8;
    for (std::size_t at = 0; at < text.size();) {
      const Charset::Decoded next = utf8.decode(text.substr(at));
      if (next.length == 0) break;
      if (wide_of(next.code, which) != nullptr) return next.code;
      at += next.length;
    }
    return 0;
  }
  // GBK a character at a time (a trail byte may look like a lead), past
  // the marks of typed characters GBK cannot hold.
  for (std::size_t at = 0; at < text.size();) {
    if (typed && Terminal::lost_at(text.substr(at)) != 0) {
      at += Terminal::kMark;
      continue;
    }
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead >= 0x81 && lead <= 0xfe && at + 1 < text.size()) {
      const auto trail = static_cast<unsigned char>(text[at + 1]);
      if (trail >= 0x40 && trail <= 0xfe && trail != 0x7f) {
        const WideCharacter* const wide = find_wide([lead, trail](const WideCharacter& w) {
          return static_cast<unsigned char>(w.gbk[0]) == lead && static_cast<unsigned char>(w.gbk[1]) == trail;
        });
        if (wide != nullptr && named_by(wide->kind, which)) return wide->code;
        at += 2;
        continue;
      }
    }
    ++at;
  }
  return 0;
}

}  // namespace

char32_t wide_form(const Token& token, Wide which) {
  // What joins two values into one token first: "２６　２７" is two numbers
  // before it is a number typed in full-width digits.
  if (const char32_t code = first_wide(token, Wide::separators)) return code;
  return which == Wide::separators ? 0 : first_wide(token, which);
}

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

std::string got(std::string_view expected, const Token& token, Wide which) {
  const std::string line = std::to_string(token.line);
  std::string said;
  if (Terminal::active() == nullptr && utf8_text(token.text)) {
    // Most likely a file kept in UTF-8, as files are on Linux: the line
    // says how to make it the GBK the programs read.
    said = format(_("%s, got '%s' (line %s), which looks like UTF-8 text: the input is read as GBK "
                    "(iconv -f UTF-8 -t GBK converts a UTF-8 file)"),
                  {expected, quote(token), line});
  } else {
    said = format(_("%s, got '%s' (line %s)"), {expected, quote(token), line});
  }
  // What a Chinese input method typed in full-width mode, named.
  if (const char32_t code = wide_form(token, which)) return with_wide_hint(said, *wide_of(code, which));
  return said;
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
