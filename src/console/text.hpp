// Text streams as the Windows C runtime keeps them: line ends written as
// CR LF, CR LF read as LF, and a Ctrl-Z byte read as the end of the input.
#pragma once

#include <cstddef>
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

 private:
  Source& source_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  char* pos_;
  char* end_;
  bool source_done_ = false;  // the source has reported its end
  bool ended_ = false;        // a Ctrl-Z byte was met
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
