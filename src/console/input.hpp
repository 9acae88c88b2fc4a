// Buffered input: a source read in large blocks and handed out as raw
// bytes or as white-space-separated tokens with their line numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/output.hpp"
#include "console/source.hpp"

namespace console {

class BlockReader;

/// True for the bytes C's isspace accepts in the C locale.
bool is_space(unsigned char c);

/// The number of line ends in [begin, end).
std::uint64_t count_line_ends(const char* begin, const char* end);

/// One white-space-separated word of the input.
struct Token {
  /// The token's bytes; at most Input::kMaxToken of them when `truncated`.
  /// Valid until the next read from the input.
  std::string_view text;
  /// The token was longer than Input::kMaxToken; the rest was skipped.
  bool truncated = false;
  /// 1-based number of the line the token starts on.
  std::uint64_t line = 0;
};

/// The input buffer.
class Input {
 public:
  /// 256 KiB: a file is read in fewer calls, and, read ahead, handed over
  /// between the threads fewer times.
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 18;
  /// Longest token kept whole. Longer ones are consumed but never stored, so
  /// a huge run of digits costs no memory; callers treat them as bad input.
  static constexpr std::size_t kMaxToken = 256;

  /// Reads `source` in blocks of `capacity` bytes. When `flush_first` is
  /// given, what it holds is sent (Output::send) before every read that may
  /// wait, so that prompts and earlier results reach whoever is waiting to
  /// answer them; a writer thread writes them while the program waits.
  /// Unless `read_ahead` is false, a source that reads ahead is read on a
  /// thread of its own once its read_ahead_after() bytes are read.
  explicit Input(Source& source, Output* flush_first = nullptr,
                 std::size_t capacity = kDefaultCapacity, bool read_ahead = true);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  /// The next token, or nothing at end of input.
  std::optional<Token> token();

  /// Makes token() pass over a UTF-8 byte-order mark (EF BB BF) at the very
  /// start of the input, which Windows' Notepad writes at the start of a
  /// file saved as UTF-8: the first token is what follows it, however the
  /// reads cut the mark. Typed at a terminal that is converted to GBK, the
  /// mark of the character U+FEFF there is passed over too (Terminal). For
  /// a program's own input, not for another thread's reader starting
  /// inside it.
  void pass_bom() { pass_bom_ = true; }

  /// Whether the input started with the bytes of a byte-order mark that
  /// token() passed over (pass_bom), not converted from a terminal's set;
  /// known once the first token has been asked for.
  bool began_with_bom() const { return began_with_bom_; }

  /// The unread bytes of the buffer, refilled from the source when empty;
  /// they count as consumed. Empty only at end of input. The bytes may be
  /// changed in place until the next call.
  std::span<char> block();

  /// The unread bytes already in the buffer, without reading more; for
  /// callers that scan plain input faster than token() and leave anything
  /// unusual (and the end of the buffer) to token().
  std::string_view buffered() const { return {pos_, static_cast<std::size_t>(end_ - pos_)}; }

  /// Consumes the first `size` bytes of buffered(), counting the line ends
  /// among them.
  void consume(std::size_t size);

  /// Whether a token may hold the mark of a typed character that GBK cannot
  /// hold (Terminal::lost_at tells where).
  bool marks_lost() const { return source_.marks_lost(); }

  /// Whether the rest of the input is being read ahead on a thread of its own.
  bool reading_ahead() const { return reader_ != nullptr; }

  /// Reads on this thread from now on, starting no reader: for a program
  /// that shares its reading with a helper of its own.
  void read_here() { ahead_after_ = Source::kNever; }

  /// The source, for what only it can tell (Source::shared_size).
  Source& source() const { return source_; }

  /// Where the next byte to be consumed lies in the input.
  std::uint64_t offset() const { return block_offset_ + static_cast<std::uint64_t>(pos_ - block_begin_); }

  /// The line of the next byte to be consumed, from 1.
  std::uint64_t line() const { return line_; }

  /// Consumes the white space before the next token (counting its line
  /// ends, as token() does); false when the input ends there.
  bool skip_space();

