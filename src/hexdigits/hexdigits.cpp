// The nibble printer: counts and numbers read, eight hexadecimal digits written.
#include "hexdigits/hexdigits.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
#include "console/threads.hpp"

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

// Reads the plain numbers among the bytes from `begin` on (an optional '-'
// and at most ten digits, from -2147483648 to 4294967295), separated by
// white space, each starting before `starts_before` and ending before
// `scan_limit` (with 128 readable bytes after it); writes their lines from
// `out` on, up to `out_end`, and moves `out` past them. Stops at the first
// number that is not plain, or too near the limits, and leaves it to the
// careful reader. Returns where the bytes taken end. Digits is WordDigits
// or ShuffleDigits.
template <class Digits>
[[gnu::always_inline]] inline const char* scan_numbers(const char* begin, const char* scan_limit,
                                                      const char* starts_before, char*& out, char* out_end) {
  console::FieldScanner fields(begin, scan_limit);
  const char* end = begin;
  char* o = out;
  while (o != out_end) {
    const char* start;
    std::size_t length;
    if (!fields.next(start, length) || start >= starts_before) break;
    // (Spelled out, not shared with numbers_in_buffer through a function
    // returning std::optional: that made each number a quarter slower.)
    const bool negative = *start == '-';
    const std::size_t count = length - (negative ? 1 : 0);
    if (count - 1 >= 10) break;  // no digits, or more than ten
    const auto value = Digits::value(start + (negative ? 1 : 0), count);
    if (!value || *value > (negative ? std::uint64_t{1} << 31 : std::uint64_t{UINT32_MAX})) break;
    o = Digits::line(o, static_cast<std::uint32_t>(negative ? 0 - *value : *value));
    end = start + length;
  }
  out = o;
  return end;
}

// Reads the plain numbers at the front of `in`'s buffer, all well inside
// it, and writes their lines, at most `wanted` of them; stops at the first
// that is not plain, or too near the end of the buffer, and leaves it to
// the token reader. Returns how many it took.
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

const char* scan_numbers_words(const char* begin, const char* scan_limit, const char* starts_before, char*& out,
                               char* out_end) {
  return scan_numbers<WordDigits>(begin, scan_limit, starts_before, out, out_end);
}

#if HEXDIGITS_X86
// Everything it calls is inlined, so the loop is compiled for SSSE3 whole.
__attribute__((target("ssse3"), flatten)) std::int32_t plain_numbers_shuffle(console::Input& in,
                                                                            console::Output& out,
                                                                            std::int32_t wanted) {
  return numbers_in_buffer<ShuffleDigits>(in, out, wanted);
}

__attribute__((target("ssse3"), flatten)) const char* scan_numbers_shuffle(const char* begin,
                                                                           const char* scan_limit,
                                                                           const char* starts_before, char*& out,
                                                                           char* out_end) {
  return scan_numbers<ShuffleDigits>(begin, scan_limit, starts_before, out, out_end);
}
#endif

using PlainNumbers = std::int32_t (*)(console::Input&, console::Output&, std::int32_t);
using ScanNumbers = const char* (*)(const char*, const char*, const char*, char*&, char*);

PlainNumbers plain_numbers_on(Path path) {
#if HEXDIGITS_X86
  if (path == Path::ssse3) return plain_numbers_shuffle;
#endif
  (void)path;
  return plain_numbers_words;
}

ScanNumbers scan_numbers_on(Path path) {
#if HEXDIGITS_X86
  if (path == Path::ssse3) return scan_numbers_shuffle;
#endif
  (void)path;
  return scan_numbers_words;
}

const char* expected_number() { return console::_("expected an integer from -2147483648 to 4294967295"); }

// The numbers whose tokens start in one piece of a shared input, read and
// spelled by whichever thread took the piece: the lines of the numbers up
// to the first token that is no number (or that the piece cannot tell
// whole), and where that token is.
struct Piece {
  // The longest token a piece needs to see past its end: one longer is
  // cut short by the token reader anyway.
  static constexpr std::size_t kLookahead = 2 * console::Input::kMaxToken;

  explicit Piece(std::size_t size)
      : in(new char[size + 1 + kLookahead]), out(new char[16 * (size / 2 + 2)]) {}

  enum class Stop {
    end,     // every token starting in the piece was a number
    bad,     // a token that is no number: `bad`, cut short when `truncated`
    unsure,  // a token that runs on past what the piece read
  };

  std::unique_ptr<char[]> in;   // the byte before the piece, the piece, and kLookahead more
  std::unique_ptr<char[]> out;  // 16 bytes a number
  std::size_t numbers = 0;
  std::uint64_t line_ends = 0;  // in the piece
  bool ends_input = false;      // the piece is the last, and its last byte a line end
  Stop stop = Stop::end;
  std::uint64_t stop_at = 0;    // where the token stopped at starts, in the input
  std::uint64_t line_ends_before_stop = 0;
  std::string bad;
  bool truncated = false;

