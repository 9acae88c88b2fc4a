// Text streams as the Windows C runtime keeps them: line ends written as
// CR LF, CR LF read as LF, and a Ctrl-Z byte read as the end of the input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "console/input.hpp"
#include "console/output.hpp"

namespace console {

/// Reads `source` as a text stream: each CR LF comes out as LF (a CR not
/// followed by LF stays), and a Ctrl-Z byte (0x1A) ends the input there:
/// nothing at or after it is read.
class TextSource : public Source {
 public:
  static constexpr char kEnd = '\x1a';

  explicit TextSource(Source& source, std::size_t capacity = std::size_t{1} << 16);
  std::size_t read(char* buffer, std::size_t size) override;
  /// False while bytes are buffered here; else the source's answer.
  bool may_wait() override;
  /// Whether the source can seek.
  bool seekable() const override { return source_.seekable(); }
  /// Bytes buffered here (a CR waiting for the byte after it) are the rest
  /// of the source's read; after a Ctrl-Z nothing goes on.
  bool line_goes_on() const override { return !ended_ && (pos_ != end_ || source_.line_goes_on()); }
  /// Goes on from `offset` of the text read() hands out, the source moved
  /// to the byte of its own that the text there comes from: the text
  /// before it is read again from the last place whose offset in the
  /// source is known (at most a few blocks back, else the start), as the
  /// bytes of the text are not the bytes of the source.
  void seek(std::uint64_t offset) override;

 private:
  // A place where the text and the source's bytes are known to meet: the
  // start of a block read from the source.
  struct Place {
    std::uint64_t text;
    std::uint64_t raw;
  };
  static constexpr std::size_t kPlaces = 16;

  // Where the source's next byte to be turned into text lies in it.
  std::uint64_t raw_here() const { return raw_at_buffer_ + static_cast<std::uint64_t>(pos_ - buffer_.get()); }
  // Starts afresh from `place`, the source already there.
  void restart(Place place);

  Source& source_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  char* pos_;
  char* end_;
  bool source_done_ = false;  // the source has reported its end
  bool ended_ = false;        // a Ctrl-Z byte was met
  std::uint64_t text_at_ = 0;        // the text handed out so far
  std::uint64_t raw_at_buffer_ = 0;  // where the buffer's first byte lies in the source
  std::array<Place, kPlaces> places_{};  // the last blocks' starts: place i at i % kPlaces
  std::size_t placed_ = 0;               // places noted so far
};

/// Writes to `sink` as a text stream: each LF goes out as CR LF.
class TextSink : public Sink {
 public:
  explicit TextSink(Sink& sink) : sink_(sink) {}
  void write(const char* data, std::size_t size) override;
  void finish() override { sink_.finish(); }
  PromptForm prompt_form() const override { return sink_.prompt_form(); }
  void write_console(std::string_view utf8) override { sink_.write_console(utf8); }

 private:
  Sink& sink_;
};

}  // namespace console
