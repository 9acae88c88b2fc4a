// The terminal that standard output and standard error both are, where
// they are one: where its cursor stands, so that a message starts on a
// line of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "console/output.hpp"
#include "console/source.hpp"

namespace console {

/// The screen of the terminal that standard output and standard error both
/// are, as far as the bytes shown there tell: the program's output, and
/// what is typed there, which the terminal echoes. A message written after
/// text that left the cursor inside a line (a prompt answered with the
/// end-of-input key) starts after a line end. The platform's side of the
/// console layer shows bytes here only where the terminal is one
/// (console/system.hpp).
class Screen {
 public:
  /// Whether the last byte shown left the cursor inside a line: false until
  /// anything is shown, as a shell leaves the cursor at the start of one.
  static bool mid_line();
  /// Notes `bytes` as shown there: the last one, if any, is what counts.
  static void shown(std::string_view bytes);
};

/// Standard output where it is the screen's terminal: passes everything on
/// to `sink` and notes what shows.
class ScreenSink : public Sink {
 public:
  explicit ScreenSink(std::unique_ptr<Sink> sink) : sink_(std::move(sink)) {}
  void write(const char* data, std::size_t size) override {
    sink_->write(data, size);
    Screen::shown({data, size});
  }
  void finish() override { sink_->finish(); }
  PromptForm prompt_form() const override { return sink_->prompt_form(); }
  void write_console(std::string_view utf8) override {
    sink_->write_console(utf8);
    Screen::shown(utf8);
  }
  void write_message(std::string_view text) override {
    sink_->write_message(text);
    Screen::shown(text);
  }
  std::uint64_t write_behind_after() const override { return sink_->write_behind_after(); }

 private:
  std::unique_ptr<Sink> sink_;
};

/// What is typed at the screen's terminal where it shows there (the
/// terminal echoes it), read as the terminal hands it over (before any
/// conversion): a line typed whole leaves the cursor at the start of the
/// next; the end-of-input key, typed at the start of a line or after some
/// of it, leaves it where it was.
class EchoedSource : public Source {
 public:
  explicit EchoedSource(std::unique_ptr<Source> source) : source_(std::move(source)) {}
  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t n = source_->read(buffer, size);
    Screen::shown({buffer, n});
    return n;
  }
  bool may_wait() override { return source_->may_wait(); }
  std::uint64_t read_ahead_after() const override { return source_->read_ahead_after(); }
  bool marks_lost() const override { return source_->marks_lost(); }
  bool typed() const override { return source_->typed(); }
  bool line_goes_on() const override { return source_->line_goes_on(); }

 private:
  std::unique_ptr<Source> source_;
};

}  // namespace console
