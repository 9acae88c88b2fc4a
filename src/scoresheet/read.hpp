// Reading the fields of the input: the student count, a class's records
// and the corrections, with what each field was expected to be when the
// input falls short.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/input.hpp"

namespace scoresheet {

/// What a read expects, put into words only when the input falls short.
struct Expected {
  const char* field;   // "the name"
  const char* of;      // "student"
  std::int64_t index;  // 1-based
  /// "the name of student 3"
  std::string name() const {
    std::string text = field;
    if (of != nullptr) text += std::string(" of ") + of + " " + std::to_string(index);
    return text;
  }
  /// "expected the name of student 3", and `detail`
  std::string words(std::string_view detail = {}) const { return "expected " + name() + std::string(detail); }
};

/// Reads one whole token; end of input is bad input.
console::Token need(console::Input& in, const Expected& what);

/// Reads a score: a real number.
float need_score(console::Input& in, const Expected& what);

/// Reads a count: a 32-bit integer.
std::int32_t need_count(console::Input& in, const Expected& what);

/// Fails when `token`, typed at a terminal, holds a character that GBK, the
/// program's text, cannot hold: a text that is kept must be GBK throughout.
void need_gbk(const console::Input& in, const console::Token& token, const Expected& what);

}  // namespace scoresheet
