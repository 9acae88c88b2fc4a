// The nibble printer: counts and numbers read, eight hexadecimal digits written.
#include "hexdigits/hexdigits.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define HEXDIGITS_X86 1
#else
#define HEXDIGITS_X86 0
#endif

#include "console/failure.hpp"
#include "console/messages.hpp"
#include "console/parse.hpp"
#include "console/scan.hpp"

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

#if defined(__SSE2__)
// The four bytes of `value`, most significant first, split into their eight
// nibbles in order, one a byte.
[[gnu::always_inline]] inline __m128i nibbles_of(std::uint32_t value) {
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(__builtin_bswap32(value)));
  const __m128i low_nibble = _mm_set1_epi8(0x0f);
  return _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibble), _mm_and_si128(bytes, low_nibble));
}

// Writes the eight digit characters in the low half of `digits` at `out`,
// each followed by a blank and the last by a line end: one 16-byte store.
[[gnu::always_inline]] inline char* store_line(char* out, __m128i digits) {
  const __m128i gaps = _mm_setr_epi8(' ', ' ', ' ', ' ', ' ', ' ', ' ', '\n', 0, 0, 0, 0, 0, 0, 0, 0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(digits, gaps));
  return out + 16;
}
#endif

// The line of `value`, written at `out`; returns the end.
[[gnu::always_inline]] inline char* put_line(char* out, std::uint32_t value) {
#if defined(__SSE2__)
  // Each nibble made a digit: '0' added, and the distance to 'A' for 10 up.
  const __m128i nibbles = nibbles_of(value);
  const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
  return store_line(out, _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters));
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

// The value of `count` (1 to 10) decimal digits, followed in memory by at
// least 16 readable bytes, or nothing when one of them is not a digit:
// eight bytes at a time, the first word holding up to eight digits and the
// second the rest, weighed by how many there are without a branch (nine
// and ten digits are about equally common, so a branch would miss often).
struct WordDigits {
  static char* line(char* out, std::uint32_t value) { return put_line(out, value); }
  static std::optional<std::uint64_t> value(const char* digits, std::size_t count) {
    std::uint64_t first;
    std::uint64_t second;
    std::memcpy(&first, digits, sizeof first);
    std::memcpy(&second, digits + 8, sizeof second);
    const std::size_t in_first = count < 8 ? count : 8;
    const std::size_t in_second = count - in_first;  // 0 to 2
    const std::uint64_t first_mask = ~std::uint64_t{0} >> (8 * (8 - in_first));
    const std::uint64_t second_mask = (std::uint64_t{1} << (8 * in_second)) - 1;
    if (((console::non_digit_bytes_exact(first) & first_mask) |
         (console::non_digit_bytes_exact(second) & second_mask)) != 0) {
      return std::nullopt;
    }
    const std::uint64_t high = console::leading_digits_value(first, in_first);
    static constexpr std::uint64_t kHigh[] = {1, 10, 100};
    static constexpr std::uint64_t kNinth[] = {0, 1, 10};
    static constexpr std::uint64_t kTenth[] = {0, 0, 1};
    const std::uint64_t ninth = (second & 0xff) - '0';
    const std::uint64_t tenth = ((second >> 8) & 0xff) - '0';
    return high * kHigh[in_second] + ninth * kNinth[in_second] + tenth * kTenth[in_second];
  }
};

#if HEXDIGITS_X86
// The same with SSSE3: the digits checked and moved to the end of a
// 16-byte register with one shuffle, then summed in pairs, fours and eights.
struct ShuffleDigits {
  // put_line with the nibbles spelled by one shuffle from a table of the
  // sixteen digits.
  __attribute__((target("ssse3"))) static char* line(char* out, std::uint32_t value) {
    return store_line(out, _mm_shuffle_epi8(_mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B',
                                                          'C', 'D', 'E', 'F'),
                                            nibbles_of(value)));
  }

  // For a count c: the shuffle that puts c digits in the last c lanes and
  // zeros before them.
  static constexpr auto kAlign = [] {
    std::array<std::array<std::uint8_t, 16>, 17> table{};
    for (std::size_t c = 0; c <= 16; ++c) {
      for (std::size_t lane = 0; lane < 16; ++lane) {
        table[c][lane] = lane + c >= 16 ? static_cast<std::uint8_t>(lane + c - 16) : 0x80;
      }
    }
    return table;
  }();

  __attribute__((target("ssse3"))) static std::optional<std::uint64_t> value(const char* digits,
                                                                             std::size_t count) {
    const __m128i values =
        _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)), _mm_set1_epi8('0'));
    // A digit's value plus 118 stays below 128; anything else reaches it.
    const auto bad = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_adds_epu8(values, _mm_set1_epi8(118))));
    if ((bad & ((1u << count) - 1)) != 0) return std::nullopt;
    const __m128i aligned =
        _mm_shuffle_epi8(values, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kAlign[count].data())));
    const __m128i pairs = _mm_maddubs_epi16(aligned, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
    const __m128i eights =
        _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
    // Lanes 0-5 are zeros (ten digits at most): the first eight hold the
    // top two digits, the second eight the last eight.
    const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
    return (both & 0xffffffffu) * 100000000u + (both >> 32);
  }
};
#endif

