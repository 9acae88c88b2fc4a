// Buffered output: bytes gathered in one large buffer and handed to a sink
// in large blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// Checks of how the console layer is used, in debug and sanitizer builds
// (the build defines it as 1 there).
#ifndef CONSOLETOOLS_CHECKS
#define CONSOLETOOLS_CHECKS 0
#endif

namespace console {

class BlockWriter;

/// A prompt: the program's own text, kept as the GBK bytes it is written as
/// to files and pipes, and as UTF-8 for a reader that shows UTF-8.
struct Prompt {
  std::string_view gbk;
  std::string_view utf8;
};

/// How a sink wants prompts.
enum class PromptForm {
  gbk,      // the GBK bytes, like every other byte written
  utf8,     // UTF-8 bytes: a terminal that shows UTF-8
  console,  // through Sink::write_console: a console that takes characters
};

/// Where written bytes end up: standard output or a file (console/system.hpp),
/// or memory in tests.
class Sink {
 public:
  /// How many writes in a row that take no bytes a sink tries before it
  /// fails, instead of spinning on a device that takes nothing.
  static constexpr int kMaxIdleWrites = 64;

  virtual ~Sink() = default;
  /// Writes all `size` bytes or throws WriteError.
  virtual void write(const char* data, std::size_t size) = 0;
  /// Called once after the last write; a sink that owns a file closes it here
  /// and throws WriteError when the close reports a failure.
  virtual void finish() {}
  /// How prompts are to be written here.
  virtual PromptForm prompt_form() const { return PromptForm::gbk; }
  /// Writes UTF-8 text as characters to a console; only called when
  /// prompt_form() is PromptForm::console.
  virtual void write_console(std::string_view utf8) { write(utf8.data(), utf8.size()); }
  /// Writes a message (help, version; console/messages.hpp) as this
  /// platform shows messages here: by default the bytes as they are.
  virtual void write_message(std::string_view text) { write(text.data(), text.size()); }
  /// After how many bytes written full blocks go to a thread of their own,
  /// which writes them while the program makes the next: kNever, unless the
  /// sink is a file or a pipe and a processor is to spare. write() is then
  /// called from that thread, one call at a time.
  virtual std::uint64_t write_behind_after() const { return kNever; }
  static constexpr std::uint64_t kNever = UINT64_MAX;
};

/// Collects everything written, for tests and benchmarks.
class StringSink : public Sink {
 public:
  void write(const char* data, std::size_t size) override { text.append(data, size); }
  std::string text;
};

/// The output buffer. Bytes are appended with put() or formatted in place
/// through reserve()/commit(); flush() hands them to the sink. When the sink
/// writes behind, each full block is handed to a writer thread and the
/// program goes on in another block; flush() waits until all is written.
///
/// A reservation (reserve() or room(), up to its commit()) is a pointer
/// into the block being filled, and any call that hands the block on (a
/// put, a flush, a send: Input sends before a read that may wait) moves
/// that block away from under it. So nothing but the caller's own
/// formatting may come between the two; reading input into the block goes
/// through Input::read_through(), which sends first and reserves after. A
/// build with CONSOLETOOLS_CHECKS stops at once, with a line on standard
/// error, where a call hands the block on while a reservation is open, a
/// commit() has no reservation to end, or a reserve() asks for more than a
/// block holds.
class Output {
 public:
  /// 256 KiB: fewer, larger writes cost the system less per byte than
  /// 128 KiB ones, and the buffer still stays in the second-level cache.
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 18;

  /// Buffers in front of `sink`; `capacity` bytes are written at a time.
  explicit Output(Sink& sink, std::size_t capacity = kDefaultCapacity);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  /// Appends `text`.
  void put(std::string_view text) {
    expect_no_reservation();
    if (text.size() > static_cast<std::size_t>(end_ - pos_)) {
      put_slow(text);
      return;
    }
    std::memcpy(pos_, text.data(), text.size());
    pos_ += text.size();
  }

  /// Appends `text` by handing it to the sink as it is, after what is
  /// buffered, where no writer thread is at work: a large piece made
  /// elsewhere goes out without a copy. With a writer thread, put().
  void put_through(std::string_view text);

  /// Appends `text` without a copy, its bytes left where they are until the
  /// next flush() (or finish()) returns: written behind from there by the
  /// writer thread, or at once where there is none. Their owner keeps them
  /// that long on every way out with a StableBytes.
  void put_stable(std::string_view text);

