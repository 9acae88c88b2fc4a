// The one way a program here stops early: an exception carrying the text of
// its single stderr line, turned into exit status 1 by console::run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>

namespace console {

/// Bad input, a failed read or a lack of memory: the message (without the
/// program name) that goes on stderr before the program exits with status 1.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A write to the output failed. Reported as "write error: <reason>",
/// except when the reader has gone away (a broken pipe), which ends the run
/// quietly. It keeps its reason in place, without the heap, so a write that
/// fails where memory has run out too is still reported as what it is.
class WriteError : public std::exception {
 public:
  explicit WriteError(std::string_view reason, bool reader_gone = false) noexcept;
  /// The system's reason ("No space left on device").
  const char* what() const noexcept override { return reason_; }
  bool reader_gone() const noexcept { return reader_gone_; }

 private:
  char reason_[256];
  bool reader_gone_;
};

inline WriteError::WriteError(std::string_view reason, bool reader_gone) noexcept : reader_gone_(reader_gone) {
  const std::size_t size = std::min(reason.size(), sizeof reason_ - 1);
  std::memcpy(reason_, reason.data(), size);
  reason_[size] = '\0';
}

}  // namespace console
