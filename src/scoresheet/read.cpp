// Reading the fields of a record, a count or a correction, with what each
// was expected to be when the input falls short.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/failure.hpp"
#include "console/messages.hpp"
#include "console/parse.hpp"
#include "console/quote.hpp"
#include "console/terminal.hpp"
#include "scoresheet/list.hpp"
#include "scoresheet/read.hpp"

namespace scoresheet {

std::string Expected::name() const { return console::format(console::_(field), {std::to_string(index)}); }

std::string Expected::words(const char* frame, std::initializer_list<std::string_view> detail) const {
  const std::string named = name();
  std::vector<std::string_view> parts{named};
  parts.insert(parts.end(), detail.begin(), detail.end());
  return console::format(console::_(frame), parts);
}

namespace {

// Reads a value with console::read_value (`read` takes a token or refuses
// it, `why` says why); end of input is bad input.
template <class Read, class Why>
auto need_value(console::Input& in, const Expected& what, Read&& read, Why&& why) {
  auto value = console::read_value(in, read, why);
  if (!value) console::bad_end(what.words(console::N_("expected %s")), in);
  return *std::move(value);
}

// Reads a number `parse` takes from a whole token (console::whole_token);
// one it does not take is refused with `frame` (marked for translation, the
// name for its %s).
template <class Parse>
auto need_number(console::Input& in, const Expected& what, Parse parse, const char* frame) {
  return need_value(
      in, what, console::whole_token(parse),
      [&what, frame](const console::Token& token) { return console::got(what.words(frame), token); });
}

}  // namespace

float need_score(console::Input& in, const Expected& what) {
  return need_number(in, what, console::parse_float, console::N_("expected %s, a real number"));
}

std::int32_t need_count(console::Input& in, const Expected& what) {
  return need_number(in, what, console::parse_int32,
                     console::N_("expected %s, an integer from -2147483648 to 2147483647"));
}

namespace {

// Refuses input that started with a byte-order mark (console::Input::pass_bom).
void refuse_bom(const console::Input& in) {
  if (!in.began_with_bom()) return;
  throw console::Failure(console::_(
      "the input starts with a UTF-8 byte-order mark (the bytes EF BB BF, which Notepad writes at the start of a "
      "file saved as UTF-8), but it is read as GBK: convert the file with "
      "sed '1s/^\\xEF\\xBB\\xBF//' CLASS | iconv -f UTF-8 -t GBK > CLASS.gbk (sed drops the mark, which "
      "iconv does not take), or save it in Notepad as ANSI"));
}

}  // namespace

std::int32_t need_student_count(console::Input& in) {
  in.pass_bom();
  const Expected what{console::N_("the number of students"), 0};
  const auto read = console::whole_token(console::parse_int32);
  auto value = console::read_value(
      in,
      [&in, &read](const console::Token& token) {
        refuse_bom(in);
        return read(token);
      },
      [&what](const console::Token& token) {
        return console::got(what.words(console::N_("expected %s, an integer from -2147483648 to 2147483647")),
                            token);
      });
  refuse_bom(in);  // a mark and nothing after it
  if (!value) console::bad_end(what.words(console::N_("expected %s")), in);
  return *value;
}

namespace {

// Where `token`, typed at a terminal, holds the mark of a character that
// GBK, the program's text, cannot hold (console/terminal.hpp): the mark, or
// nothing when it holds none.
std::string_view lost_in(const console::Input& in, const console::Token& token) {
  if (!in.marks_lost() || console::Terminal::active() == nullptr) return {};
  for (std::size_t at = 0; at < token.text.size(); ++at) {
    const std::string_view mark = token.text.substr(at);
    if (console::Terminal::lost_at(mark) != 0) return mark.substr(0, console::Terminal::kMark);
  }
  return {};
}

// The line that refuses `mark`, lost in the token that is `what`, on `line`.
std::string lost_line(std::string_view mark, const Expected& what, std::uint64_t line) {
  const std::string number = std::to_string(line);
  if (console::Terminal::lost(mark).stray()) {
    // A byte that is no text where it was typed (a Latin-1 byte pasted
    // into a UTF-8 terminal): named by its value.
    return console::format(
        console::_("%s holds the byte %s, which is no character in the terminal's character set (line %s)"),
        {what.name(), console::in_message(mark), number});
  }
  return console::format(console::_("%s holds '%s', a character that GBK, the text of this program, cannot hold "
                                    "(line %s)"),
                         {what.name(), console::in_message(mark), number});
}

}  // namespace

namespace {

// Whether `token`, typed at a terminal, holds what an input method's
// full-width mode types between values: texts from a file are kept as
// they are.
bool typed_wide(const console::Input& in, const console::Token& token) {
  return in.typed() && console::wide_form(token, console::Wide::separators) != 0;
}

// The line that refuses a text for the full-width character it holds.
std::string wide_line(const Expected& what, const console::Token& token) {
  return console::got(what.words(console::N_("expected %s")), token, console::Wide::separators);
}

}  // namespace

console::Token need_gbk(console::Input& in, const Expected& what, const TypedCheck& check) {
  return need_value(
      in, what,
      [&in, &check](const console::Token& token) {
        const bool good = lost_in(in, token).empty() && !typed_wide(in, token) &&
                          !(in.typed() && check && !check(token).empty());
        return good ? std::optional<console::Token>(token) : std::nullopt;
      },
      [&in, &what, &check](const console::Token& token) {
        const std::string_view mark = lost_in(in, token);
        if (!mark.empty()) return lost_line(mark, what, token.line);
        if (typed_wide(in, token)) return wide_line(what, token);
        return check(token);
      });
}

namespace {

// The limit of a text field in words a person can use: its bytes, and how
// many Chinese characters (two bytes each in GBK) that is.
std::string limit_of(const Expected& what, std::size_t field_size) {
  const std::size_t bytes = field_size - 1;
  return what.words(console::N_("expected %s of at most %s bytes (%s Chinese characters)"),
                    {std::to_string(bytes), std::to_string(bytes / 2)});
}

}  // namespace

void store_text(char* field, std::size_t field_size, std::uint8_t& length, std::string_view text) {
  std::memset(field, ' ', field_size);
  std::memcpy(field, text.data(), text.size());
  length = static_cast<std::uint8_t>(text.size());
}

void need_text(console::Input& in, char* field, std::size_t field_size, std::uint8_t& length,
               const Expected& what) {
  const console::Token read = need_value(
      in, what,
      [&in, field_size](const console::Token& token) {
        const bool fits = !token.truncated && token.text.size() < field_size && lost_in(in, token).empty() &&
                          !typed_wide(in, token);
        return fits ? std::optional<console::Token>(token) : std::nullopt;
      },
      [&in, &what, field_size](const console::Token& token) {
        const std::string_view mark = lost_in(in, token);
        if (!mark.empty()) return lost_line(mark, what, token.line);
        if (typed_wide(in, token)) return wide_line(what, token);
        return console::got(limit_of(what, field_size), token, console::Wide::separators);
      });
  store_text(field, field_size, length, up_to_nul(read.text));
}

}  // namespace scoresheet
