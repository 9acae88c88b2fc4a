// Reading the fields of a record, a count or a correction, with what each
// was expected to be when the input falls short.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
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

console::Token need(console::Input& in, const Expected& what) {
  auto token = in.token();
  if (!token) console::bad_end(what.words(console::N_("expected %s")), in);
  return *token;
}

float need_score(console::Input& in, const Expected& what) {
  const console::Token token = need(in, what);
  const auto value = token.truncated ? std::nullopt : console::parse_float(token.text);
  if (!value) console::bad_token(what.words(console::N_("expected %s, a real number")), token);
  return *value;
}

std::int32_t need_count(console::Input& in, const Expected& what) {
  const console::Token token = need(in, what);
  const auto value = token.truncated ? std::nullopt : console::parse_int32(token.text);
  if (!value) {
    console::bad_token(what.words(console::N_("expected %s, an integer from -2147483648 to 2147483647")), token);
  }
  return *value;
}

void need_gbk(const console::Input& in, const console::Token& token, const Expected& what) {
  if (!in.marks_lost() || console::Terminal::active() == nullptr) return;
  for (std::size_t at = 0; at < token.text.size(); ++at) {
    const std::string_view mark = token.text.substr(at);
    if (console::Terminal::lost_at(mark) == 0) continue;
    const std::string line = std::to_string(token.line);
    if (console::Terminal::lost(mark).stray()) {
      // A byte that is no text where it was typed (a Latin-1 byte pasted
      // into a UTF-8 terminal): named by its value.
      throw console::Failure(console::format(
          console::_("%s holds the byte %s, which is no character in the terminal's character set (line %s)"),
          {what.name(), console::in_message(mark.substr(0, console::Terminal::kMark)), line}));
    }
    throw console::Failure(
        console::format(console::_("%s holds '%s', a character that GBK, the text of this program, cannot hold "
                                   "(line %s)"),
                        {what.name(), console::in_message(mark.substr(0, console::Terminal::kMark)), line}));
  }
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
  const console::Token token = need(in, what);
  need_gbk(in, token, what);
  if (token.truncated || token.text.size() >= field_size) console::bad_token(limit_of(what, field_size), token);
  store_text(field, field_size, length, up_to_nul(token.text));
}

}  // namespace scoresheet
