// Corrections: finding a student by number and applying a score.
#include "scoresheet/corrections.hpp"

#include <string>
#include <utility>

#include "scoresheet/scoresheet.hpp"

namespace scoresheet {
namespace {

// Overwrites the score of `subject`, if it names one, and says whether it did.
bool apply(student& s, std::string_view subject, float score) {
  subject = up_to_nul(subject);
  if (subject == "English") {
    s.english = score;
  } else if (subject == "Math") {
    s.math = score;
  } else if (subject == "Physics") {
    s.physics = score;
  } else if (subject == "C") {
    s.c_score = score;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool names_subject(std::string_view subject) {
  subject = up_to_nul(subject);
  return subject == "English" || subject == "Math" || subject == "Physics" || subject == "C";
}

student corrected(student s, std::string_view subject, float score) {
  if (apply(s, subject, score)) s.average = total_of(s) / 4.0f;
  return s;
}

void correct(student_list& list, std::size_t i, std::string_view subject, float score) {
  if (!names_subject(subject)) return;
  list.set(i, corrected(list.get(i), subject, score));
}

std::optional<std::size_t> Finder::find(std::string_view id) {
  id = up_to_nul(id);
  if (index_.empty() && scans_ < kScansBeforeIndex) {
    ++scans_;
    const std::size_t at =
        list_.find_if([id](const student_list::Row& r) { return std::string_view(r.id, r.id_length) == id; });
    if (at == list_.size()) return std::nullopt;
    return at;
  }
  if (index_.empty()) {
    // Built aside and moved in whole: when memory runs out on the way,
    // what was built is freed before the failure is reported. The texts
    // stay where they are: corrections never change a number.
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(list_.size());
    std::size_t i = 0;
    list_.each([&](const student_list::Row& r) { index.emplace(std::string_view(r.id, r.id_length), i++); });  // keeps the first
    index_ = std::move(index);
  }
  const auto found = index_.find(id);
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

void search_list(student_list& list, std::string_view id, std::string_view subject, float score) {
  if (const auto i = Finder(list).find(id)) correct(list, *i, subject, score);
}

}  // namespace scoresheet
