#include "hexdigits/hexdigits.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/failure.hpp"
#include "console/parse.hpp"

namespace hexdigits {
namespace {

// The prompts: the GBK bytes, and the same text in UTF-8.
constexpr console::Prompt kAskCount{
    "\xc7\xeb\xca\xe4\xc8\xeb\xd0\xe8\xd2\xaa\xb4\xa6\xc0\xed\xca\xfd\xd7\xd6\xb5\xc4\xd7\xe9\xca\xfd"
    ": ",
    "请输入需要处理数字的组数: "};
constexpr console::Prompt kAskNumbers{
    "\xc7\xeb\xca\xe4\xc8\xeb\xd0\xe8\xd2\xaa\xb4\xa6\xc0\xed\xca\xfd\xd7\xd6:\n",
    "请输入需要处理数字:\n"};

constexpr std::uint64_t kZeros = 0x3030303030303030u;  // '0' in every byte

// The line of `value`, written at `out`; returns the end.
[[gnu::always_inline]] inline char* put_line(char* out, std::uint32_t value) {
#if defined(__SSE2__)
  // The four bytes, most significant first, split into their nibbles in
  // order, made digits, and each followed by a blank (the last by a line
  // end): one 16-byte store.
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(__builtin_bswap32(value)));
  const __m128i low_nibble = _mm_set1_epi8(0x0f);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibble);
  const __m128i low = _mm_and_si128(bytes, low_nibble);
  const __m128i nibbles = _mm_unpacklo_epi8(high, low);
  const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
  const __m128i digits = _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
  const __m128i gaps = _mm_setr_epi8(' ', ' ', ' ', ' ', ' ', ' ', ' ', '\n', 0, 0, 0, 0, 0, 0, 0, 0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(digits, gaps));
  return out + 16;
#else
  constexpr char kHex[] = "0123456789ABCDEF";
  for (int k = 7; k >= 0; --k) {
    // The pattern is unsigned, so the shift brings in zeros: 0 to 15.
    *out++ = kHex[(value >> (4 * k)) & 15u];
    *out++ = k == 0 ? '\n' : ' ';
  }
  return out;
#endif
}

// Reads the plain numbers at the front of `in`'s buffer: white space, an
// optional '-', at most ten digits and a white-space byte after them, all
// well inside the buffer; writes their lines. Stops at the first number
// that is anything else, or too near the end of the buffer, and leaves it
// to the token reader. Returns how many numbers it took, at most `wanted`.
std::int32_t plain_numbers(console::Input& in, console::Output& out, std::int32_t wanted) {
  if (std::endian::native != std::endian::little) return 0;
  const std::string_view buffer = in.buffered();
  const char* p = buffer.data();
  // Sixteen bytes of slack: every load below stays inside the buffer.
  const char* const end = p + (buffer.size() > 32 ? buffer.size() - 32 : 0);
  std::uint64_t line_ends = 0;
  std::uint64_t line_ends_taken = 0;
  const char* taken = p;
  std::int32_t done = 0;
  constexpr std::size_t kBatch = 4096;
  char* o = out.reserve(kBatch);
  char* o_end = o + kBatch;
  while (done < wanted && p < end) {
    while (p < end && console::is_space(static_cast<unsigned char>(*p))) line_ends += *p++ == '\n';
    if (p >= end) break;
    const bool negative = *p == '-';
    const char* digits = p + (negative ? 1 : 0);
    std::uint64_t word;
    std::memcpy(&word, digits, sizeof word);
    const std::uint64_t non = console::non_digit_bytes(word);
    std::uint64_t value;
    const char* after;
    if (non != 0) {
      const int length = std::countr_zero(non) / 8;
      if (length == 0) break;
      // The digits moved to the top bytes: the bytes below them are zeros,
      // leading zeros of the number.
      value = console::eight_digit_value(((word - kZeros) & ((std::uint64_t{1} << (8 * length)) - 1)) << (8 * (8 - length)));
      after = digits + length;
    } else {
      value = console::eight_digit_value(word - kZeros);
      after = digits + 8;
      for (int more = 0; more < 2 && static_cast<unsigned>(*after - '0') < 10; ++more, ++after) {
        value = value * 10 + static_cast<unsigned>(*after - '0');
      }
    }
    if (!console::is_space(static_cast<unsigned char>(*after))) break;  // 11 digits, or a bad byte
    if (value > (negative ? std::uint64_t{1} << 31 : std::uint64_t{UINT32_MAX})) break;
    if (o_end - o < 16) {
      out.commit(o);
      o = out.reserve(kBatch);
      o_end = o + kBatch;
    }
    o = put_line(o, static_cast<std::uint32_t>(negative ? 0 - value : value));
    p = after;
    taken = p;
    line_ends_taken = line_ends;
    ++done;
  }
  out.commit(o);
  in.consume(static_cast<std::size_t>(taken - buffer.data()), line_ends_taken);
  return done;
}

}  // namespace

char* format_digits(char* out, std::uint32_t value) { return put_line(out, value); }

void run(console::Input& in, console::Output& out) {
  out.prompt(kAskCount);
  const auto count_token = in.token();
  if (!count_token) console::bad_end("expected the number of groups", in);
  const auto count = count_token->truncated ? std::nullopt : console::parse_int32(count_token->text);
  if (!count) {
    console::bad_token("expected the number of groups, an integer from -2147483648 to 2147483647",
                       *count_token);
  }
  out.prompt(kAskNumbers);
  for (std::int32_t done = 0; done < *count;) {
    // Plain numbers straight from the buffer; the rest, and whatever would
    // need a read, through the token reader.
    done += plain_numbers(in, out, *count - done);
    if (done == *count) break;
    const auto token = in.token();
    if (!token) {
      throw console::Failure("expected " + std::to_string(*count) + " numbers, got end of input after " +
                             std::to_string(done) + " (line " + std::to_string(in.last_line()) + ")");
    }
    const auto value =
        token->truncated ? std::nullopt : console::parse_integer(token->text, INT32_MIN, UINT32_MAX);
    if (!value) console::bad_token("expected an integer from -2147483648 to 4294967295", *token);
    out.commit(format_digits(out.reserve(16), static_cast<std::uint32_t>(*value)));
    ++done;
  }
}

}  // namespace hexdigits
