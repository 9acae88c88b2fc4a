// The console layer: tokens put back together give the input without its
// white space, with the right line numbers, whatever the block sizes and
// however the input arrives; each token formatted into the output in place
// as it is read, and the rest of the input read straight through the
// output, come out as the plain model writes them, whatever the output's
// block size and wherever a read that waits sends the output on; the
// number parsers agree with the C library on every token; the buffer fast
// paths' scanner and parser agree with them.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/input.hpp"
#include "console/parse.hpp"
#include "console/scan.hpp"
#include "fuzz_support.hpp"

namespace {

void check_numbers(const std::string& text) {
  // Integers: what strtoll makes of a plain decimal text.
  bool plain = !text.empty();
  std::size_t digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (!(i == 0 && (c == '+' || c == '-'))) {
      plain = false;
    }
  }
  plain = plain && digits > 0;
  std::optional<std::int32_t> expected;
  if (plain) {
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == 0 && value >= INT32_MIN && value <= INT32_MAX) expected = static_cast<std::int32_t>(value);
  }
  if (console::parse_int32(text) != expected) fuzz::fail("integer parse differs");

  // Reals: what strtof makes of the whole text.
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  const bool whole = !text.empty() && end == text.c_str() + text.size() &&
                     !console::is_space(static_cast<unsigned char>(text[0]));
  const auto parsed = console::parse_float(text);
  if (parsed.has_value() != whole) fuzz::fail("real acceptance differs");
  if (whole && !(std::isnan(value) ? std::isnan(*parsed) : std::memcmp(&value, &*parsed, sizeof value) == 0)) {
    fuzz::fail("real value differs");
  }

  // The same read from a buffer, with digits after the text that a wrong
  // length would take in.
  const std::string padded = text + "99999999";
  const auto from_buffer = console::parse_float_padded(std::string_view(padded.data(), text.size()));
  if (from_buffer.has_value() != parsed.has_value() ||
      (parsed && !std::isnan(*parsed) && std::memcmp(&*from_buffer, &*parsed, sizeof value) != 0)) {
    fuzz::fail("buffer real parse differs");
  }
}

// The block scanner finds the same words in a buffer, up to a block that
// holds a NUL byte.
void check_scanner(std::string_view input, const std::vector<std::string>& words) {
  const std::string padded = std::string(input) + std::string(128, ' ');
  // Every field ends before the byte after the input.
  console::FieldScanner scanner(padded.data(), padded.data() + input.size() + 1);
  const char* start;
  std::size_t length;
  std::size_t found = 0;
  while (scanner.next(start, length)) {
    if (found >= words.size() || std::string_view(start, length) != words[found]) fuzz::fail("scanned field differs");
    ++found;
  }
  if (input.find('\0') == std::string_view::npos && found != words.size()) fuzz::fail("scanner missed a field");
}

// Formats a token as "LINE:TEXT\n" where it goes in the output, with room
// for its text and 24 bytes.
char* echo(char* at, const console::Token& token) {
  at += std::snprintf(at, 24, "%llu:", static_cast<unsigned long long>(token.line));
  std::memcpy(at, token.text.data(), token.text.size());
  at += token.text.size();
  *at++ = '\n';
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Plan plan = fuzz::plan(data, size);
  const std::string_view input = plan.input;
  const auto words = fuzz::words(input);
  check_scanner(input, words);
  // The first `through` tokens are read as tokens, and the rest of the
  // input read through the output with its white space taken out; or all
  // of it as tokens.
  const std::size_t through = plan.chunk() % 3 == 0 ? SIZE_MAX : plan.chunk() % (words.size() + 1);
  std::string expected;
  const auto result = fuzz::run(plan, [&](console::Input& in, console::Output& out) {
    std::size_t k = 0;
    std::uint64_t lines_before = 1;
    std::size_t scanned = 0;
    expected.clear();
    while (k < through) {
      const auto token = in.token();
      if (!token) break;
      if (k >= words.size()) fuzz::fail("extra token");
      const std::string& word = words[k++];
      if (token->truncated != (word.size() > console::Input::kMaxToken)) fuzz::fail("truncation differs");
      if (token->text != std::string_view(word).substr(0, console::Input::kMaxToken)) fuzz::fail("token differs");
      // The token's line: line ends before its first byte, plus one.
      const std::size_t start = input.find(word, scanned);
      for (std::size_t i = scanned; i < start; ++i) if (input[i] == '\n') ++lines_before;
      scanned = start + word.size();
      if (token->line != lines_before) fuzz::fail("line number differs");
      if (!token->truncated) check_numbers(word);
      out.commit(echo(out.reserve(token->text.size() + 24), *token));
      expected += std::to_string(token->line) + ":" + std::string(token->text) + "\n";
    }
    if (k < through) {
      if (k != words.size()) fuzz::fail("missing token");
      return;
    }
    if (in.offset() != scanned) fuzz::fail("offset after the tokens differs");
    const auto squeeze = [](char* bytes, std::size_t n) {
      return static_cast<std::size_t>(std::remove_if(bytes, bytes + n, [](char c) {
        return console::is_space(static_cast<unsigned char>(c));
      }) - bytes);
    };
    while (in.read_through(out, 1 + plan.chunk() % 70000, squeeze) != 0) {
    }
    for (const char c : input.substr(scanned)) if (!console::is_space(static_cast<unsigned char>(c))) expected += c;
  });
  if (result.error) fuzz::fail("the console layer failed");
  if (result.out != expected) fuzz::fail("the output differs from the tokens and the rest");
  return 0;
}
