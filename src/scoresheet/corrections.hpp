// Corrections: finding the first student with a number, and overwriting
// one of its scores.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "scoresheet/list.hpp"

namespace scoresheet {

/// Whether `subject` names a score ("English", "Math", "Physics" or "C",
/// exactly, up to a NUL byte).
bool names_subject(std::string_view subject);

/// `s` with a correction applied: the score of `subject`, when it names
/// one, and the average that follows the scores.
student corrected(student s, std::string_view subject, float score);

/// Applies a correction to student `i`: the score of `subject`, when it
/// names one ("English", "Math", "Physics" or "C", exactly); the average
/// follows the scores.
void correct(student_list& list, std::size_t i, std::string_view subject, float score);

/// Finds the first student with a number: by a scan for the first few
/// lookups, by an index of first occurrences once there have been enough
/// lookups to pay for building it.
class Finder {
 public:
  explicit Finder(const student_list& list) : list_(list) {}

  /// The place of the first student whose number is `id`, compared as C
  /// strings compare.
  std::optional<std::size_t> find(std::string_view id);

 private:
  static constexpr int kScansBeforeIndex = 16;
  const student_list& list_;
  int scans_ = 0;
  std::unordered_map<std::string_view, std::size_t> index_;
};

}  // namespace scoresheet