  // Reads and spells piece `k`, of `length` bytes, of the `size`
  // bytes of the input from `base` on.
  void work(console::Source& source, std::uint64_t base, std::uint64_t size, std::size_t k, std::size_t length,
            ScanNumbers scan) {
    numbers = 0;
    stop = Stop::end;
    const std::uint64_t start = std::uint64_t{k} * length;
    const std::uint64_t end = std::min<std::uint64_t>(start + length, size);
    const std::uint64_t from = k == 0 ? start : start - 1;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(end + kLookahead, size) - from);
    std::size_t got = 0;
    while (got < wanted) {
      const std::size_t n = source.read_at(in.get() + got, wanted - got, base + from + got);
      if (n == 0) break;  // the file is shorter than it was
      got += n;
    }
    const bool at_end = from + got >= size || got < wanted;
    const char* const text = in.get() + (start - from);
    const char* const stops = in.get() + std::min<std::uint64_t>(end - from, got);
    const char* const last = in.get() + got;
    line_ends = console::count_line_ends(text, stops);
    ends_input = at_end && end == size && got > 0 && last[-1] == '\n';
    const char* p = text;
    // The token running into the piece from the one before belongs to it.
    if (k != 0 && !console::is_space(static_cast<unsigned char>(in[0]))) {
      while (p < last && !console::is_space(static_cast<unsigned char>(*p))) ++p;
    }
    char* o = out.get();
    char* const out_end = out.get() + 16 * (length / 2 + 2);
    constexpr std::size_t kSlack = 128;
    for (;;) {
      if (last - p > static_cast<std::ptrdiff_t>(kSlack)) {
        char* const before = o;
        p = scan(p, std::min(stops, last - kSlack), stops, o, out_end);
        numbers += static_cast<std::size_t>(o - before) / 16;
      }
      // One token the careful way, as the token reader takes it.
      while (p < last && console::is_space(static_cast<unsigned char>(*p))) ++p;
      if (p >= stops) break;
      const char* const token = p;
      while (p < last && !console::is_space(static_cast<unsigned char>(*p))) ++p;
      const auto size_of_token = static_cast<std::size_t>(p - token);
      const bool whole = p < last || at_end;
      if (!whole && size_of_token <= console::Input::kMaxToken) {
        stop_here(Stop::unsure, token, text, base + from + static_cast<std::uint64_t>(token - in.get()));
        break;
      }
      if (size_of_token > console::Input::kMaxToken) {
        truncated = true;
        bad.assign(token, console::Input::kMaxToken);
        stop_here(Stop::bad, token, text, 0);
        break;
      }
      const auto value = console::parse_integer({token, size_of_token}, INT32_MIN, UINT32_MAX);
      if (!value) {
        truncated = false;
        bad.assign(token, size_of_token);
        stop_here(Stop::bad, token, text, 0);
        break;
      }
      o = format_digits(o, static_cast<std::uint32_t>(*value));
      ++numbers;
    }
  }

 private:
  void stop_here(Stop why, const char* token, const char* text, std::uint64_t at) {
    stop = why;
    stop_at = at;
    line_ends_before_stop = console::count_line_ends(text, token);
  }
};

// Reads the numbers of a long input from a shared file on both processors,
// in pieces, and writes their lines in order: as many as `wanted`, or up to
// the first bad token, which is reported as the token reader reports it.
// Returns how many it wrote; `in` is left where reading one token at a time
// goes on (nowhere in particular when all are written, as nothing more is
// read). Returns 0, having done nothing, for input that is not shared or
// too short to gain from it.
std::int32_t numbers_in_pieces(console::Input& in, console::Output& out, std::int32_t wanted, Path path,
                               const Sharing& sharing) {
  const std::optional<std::uint64_t> file = in.source().shared_size();
  const std::uint64_t base = in.offset();
  if (!file || *file <= base || *file - base < sharing.after || wanted <= 0) return 0;
  const std::uint64_t size = *file - base;
  const std::size_t length = sharing.piece == 0 ? 1 : sharing.piece;
  constexpr std::size_t kSlots = 8;
  std::vector<Piece> slots;
  try {
    slots.reserve(kSlots);
    for (std::size_t i = 0; i < kSlots; ++i) slots.emplace_back(length);
  } catch (const std::bad_alloc&) {
    return 0;  // no memory for the pieces: one number after another, as ever
  }
  const ScanNumbers scan = scan_numbers_on(path);
  console::Source& source = in.source();
  console::OrderedPieces pieces((size + length - 1) / length, kSlots, [&](std::size_t k, std::size_t slot) {
    slots[slot].work(source, base, size, k, length, scan);
  });
  std::uint64_t line = in.line();
  std::int32_t done = 0;
  bool ends_with_line_end = false;
  while (const auto slot = pieces.next()) {
    const Piece& piece = slots[*slot];
    const auto take = static_cast<std::int32_t>(std::min<std::size_t>(piece.numbers, static_cast<std::size_t>(wanted - done)));
    out.put_through(std::string_view(piece.out.get(), 16 * static_cast<std::size_t>(take)));
    done += take;
    if (done == wanted) return done;  // what follows is left unread
    switch (piece.stop) {
      case Piece::Stop::bad:
        console::bad_token(expected_number(), {piece.bad, piece.truncated, line + piece.line_ends_before_stop});
      case Piece::Stop::unsure:
        in.skip_to(piece.stop_at, line + piece.line_ends_before_stop, false);
        return done;
      case Piece::Stop::end:
        line += piece.line_ends;
        ends_with_line_end = piece.ends_input;
        break;
    }
  }
  // Every number read, and fewer than wanted: the end of the input is met
  // as the token reader meets it.
  in.skip_to(base + size, line, ends_with_line_end);
  return done;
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

void run(console::Input& in, console::Output& out, Path path, const Sharing& sharing) {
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
  // A long input from a file is read on both processors; what they leave,
  // and any other input, one number after another.
  for (std::int32_t done = numbers_in_pieces(in, out, *count, path, sharing); done < *count;) {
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
    if (!value) console::bad_token(expected_number(), *token);
    out.commit(format_digits(out.reserve(16), static_cast<std::uint32_t>(*value)));
    ++done;
  }
}

}  // namespace hexdigits
