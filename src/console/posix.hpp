// File descriptors as sources and sinks, on POSIX systems.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "console/input.hpp"
#include "console/output.hpp"

namespace console::posix {

/// The write(2) a sink calls; replaceable so tests can play a device that
/// misbehaves.
using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);

/// Reads a file descriptor. EINTR is retried; on a non-blocking descriptor
/// that has nothing yet, waits for it with poll, so the bytes are those of a
/// blocking one. Any other error is a Failure "read error: <reason>".
class FdSource : public Source {
 public:
  /// Reads `fd`; `ahead` when it is a regular file worth reading ahead.
  explicit FdSource(int fd, bool ahead = false) : fd_(fd), ahead_(ahead) {}
  std::size_t read(char* buffer, std::size_t size) override;
  /// True unless the descriptor has bytes (or its end) ready to be read.
  bool may_wait() override;
  bool reads_ahead() const override { return ahead_; }

 private:
  int fd_;
  bool ahead_;
};

/// Writes to a file descriptor: short writes are continued, EINTR retried,
/// a non-blocking descriptor that is full is waited for with poll, and a
/// device that keeps taking no bytes fails after kMaxIdleWrites tries.
class FdSink : public Sink {
 public:
  /// Wraps `fd`; when `owned`, finish() closes it; when `behind`, full
  /// blocks may be written on a thread of their own.
  explicit FdSink(int fd, bool owned = false, PromptForm prompts = PromptForm::gbk,
                  WriteCall call = nullptr, bool behind = false);
  void write(const char* data, std::size_t size) override;
  void finish() override;
  PromptForm prompt_form() const override { return prompts_; }
  bool writes_behind() const override { return behind_; }

 private:
  int fd_;
  bool owned_;
  PromptForm prompts_;
  WriteCall call_;
  bool behind_;
};

}  // namespace console::posix
