// The POSIX side's own declarations: file descriptors as sources and
// sinks, the locale's character set, and the system's error texts.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/charset.hpp"
#include "console/input.hpp"
#include "console/output.hpp"

namespace console::posix {

/// The character set of the user's locale ("UTF-8", "ANSI_X3.4-1968",
/// ...), or nothing. Only the character type category is looked at, and it
/// is put back to "C" after, so nothing else the program does depends on
/// the locale.
std::string locale_codeset();

/// Whether `codeset` is plain ASCII (the C locale's).
bool plain_ascii(const std::string& codeset);

/// Whether `codeset` is one whose bytes are the programs' own: plain ASCII
/// (the C locale), or GBK with its subset GB2312 and its superset GB18030,
/// which agree with GBK on every GBK character.
bool needs_no_converting(const std::string& codeset);

/// The character set `name` as the C library's iconv converts it, or null
/// where it has no converter for it.
std::unique_ptr<Charset> iconv_charset(const char* name);

/// The system's text for the error number `error` (strerror's), in the
/// user's language and the messages' set.
const char* error_text(int error);

/// open(2), tried again when a signal interrupts it (a slow device or file
/// system, a FIFO waiting for its other end): the descriptor, or -1 with
/// errno set.
int open_file(const char* path, int flags, mode_t mode = 0);

/// The write(2) a sink calls; replaceable so tests can play a device that
/// misbehaves.
using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);

/// Reads a file descriptor. EINTR is retried; on a non-blocking descriptor
/// that has nothing yet, waits for it with poll, so the bytes are those of a
/// blocking one. Any other error is a Failure "read error: <reason>", and so
/// is every read when fstat or lseek failed as the source was made (but an
/// lseek that says the file cannot seek: it is read as a stream).
class FdSource : public Source {
 public:
  /// Reads `fd`, read ahead after `ahead_after` bytes; `typed` when it is
  /// a terminal; `shared` when it is a regular file other threads may read
  /// at the same time (Source::shared_size). A regular file can seek, its
  /// offsets counted from where the descriptor stands now; one that cannot
  /// is read as a stream, neither read ahead nor shared.
  explicit FdSource(int fd, std::uint64_t ahead_after = kNever, bool typed = false, bool shared = false);
  std::size_t read(char* buffer, std::size_t size) override;
  /// True unless the descriptor has bytes (or its end) ready to be read.
  bool may_wait() override;
  std::uint64_t read_ahead_after() const override { return ahead_after_; }
  bool typed() const override { return typed_; }
  std::optional<std::uint64_t> shared_size() const override;
  std::size_t read_at(char* buffer, std::size_t size, std::uint64_t offset) override;
  bool seekable() const override { return seekable_; }
  void seek(std::uint64_t offset) override;

 private:
  int fd_;
  std::uint64_t ahead_after_;
  bool typed_;
  bool seekable_ = false;
  bool shared_;
  std::uint64_t start_ = 0;  // the file offset the source's offset 0 is
  int unknown_ = 0;          // the error that hid what the descriptor is, or where it stands
};

/// Writes to a file descriptor: short writes are continued, EINTR retried,
/// a non-blocking descriptor that is full is waited for with poll, and a
/// device that keeps taking no bytes fails after kMaxIdleWrites tries.
class FdSink : public Sink {
 public:
  /// Wraps `fd`; when `owned`, finish() closes it. Full blocks go to a
  /// thread of their own after `behind_after` bytes.
  explicit FdSink(int fd, bool owned = false, PromptForm prompts = PromptForm::gbk,
                  WriteCall call = nullptr, std::uint64_t behind_after = kNever);
  void write(const char* data, std::size_t size) override;
  void finish() override;
  PromptForm prompt_form() const override { return prompts_; }
  std::uint64_t write_behind_after() const override { return behind_after_; }

 private:
  int fd_;
  bool owned_;
  PromptForm prompts_;
  WriteCall call_;
  std::uint64_t behind_after_;
};

}  // namespace console::posix
