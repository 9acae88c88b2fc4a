// Text streams as the Windows C runtime keeps them.
#include "console/text.hpp"

#include <algorithm>
#include <cstring>

namespace console {

TextSource::TextSource(Source& source, std::size_t capacity)
    : source_(source),
      capacity_(std::max<std::size_t>(capacity, 2)),
      buffer_(new char[capacity_]),
      pos_(buffer_.get()),
      end_(buffer_.get()) {}

std::size_t TextSource::read(char* out, std::size_t size) {
  std::size_t written = 0;
  while (written == 0 && size > 0) {
    // A CR that ends the buffered bytes is decided by the byte after it:
    // it stays in front of the next read.
    const bool lone_cr = end_ - pos_ == 1 && *pos_ == '\r' && !source_done_;
    if (pos_ == end_ || lone_cr) {
      if (ended_ || (source_done_ && pos_ == end_)) return 0;
      char* const begin = buffer_.get();
      // The block starts where the text stands: a place to come back to.
      raw_at_buffer_ = raw_here();
      places_[placed_++ % kPlaces] = {text_at_, raw_at_buffer_};
      if (lone_cr) *begin = '\r';
      pos_ = begin;
      end_ = begin + (lone_cr ? 1 : 0);
      const std::size_t n = source_.read(end_, capacity_ - static_cast<std::size_t>(end_ - begin));
      if (n == 0) source_done_ = true;
      end_ += n;
      if (pos_ == end_) return 0;
    }
    while (pos_ != end_ && written < size) {
      const char c = *pos_;
      if (c == kEnd) {
        ended_ = true;
        end_ = pos_;
        break;
      }
      if (c == '\r') {
        if (pos_ + 1 == end_ && !source_done_) break;  // wait for the next byte
        if (pos_ + 1 != end_ && pos_[1] == '\n') {
          ++pos_;  // CR LF: the LF alone goes out
          continue;
        }
      }
      out[written++] = c;
      ++pos_;
    }
    if (ended_ && written == 0) return 0;
  }
  text_at_ += written;
  return written;
}

void TextSource::restart(Place place) {
  pos_ = end_ = buffer_.get();
  raw_at_buffer_ = place.raw;
  text_at_ = place.text;
  source_done_ = false;
  ended_ = false;
}

void TextSource::seek(std::uint64_t offset) {
  if (offset != text_at_) {
    // The last place at or before `offset` (the start, when none is left);
    // the places after it are noted again as the text is read again.
    Place from{0, 0};
    std::size_t kept = 0;
    for (std::size_t i = placed_; i > 0 && i + kPlaces > placed_; --i) {
      if (places_[(i - 1) % kPlaces].text <= offset) {
        from = places_[(i - 1) % kPlaces];
        kept = i - 1;
        break;
      }
    }
    placed_ = kept;
    source_.seek(from.raw);
    restart(from);
    char skipped[4096];
    while (text_at_ < offset) {
      if (read(skipped, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof skipped, offset - text_at_))) == 0) {
        break;  // the source is shorter than it was
      }
    }
  }
  // Where the text stands now: the source moved to the byte the text there
  // comes from, and what the buffer holds past it read again from there.
  const Place here{text_at_, raw_here()};
  source_.seek(here.raw);
  restart(here);
}

bool TextSource::may_wait() {
  // A CR alone at the end of the buffer needs the byte after it.
  const bool lone_cr = end_ - pos_ == 1 && *pos_ == '\r' && !source_done_;
  if (pos_ != end_ && !lone_cr) return false;
  if (ended_ || source_done_) return false;
  return source_.may_wait();
}

void TextSink::write(const char* data, std::size_t size) {
  // Pieces between line ends go out as they are; each LF as CR LF.
  char buffer[1 << 14];
  std::size_t used = 0;
  const char* const end = data + size;
  while (data != end) {
    const char* const line_end = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
    const char* const stop = line_end == nullptr ? end : line_end;
    std::size_t length = static_cast<std::size_t>(stop - data);
    while (length > 0) {
      if (used == sizeof buffer) {
        sink_.write(buffer, used);
        used = 0;
      }
      const std::size_t n = std::min(length, sizeof buffer - used);
      std::memcpy(buffer + used, data, n);
      used += n;
      data += n;
      length -= n;
    }
    if (line_end != nullptr) {
      if (sizeof buffer - used < 2) {
        sink_.write(buffer, used);
        used = 0;
      }
      buffer[used++] = '\r';
      buffer[used++] = '\n';
      ++data;
    }
  }
  if (used > 0) sink_.write(buffer, used);
}

}  // namespace console