// Reads the plain numbers at the front of `in`'s buffer: an optional '-'
// and at most ten digits, separated by white space, all well inside the
// buffer; writes their lines. Stops at the first number that is anything
// else, or too near the end of the buffer, and leaves it to the token
// reader. Returns how many numbers it took, at most `wanted`. Digits is
// WordDigits or ShuffleDigits.
template <class Digits>
[[gnu::always_inline]] inline std::int32_t numbers_in_buffer(console::Input& in, console::Output& out,
                                                             std::int32_t wanted) {
  if (std::endian::native != std::endian::little) return 0;
  const std::string_view buffer = in.buffered();
  // Slack for the block loads and the 16-byte reads of digits.
  constexpr std::size_t kSlack = 128;
  if (buffer.size() <= kSlack) return 0;
  console::FieldScanner fields(buffer.data(), buffer.data() + buffer.size() - kSlack);
  const char* taken = buffer.data();
  std::int32_t done = 0;
  constexpr std::size_t kBatch = 4096;
  char* o = out.reserve(kBatch);
  char* o_end = o + kBatch;
  while (done < wanted) {
    const char* start;
    std::size_t length;
    if (!fields.next(start, length)) break;
    const bool negative = *start == '-';
    const std::size_t count = length - (negative ? 1 : 0);
    if (count - 1 >= 10) break;  // no digits, or more than ten
    const auto value = Digits::value(start + (negative ? 1 : 0), count);
    if (!value || *value > (negative ? std::uint64_t{1} << 31 : std::uint64_t{UINT32_MAX})) break;
    if (o_end - o < 16) {
      out.commit(o);
      o = out.reserve(kBatch);
      o_end = o + kBatch;
    }
    o = Digits::line(o, static_cast<std::uint32_t>(negative ? 0 - *value : *value));
    taken = start + length;
    ++done;
  }
  out.commit(o);
  in.consume(static_cast<std::size_t>(taken - buffer.data()));
  return done;
}

std::int32_t plain_numbers_words(console::Input& in, console::Output& out, std::int32_t wanted) {
  return numbers_in_buffer<WordDigits>(in, out, wanted);
}

#if HEXDIGITS_X86
// Everything it calls is inlined, so the loop is compiled for SSSE3 whole.
__attribute__((target("ssse3"), flatten)) std::int32_t plain_numbers_shuffle(console::Input& in,
                                                                            console::Output& out,
                                                                            std::int32_t wanted) {
  return numbers_in_buffer<ShuffleDigits>(in, out, wanted);
}
#endif

using PlainNumbers = std::int32_t (*)(console::Input&, console::Output&, std::int32_t);

PlainNumbers plain_numbers_on(Path path) {
#if HEXDIGITS_X86
  if (path == Path::ssse3) return plain_numbers_shuffle;
#endif
  (void)path;
  return plain_numbers_words;
}

}  // namespace

char* format_digits(char* out, std::uint32_t value) { return put_line(out, value); }

bool path_available(Path path) {
  switch (path) {
    case Path::words:
      return true;
    case Path::ssse3:
#if HEXDIGITS_X86
      return __builtin_cpu_supports("ssse3");
#else
      return false;
#endif
  }
  return false;
}

Path best_path() {
  static const Path best = path_available(Path::ssse3) ? Path::ssse3 : Path::words;
  return best;
}

void run(console::Input& in, console::Output& out) { run(in, out, best_path()); }

void run(console::Input& in, console::Output& out, Path path) {
  const PlainNumbers plain_numbers = plain_numbers_on(path);
  out.prompt(kAskCount);
  const auto count_token = in.token();
  if (!count_token) console::bad_end(console::_("expected the number of groups"), in);
  const auto count = count_token->truncated ? std::nullopt : console::parse_int32(count_token->text);
  if (!count) {
    console::bad_token(console::_("expected the number of groups, an integer from -2147483648 to 2147483647"),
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
      throw console::Failure(console::format(console::_("expected %s numbers, got end of input after %s (line %s)"),
                                             {std::to_string(*count), std::to_string(done),
                                              std::to_string(in.last_line())}));
    }
    const auto value =
        token->truncated ? std::nullopt : console::parse_integer(token->text, INT32_MIN, UINT32_MAX);
    if (!value) console::bad_token(console::_("expected an integer from -2147483648 to 4294967295"), *token);
    out.commit(format_digits(out.reserve(16), static_cast<std::uint32_t>(*value)));
    ++done;
  }
}

}  // namespace hexdigits
