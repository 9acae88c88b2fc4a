// Where input bytes come from: standard input, another reader of the same
// file (for another thread), or memory in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace console {

/// Where input bytes come from: standard input (console/system.hpp), or
/// memory in tests.
class Source {
 public:
  virtual ~Source() = default;
  /// Reads up to `size` bytes into `buffer`; returns 0 only at end of input.
  /// Throws Failure when reading fails.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  /// Whether the next read may wait for bytes that are not there yet (a
  /// terminal, or a pipe with nothing in it): output is flushed before it.
  virtual bool may_wait() { return true; }
  /// After how many bytes read the next blocks are read ahead on a thread
  /// of their own: kNever, unless the source is a regular file and a
  /// processor is to spare. read() is then called from that thread, one
  /// call at a time.
  virtual std::uint64_t read_ahead_after() const { return kNever; }
  static constexpr std::uint64_t kNever = UINT64_MAX;
  /// Whether characters typed at a terminal that GBK cannot hold are marked
  /// in the bytes read (console/terminal.hpp).
  virtual bool marks_lost() const { return false; }
  /// Whether the input is typed by a person at a terminal (in any
  /// character set), not read from a file or a pipe.
  virtual bool typed() const { return false; }
  /// Typed: whether the last read stopped inside a line whose rest has
  /// been typed already (Enter pressed), so that the next read brings it
  /// without waiting. A terminal whose every read brings a whole line
  /// (POSIX) says no; a Windows console hands a long line over in several
  /// reads.
  virtual bool line_goes_on() const { return false; }

  /// The size of a regular file read as it is, whose bytes another thread
  /// may read at the same time from anywhere (read_at), with a processor to
  /// spare for it; nothing for any other source.
  virtual std::optional<std::uint64_t> shared_size() const { return std::nullopt; }
  /// Reads up to `size` bytes at `offset` without moving the next read();
  /// 0 only at the end of the file. Only where shared_size() is given, and
  /// from any thread. Throws Failure when reading fails.
  virtual std::size_t read_at(char* buffer, std::size_t size, std::uint64_t offset);

  /// Whether the input is a file whose position can be set (seek): a
  /// regular file, not a pipe or a terminal. Every shared source is.
  virtual bool seekable() const { return false; }
  /// Makes the next read() start at `offset`, counted in the bytes read()
  /// hands out from where the source started; whoever reads the same file
  /// after this program (a shell's next command on the same standard
  /// input) starts there too. Only where seekable(), with no read in
  /// progress. Throws Failure when it fails.
  virtual void seek(std::uint64_t offset);
};

/// A shared source (Source::shared_size) read from `offset` on, through
/// its read_at: another reader of the same file, for another thread.
class SharedSource : public Source {
 public:
  SharedSource(Source& file, std::uint64_t offset) : file_(file), offset_(offset) {}
  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t n = file_.read_at(buffer, size, offset_);
    offset_ += n;
    return n;
  }
  bool may_wait() override { return false; }

 private:
  Source& file_;
  std::uint64_t offset_;
};

/// Serves a fixed text, at most `chunk` bytes per read, so tests can show
/// that where the blocks end changes nothing.
class MemorySource : public Source {
 public:
  explicit MemorySource(std::string_view text, std::size_t chunk = SIZE_MAX)
      : text_(text), chunk_(chunk == 0 ? 1 : chunk) {}
  std::size_t read(char* buffer, std::size_t size) override;

 private:
  std::string_view text_;
  std::size_t chunk_;
};

}  // namespace console
