// The one way a program here stops early: an exception carrying the text of
// its single stderr line, turned into exit status 1 by console::run.
#pragma once

#include <stdexcept>
#include <string>

namespace console {

/// Bad input, a failed read or a lack of memory: the message (without the
/// program name) that goes on stderr before the program exits with status 1.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A write to the output failed. Reported as "write error: <reason>",
/// except when the reader has gone away (a broken pipe), which ends the run
/// quietly.
class WriteError : public std::runtime_error {
 public:
  explicit WriteError(const std::string& reason, bool reader_gone = false)
      : std::runtime_error("write error: " + reason), reader_gone_(reader_gone) {}
  bool reader_gone() const noexcept { return reader_gone_; }

 private:
  bool reader_gone_;
};

}  // namespace console