  /// Goes on from `offset` of a shared source (Source::shared_size), as if
  /// everything before it had been consumed: the next byte is on line
  /// `line`, and `after_line_end` says whether a line end came just
  /// before. For input another thread has read meanwhile.
  void skip_to(std::uint64_t offset, std::uint64_t line, bool after_line_end);

  /// Reads the next bytes of the input straight into `out`'s block, with
  /// room for at least `least` of them (at most out.capacity()), without a
  /// copy through the input buffer where none is needed; `rewrite(data,
  /// size)` may change them where they lie and returns how many of them,
  /// from the first, are kept, and those are committed to `out`. Returns
  /// how many were read: 0 only at the end of the input. The output is
  /// sent before the read where it may wait, as for every read, and the
  /// room is reserved only after that: no read hands on the block it fills.
  /// The bytes count as consumed; as with block(), their line ends are not
  /// counted.
  template <class Rewrite>
  std::size_t read_through(Output& out, std::size_t least, Rewrite&& rewrite);

  /// Leaves the source where whoever reads it next (a shell's next
  /// command on the same standard input) finds the first byte not
  /// consumed: reading ahead is stopped, and a source that can seek
  /// (Source::seekable) is moved back over what was read but not used. A
  /// pipe or a terminal, which cannot give bytes back, is left as it is,
  /// but for the rest of a typed line a read did not bring (a Windows
  /// console's), which is read and dropped, not left for the shell.
  /// Reading may go on after it. Throws Failure when the seek fails.
  void give_back();

  /// Whether a person types the input at a terminal (Source::typed).
  bool typed() const { return source_.typed(); }

  /// Consumes the rest of the line: the buffered bytes up to and including
  /// the next line end, or all of them when none is buffered, and more
  /// where the source says the line goes on (Source::line_goes_on). Typed
  /// at a terminal, a read brings at most one line, up to the Enter (or the
  /// end-of-input key) that sent it: this drops the rest of what was typed
  /// with the last token, and nothing typed after it.
  void drop_line();

  /// The output sent before a read that may wait (the program's own), or
  /// null.
  Output* output() const { return flush_first_; }

  /// The line of the last byte read: at the end of input that ends with a
  /// line end, the last line, not the empty one after it.
  std::uint64_t last_line() const { return after_line_end_ && line_ > 1 ? line_ - 1 : line_; }

 private:
  bool refill();
  // token() past the white space before it: a token kept whole up to
  // `longest` bytes.
  Token next_token(std::size_t longest = kMaxToken);
  // Before this thread reads from the source: sends the output first where
  // the read may wait for it.
  void send_before_wait();
  // Counts the block read so far as passed, before the next is read.
  void leave_block();
  // Moves the next bytes of the input into `buffer`, up to `size` of them:
  // read_through() without the send, which it has made already.
  std::size_t read_into(char* buffer, std::size_t size);
  // Reads the next block into the buffer, or takes it from the reader.
  std::size_t read_block();

  Source& source_;
  Output* flush_first_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  char* pos_;
  char* end_;
  bool eof_ = false;
  std::uint64_t line_ = 1;
  bool after_line_end_ = false;  // the last byte read was a line end
  bool pass_bom_ = false;
  bool began_with_bom_ = false;
  std::string spill_;  // a token that straddles two blocks
  std::unique_ptr<BlockReader> reader_;
  std::uint64_t ahead_after_;  // the source's read_ahead_after(), or kNever
  std::uint64_t read_ = 0;     // bytes read so far
  char* block_begin_;                // where the block in the buffer starts
  std::uint64_t block_offset_ = 0;  // and where it lies in the input
};

template <class Rewrite>
std::size_t Input::read_through(Output& out, std::size_t least, Rewrite&& rewrite) {
  if (pos_ == end_ && !eof_) send_before_wait();
  const std::span<char> room = out.room(least);
  std::size_t n;
  try {
    n = read_into(room.data(), room.size());
  } catch (...) {
    out.commit(room.data());  // nothing read: the reservation ends empty
    throw;
  }
  out.commit(room.data() + rewrite(room.data(), n));
  return n;
}

}  // namespace console
