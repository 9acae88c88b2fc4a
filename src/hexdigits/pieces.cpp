// The numbers of a long input from a file, read and spelled in pieces by
// the program's thread and a helper, and written in order.
#include "hexdigits/pieces.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "console/parse.hpp"
#include "console/threads.hpp"
#include "hexdigits/digits.hpp"
#include "hexdigits/spell.hpp"

namespace hexdigits {
namespace {

// The numbers whose tokens start in one piece of a shared input, read and
// spelled by whichever thread took the piece: the lines of the numbers up
// to the first token that it cannot take, being no number, or not sure to
// be whole. That token, and what follows, is the token reader's: it goes on
// from just past the last number taken, and reads it (or reports it) as
// one thread does.
//
// The file may change while it is read (cut short, or grown): what a piece
// reads is then the file as it stood at that moment. A piece never takes a
// token that touches the end of what it read, which may be longer now, and
// a piece that finds the file shorter than it was stops there, so the
// numbers taken are always those of one reading of the file.
struct Piece {
  // The longest token a piece needs to see past its end: one longer is
  // cut short by the token reader anyway.
  static constexpr std::size_t kLookahead = 2 * console::Input::kMaxToken;

  explicit Piece(std::size_t size)
      : in(new char[size + 1 + kLookahead]), out(new char[16 * (size / 2 + 2)]) {}

  std::unique_ptr<char[]> in;   // the byte before the piece, the piece, and kLookahead more
  std::unique_ptr<char[]> out;  // 16 bytes a number
  std::size_t numbers = 0;
  std::uint64_t line_ends = 0;  // in the piece
  bool stopped = false;         // at a token it could not take, or at the file cut short
  std::uint64_t from = 0;          // where in[0] lies in the input
  const char* text = nullptr;      // the piece's own bytes, in `in`
  const char* last_end = nullptr;  // just past the last number taken
  std::uint64_t line_ends_to_last_end = 0;

  // Reads and spells piece `k`, of `length` bytes, of the `size`
  // bytes of the input from `base` on.
  void work(console::Source& source, std::uint64_t base, std::uint64_t size, std::size_t k, std::size_t length,
            ScanNumbers scan) {
    numbers = 0;
    stopped = false;
    const std::uint64_t start = std::uint64_t{k} * length;
    const std::uint64_t end = std::min<std::uint64_t>(start + length, size);
    from = base + (k == 0 ? start : start - 1);
    // Past the end of the file as it was too: a token there that goes on
    // where the file has grown is seen running on.
    const auto wanted = static_cast<std::size_t>(end + kLookahead - (from - base));
    std::size_t got = 0;
    while (got < wanted) {
      const std::size_t n = source.read_at(in.get() + got, wanted - got, from + got);
      if (n == 0) break;
      got += n;
    }
    // Shorter than it was: cut while it was read.
    const bool cut = from - base + got < std::min<std::uint64_t>(end + kLookahead, size);
    text = in.get() + std::min<std::uint64_t>(start - (from - base), got);
    const char* const stops = in.get() + std::min<std::uint64_t>(end - (from - base), got);
    const char* const last = in.get() + got;
    last_end = nullptr;
    line_ends = console::count_line_ends(text, stops);
    const char* p = text;
    // The token running into the piece from the one before belongs to it.
    if (k != 0 && got > 0 && !console::is_space(static_cast<unsigned char>(in[0]))) {
      while (p < last && !console::is_space(static_cast<unsigned char>(*p))) ++p;
    }
    char* o = out.get();
    char* const out_end = out.get() + 16 * (length / 2 + 2);
    constexpr std::size_t kSlack = 128;
    for (;;) {
      if (last - p > static_cast<std::ptrdiff_t>(kSlack)) {
        char* const before = o;
        p = scan(p, std::min(stops, last - kSlack), stops, o, out_end);
        if (o != before) last_end = p;
        numbers += static_cast<std::size_t>(o - before) / 16;
      }
      // One token the careful way, as the token reader takes it.
      while (p < last && console::is_space(static_cast<unsigned char>(*p))) ++p;
      if (p >= stops) break;
      const char* const token = p;
      while (p < last && !console::is_space(static_cast<unsigned char>(*p))) ++p;
      // A token that may run on past what was read (or where the file
      // ends), or that is no number.
      const auto size_of_token = static_cast<std::size_t>(p - token);
      const auto value = p == last || size_of_token > console::Input::kMaxToken
                             ? std::nullopt
                             : console::parse_integer({token, size_of_token}, INT32_MIN, UINT32_MAX);
      if (!value) {
        stopped = true;
        break;
      }
      o = put_line(o, static_cast<std::uint32_t>(*value));
      last_end = p;
      ++numbers;
    }
    stopped = stopped || cut;
    if (last_end != nullptr) {
      line_ends_to_last_end = line_ends - console::count_line_ends(std::min(last_end, stops), stops);
    }
  }

  // Where the input goes on after the first `count` numbers of the piece
  // (at least one, at most `numbers`), and the line ends before it.
  std::pair<std::uint64_t, std::uint64_t> after(std::size_t count) const {
    const char* p = last_end;
    if (count < numbers) {
      // Counted again: only the run's last piece stops inside it.
      p = text;
      if (p != in.get() && !console::is_space(static_cast<unsigned char>(p[-1]))) {
        while (!console::is_space(static_cast<unsigned char>(*p))) ++p;
      }
      for (std::size_t i = 0; i < count; ++i) {
        while (console::is_space(static_cast<unsigned char>(*p))) ++p;
        while (!console::is_space(static_cast<unsigned char>(*p))) ++p;
      }
      return {at(p), console::count_line_ends(text, p)};
    }
    return {at(p), line_ends_to_last_end};
  }

 private:
  std::uint64_t at(const char* p) const { return from + static_cast<std::uint64_t>(p - in.get()); }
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
  std::uint64_t line = in.line();  // where the next piece starts
  std::int32_t done = 0;
  // Just past the last number written, and its line: where the token
  // reader goes on, and the program's input ends once all are written.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> taken;
  while (const auto slot = pieces.next()) {
    const Piece& piece = slots[*slot];
    const auto take = static_cast<std::int32_t>(std::min<std::size_t>(piece.numbers, static_cast<std::size_t>(wanted - done)));
    out.put_through(std::string_view(piece.out.get(), 16 * static_cast<std::size_t>(take)));
    done += take;
    if (take > 0) {
      const auto [offset, line_ends] = piece.after(static_cast<std::size_t>(take));
      taken.emplace(offset, line + line_ends);
    }
    if (done == wanted || piece.stopped) break;  // what follows is left unread, or to the token reader
    line += piece.line_ends;
  }
  // The token reader goes on from there (a line end never comes just
  // before it), or from where it stood when no number was taken.
  if (taken) in.skip_to(taken->first, taken->second, false);
  return done;
}

}  // namespace hexdigits
