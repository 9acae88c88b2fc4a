// Input blocks and tokens with their line numbers.
#include "console/input.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/output.hpp"
#include "console/terminal.hpp"
#include "console/threads.hpp"

namespace console {
namespace {

constexpr std::array<bool, 256> kSpace = [] {
  std::array<bool, 256> table{};
  for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool space(char c) { return kSpace[static_cast<unsigned char>(c)]; }

// The first white-space byte in [p, end), or end, where bytes below 0x21
// that are no white space (NULs, other control bytes: a sparse file,
// /dev/zero) may be many: eight bytes at a time, each byte tested exactly
// (no carry crosses from one byte to the next). Apart from token_end's
// loop, which does not have to hold its constants.
[[gnu::noinline]] char* token_end_past_controls(char* p, char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  constexpr std::uint64_t kLows = ~kHighs;
  while (std::endian::native == std::endian::little && end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // A blank: the byte of word ^ blanks is 0, the only byte whose low
    // seven bits plus 0x7f, and itself, have no high bit.
    const std::uint64_t blanks = word ^ (kOnes * ' ');
    const std::uint64_t blank = ~(((blanks & kLows) + kLows) | blanks) & kHighs;
    // '\t' to '\r': a byte below 0x80 that is 0x09 or more and not 0x0e or more.
    const std::uint64_t low7 = word & kLows;
    const std::uint64_t control = (low7 + kOnes * (0x80 - 0x09)) & ~(low7 + kOnes * (0x80 - 0x0e)) & ~word & kHighs;
    const std::uint64_t found = blank | control;
    if (found != 0) return p + std::countr_zero(found) / 8;
    p += 8;
  }
  while (p != end && !space(*p)) ++p;
  return p;
}

// The first white-space byte in [p, end), or end. Eight bytes at a time:
// white space lies below 0x21, so a word with no byte below 0x21 is all
// token; a word with one is looked at from that byte on, and where that
// byte is no white space, the rest exactly (token_end_past_controls).
char* token_end(char* p, char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  // The first byte in memory is the lowest of the word on little-endian
  // machines only; elsewhere the plain loop below does all the work.
  while (std::endian::native == std::endian::little && end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // High bit set in (at least) the lowest byte below 0x21, if any.
    const std::uint64_t low = (word - kOnes * 0x21) & ~word & kHighs;
    if (low == 0) {
      p += 8;
      continue;
    }
    p += std::countr_zero(low) / 8;
    if (space(*p)) return p;
    return token_end_past_controls(p + 1, end);
  }
  while (p != end && !space(*p)) ++p;
  return p;
}

}  // namespace

// Sixteen bytes at a time.
std::uint64_t count_line_ends(const char* begin, const char* end) {
  std::uint64_t count = 0;
#if defined(__SSE2__)
  // Each byte lane counts its line ends, at most 255 blocks at a time, and
  // the lanes are summed into `count`.
  while (end - begin >= 16) {
    __m128i lanes = _mm_setzero_si128();
    for (int block = 0; block < 255 && end - begin >= 16; ++block, begin += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; begin != end; ++begin) count += *begin == '\n';
  return count;
}

bool is_space(unsigned char c) { return kSpace[c]; }

void Input::consume(std::size_t size) {
  if (size == 0) return;
  line_ += count_line_ends(pos_, pos_ + size);
  pos_ += size;
  after_line_end_ = pos_[-1] == '\n';
}

Input::Input(Source& source, Output* flush_first, std::size_t capacity, bool read_ahead)
    : source_(source),
      flush_first_(flush_first),
      capacity_(capacity == 0 ? 1 : capacity),
      buffer_(new char[capacity_]),
      pos_(buffer_.get()),
      end_(buffer_.get()),
      ahead_after_(read_ahead ? source.read_ahead_after() : Source::kNever),
      block_begin_(buffer_.get()) {}

Input::~Input() = default;

std::size_t Input::read_block() {
  if (reader_ != nullptr) {
    const auto [block, size] = reader_->next();
    pos_ = block;
    return size;
  }
  pos_ = buffer_.get();
  const std::size_t n = source_.read(pos_, capacity_);
  read_ += n;
  if (n != 0 && read_ > ahead_after_) {
    // The source's share has been read here and the input goes on: the
    // rest is read ahead, on a thread started now, so a short input starts
    // none. (A read may return less than the block and still not be the
    // last: a text stream's takes out the CR of each CR LF.)
    reader_ = start_helper<BlockReader>(source_, capacity_, buffer_.get());
    if (reader_ == nullptr) ahead_after_ = Source::kNever;
  }
  return n;
}

void Input::send_before_wait() {
  // A reader thread's blocks come from a file, which does not wait.
  if (flush_first_ != nullptr && reader_ == nullptr && source_.may_wait()) flush_first_->send();
}

void Input::leave_block() { block_offset_ += static_cast<std::uint64_t>(end_ - block_begin_); }

bool Input::refill() {
  if (eof_) return false;
  send_before_wait();
  leave_block();
  const std::size_t n = read_block();
  block_begin_ = pos_;
  end_ = pos_ + n;
  if (n == 0) eof_ = true;
  return n != 0;
}

bool Input::skip_space() {
  for (;;) {
    while (pos_ != end_ && space(*pos_)) {
      after_line_end_ = *pos_ == '\n';
      if (after_line_end_) ++line_;
      ++pos_;
    }
    if (pos_ != end_) return true;
    if (!refill()) return false;
  }
}

void Input::drop_line() {
  for (;;) {
    const void* const line_end = std::memchr(pos_, '\n', static_cast<std::size_t>(end_ - pos_));
    if (line_end != nullptr) {
      consume(static_cast<std::size_t>(static_cast<const char*>(line_end) - pos_) + 1);
      return;
    }
    consume(static_cast<std::size_t>(end_ - pos_));
    // A line longer than a read (at a Windows console) goes on in the
    // next, typed already.
    if (!source_.line_goes_on() || !refill()) return;
  }
}

void Input::skip_to(std::uint64_t offset, std::uint64_t line, bool after_line_end) {
  const std::uint64_t here = this->offset();
  if (offset >= here && offset - here <= static_cast<std::uint64_t>(end_ - pos_)) {
    pos_ += offset - here;
  } else {
    // Read from there on, by this thread: what was read ahead is dropped.
    reader_.reset();
    source_.seek(offset);
    pos_ = end_ = block_begin_ = buffer_.get();
    block_offset_ = offset;
    eof_ = false;
  }
  line_ = line;
  after_line_end_ = after_line_end;
}

void Input::give_back() {
  if (source_.typed()) {
    // The rest of the line typed last (Enter pressed), where a read did not
    // bring it all (a Windows console), is taken with it: left there, the
    // shell would take it for a command of its own.
    char rest[4096];
    while (source_.line_goes_on() && source_.read(rest, sizeof rest) != 0) {
    }
    return;
  }
  if (!source_.seekable()) return;
  // The reader's read in progress returns first; its blocks go with it.
  const std::uint64_t at = offset();
  reader_.reset();
  ahead_after_ = Source::kNever;
  source_.seek(at);
  pos_ = end_ = block_begin_ = buffer_.get();
  block_offset_ = at;
  eof_ = false;
}

std::size_t Input::read_into(char* buffer, std::size_t size) {
  if (pos_ == end_ && reader_ == nullptr && !eof_ && size != 0) {
    // Straight from the source: the input buffer stays empty. The output
    // was sent before the caller reserved `buffer` in it.
    leave_block();
    pos_ = end_ = block_begin_ = buffer_.get();
    const std::size_t n = source_.read(buffer, size);
    read_ += n;
    block_offset_ += n;
    if (n == 0) eof_ = true;
    return n;
  }
  if (pos_ == end_ && !refill()) return 0;
  const std::size_t n = std::min(size, static_cast<std::size_t>(end_ - pos_));
  std::memcpy(buffer, pos_, n);
  consume(n);
  return n;
}

std::span<char> Input::block() {
  if (pos_ == end_ && !refill()) return {};
  std::span<char> bytes(pos_, end_);
  pos_ = end_;
  return bytes;
}

std::optional<Token> Input::token() {
  if (!skip_space()) return std::nullopt;
  if (pass_bom_ && offset() == 0) {
    // The first token, which starts the input: a byte-order mark is no
    // part of it, and the token is what follows the mark, however the
    // reads cut it (one byte of it, then two), and kept whole up to the
    // same length as any other. Typed at a terminal whose set is not GBK,
    // the mark (U+FEFF, pasted from such a file) comes converted, as the
    // mark of a character GBK cannot hold; the text typed is the
    // terminal's, converted, and no sign of a file read in the wrong set.
    constexpr std::string_view kBom = "\xef\xbb\xbf";
    static_assert(Terminal::kMark >= kBom.size());
    Token first = next_token(kMaxToken + Terminal::kMark);
    std::size_t mark = 0;
    if (first.text.starts_with(kBom)) {
      began_with_bom_ = true;
      mark = kBom.size();
    } else if (source_.marks_lost() && Terminal::lost_at(first.text) != 0 &&
               Terminal::lost(first.text).code == U'\ufeff') {
      mark = Terminal::kMark;
    }
    if (mark != 0) {
      first.text.remove_prefix(mark);
      if (first.text.empty() && !first.truncated) return skip_space() ? std::optional(next_token()) : std::nullopt;
    }
    if (first.text.size() > kMaxToken) {
      first.text = first.text.substr(0, kMaxToken);
      first.truncated = true;
    }
    return first;
  }
  return next_token();
}

Token Input::next_token(std::size_t longest) {
  after_line_end_ = false;
  Token token;
  token.line = line_;
  char* const start = pos_;
  pos_ = token_end(pos_, end_);
  if (pos_ != end_) {
    // The common case: the whole token lies in the buffer.
    const auto size = static_cast<std::size_t>(pos_ - start);
    if (size <= longest) {
      token.text = std::string_view(start, size);
      return token;
    }
  }

  // The token runs on past the buffer (or is too long): gather at most
  // `longest` bytes of it and skip the rest.
  spill_.assign(start, std::min(static_cast<std::size_t>(pos_ - start), longest + 1));
  while (pos_ == end_ && refill()) {
    char* const piece = pos_;
    pos_ = token_end(pos_, end_);
    const std::size_t room = longest + 1 - std::min(spill_.size(), longest + 1);
    spill_.append(piece, std::min(static_cast<std::size_t>(pos_ - piece), room));
  }
  if (spill_.size() > longest) {
    spill_.resize(longest);
    token.truncated = true;
  }
  token.text = spill_;
  return token;
}

}  // namespace console