  /// Waits until the writer thread, if any, is done with the bytes given
  /// to put_stable(): written, or dropped after a failed write, which the
  /// next flush() reports.
  void let_go() noexcept;

  /// Writes a prompt in the form the sink shows best (see PromptForm).
  void prompt(const Prompt& text);

  /// Appends one byte.
  void put(char c) {
    expect_no_reservation();
    if (pos_ == end_) hand_over();
    *pos_++ = c;
  }

  /// Makes room for at least `size` bytes, at most capacity(), and returns
  /// where they go; finish with commit() of the end of what was formatted.
  /// Nothing may hand the block on before then (see the class comment).
  char* reserve(std::size_t size) {
    expect_no_reservation();
    expect_room_for(size);
    if (size > static_cast<std::size_t>(end_ - pos_)) hand_over();
    open_reservation();
    return pos_;
  }

  /// Marks the bytes up to `end`, formatted after reserve(), as written,
  /// and ends the reservation.
  void commit(char* end) {
    close_reservation(end);
    pos_ = end;
  }

  /// All the room left in the block being filled, at least `size` bytes (at
  /// most the capacity): as reserve(), for a caller that writes there as
  /// much as it has, then commit()s.
  std::span<char> room(std::size_t size) {
    char* const start = reserve(std::min(size, capacity_));
    return {start, end_};
  }

  /// Hands everything buffered to the sink, and returns once it is written.
  void flush();

  /// Starts writing full blocks behind on a thread of their own now, where
  /// the sink allows it at all, instead of after its write_behind_after()
  /// bytes: for a program about to share its own work between processors,
  /// which leaves the writing to a third thread.
  void write_behind();

  /// Hands everything buffered on to be written, without waiting for the
  /// writer thread to write it: before the program waits for input, so
  /// whoever waits for this output gets it, while the writing goes on
  /// behind. Without a writer thread the same as flush().
  void send() { hand_over(); }

  /// Flushes, then lets the sink finish (close its file).
  void finish();

  /// Whether full blocks are being written behind by a thread of their own.
  bool writing_behind() const { return writer_ != nullptr; }

  /// The buffer's size: the most one reserve() may ask for.
  std::size_t capacity() const { return capacity_; }

 private:
#if CONSOLETOOLS_CHECKS
  void expect_no_reservation() const {
    if (reserved_) misuse("the output block was handed on, or added to, while a reservation into it was open");
  }
  void expect_room_for(std::size_t size) const {
    if (size > capacity_) misuse("reserve() of more than the output block holds");
  }
  void open_reservation() { reserved_ = true; }
  void close_reservation(const char* end) {
    if (!reserved_) misuse("commit() without a reservation");
    if (end < pos_ || end > end_) misuse("commit() past the reserved block");
    reserved_ = false;
  }
  [[noreturn]] static void misuse(const char* what);
  bool reserved_ = false;
#else
  void expect_no_reservation() const {}
  void expect_room_for(std::size_t) const {}
  void open_reservation() {}
  void close_reservation(const char*) {}
#endif
  void put_slow(std::string_view text);
  // Hands the buffered bytes on without waiting for them to be written:
  // to the writer thread (started once the sink's write_behind_after()
  // bytes are written), or else to the sink.
  void hand_over();
  // Starts the writer thread where it is due (the sink's
  // write_behind_after() bytes handed over) and can be started; says
  // whether one is at work. While it says no, hand_over() starts none.
  bool writer_started();
  // Writes the buffered bytes, then `text` as it is, here; where no writer
  // thread is at work before the call (one that its hand-over starts is
  // waited for).
  void write_past(std::string_view text);

  Sink& sink_;
  PromptForm prompt_form_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  char* begin_;  // the block being filled: buffer_, or one of the writer's
  char* pos_;
  char* end_;
  std::unique_ptr<BlockWriter> writer_;
  std::uint64_t behind_after_;  // the sink's write_behind_after(), or kNever
  std::uint64_t handed_ = 0;    // bytes handed to the sink so far
};

/// Held by the owner of bytes given to Output::put_stable(), declared after
/// them: however its scope is left, an exception too, the writer thread is
/// done with the bytes before they go (where there is no flush() between).
class StableBytes {
 public:
  explicit StableBytes(Output& out) : out_(out) {}
  ~StableBytes() { out_.let_go(); }
  StableBytes(const StableBytes&) = delete;
  StableBytes& operator=(const StableBytes&) = delete;

 private:
  Output& out_;
};

}  // namespace console
