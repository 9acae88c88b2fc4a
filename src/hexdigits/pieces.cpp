// The numbers of a long input from a file, read and spelled in pieces by
// the program's thread and a helper, and written in order.
#include "hexdigits/pieces.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/parse.hpp"
#include "console/quote.hpp"
#include "console/threads.hpp"
#include "hexdigits/digits.hpp"
#include "hexdigits/spell.hpp"

namespace hexdigits {
namespace {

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
      o = put_line(o, static_cast<std::uint32_t>(*value));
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

}  // namespace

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

}  // namespace hexdigits
