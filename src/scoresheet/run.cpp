// The program: the prompts and the conversation, from the count to the
// ordered table.
#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/failure.hpp"
#include "console/messages.hpp"
#include "console/output.hpp"
#include "console/program.hpp"
#include "console/quote.hpp"
#include "scoresheet/corrections.hpp"
#include "scoresheet/order.hpp"
#include "scoresheet/read.hpp"
#include "scoresheet/scoresheet.hpp"
#include "scoresheet/tables.hpp"

namespace scoresheet {
namespace {

// The prompts: the GBK bytes, and the same text in UTF-8.
constexpr console::Prompt kAskCount{
    "\xc7\xeb\xca\xe4\xc8\xeb\xd0\xe8\xd2\xaa\xb4\xa6\xc0\xed\xb5\xc4\xd1\xa7\xc9\xfa\xc8\xcb\xca\xfd"
    "\xa3\xba",
    "请输入需要处理的学生人数："};
constexpr console::Prompt kAskRecords{
    "\xc7\xeb\xca\xe4\xc8\xeb\xd0\xe8\xd2\xaa\xb4\xa6\xc0\xed\xb5\xc4\xd1\xa7\xc9\xfa\xd0\xc5\xcf\xa2"
    "\xa3\xba\n",
    "请输入需要处理的学生信息：\n"};
constexpr console::Prompt kAskCorrections{
    "\xc7\xeb\xca\xe4\xc8\xeb\xd0\xe8\xd2\xaa\xd0\xde\xb8\xc4\xb5\xc4\xd0\xc5\xcf\xa2\xcc\xf5\xca\xfd"
    "\xa3\xba",
    "请输入需要修改的信息条数："};
constexpr console::Prompt kAskEdits{
    "\xc7\xeb\xb7\xd6\xb1\xf0\xca\xe4\xc8\xeb\xd0\xe8\xd2\xaa\xd0\xde\xb8\xc4\xd1\xa7\xc9\xfa\xb5\xc4"
    "\xd1\xa7\xba\xc5\xa3\xac\xbf\xc6\xc4\xbf\xba\xcd\xb3\xc9\xbc\xa8\xa3\xba\n",
    "请分别输入需要修改学生的学号，科目和成绩：\n"};

// The subjects' Chinese names, as GBK text.
constexpr const char* kEnglishInChinese = "\xd3\xa2\xd3\xef";        // 英语
constexpr const char* kMathInChinese = "\xca\xfd\xd1\xa7";           // 数学
constexpr const char* kPhysicsInChinese = "\xce\xef\xc0\xed";        // 物理
constexpr const char* kCInChinese = "C\xd3\xef\xd1\xd4";             // C语言

// Typed at a terminal, a correction is a conversation: one that would
// change nothing (from a file or a pipe it is dropped without a word) is
// asked for again from the field that is wrong. The line that says what
// is wrong with the student number `token` of a correction, or nothing.
std::string unknown_student(Finder& finder, const Expected& what, const console::Token& token) {
  if (finder.find(token.text)) return {};
  return console::format(console::_("%s is '%s' (line %s), but no student has that number"),
                         {what.name(), console::quote(token), std::to_string(token.line)});
}

// The same for the subject `token` of a correction.
std::string unknown_subject(const Expected& what, const console::Token& token) {
  if (names_subject(token.text)) return {};
  return console::format(
      console::_("%s is '%s' (line %s), but a subject is English (%s), Math (%s), Physics (%s) or C (%s)"),
      {what.name(), console::quote(token), std::to_string(token.line), console::in_message(kEnglishInChinese),
       console::in_message(kMathInChinese), console::in_message(kPhysicsInChinese),
       console::in_message(kCInChinese)});
}

// Corrections read while the score table may still be written from the
// rows they change: applied once it is written, their averages known before.
class Deferred {
 public:
  // Corrections kept at most before the table is waited for.
  static constexpr std::size_t kMost = 1024;

  bool full() const { return pending_.size() == kMost; }
  void add(std::size_t at, std::string_view subject, float score) {
    pending_.push_back({at, std::string(subject), score});
  }
  // The students the corrections change, as they will stand, by place.
  std::vector<std::pair<std::size_t, float>> averages(const student_list& list) const {
    std::vector<std::pair<std::size_t, student>> changed;
    for (const Pending& p : pending_) {
      auto it = std::find_if(changed.begin(), changed.end(), [&p](const auto& c) { return c.first == p.at; });
      if (it == changed.end()) it = changed.insert(changed.end(), {p.at, list.get(p.at)});
      it->second = corrected(it->second, p.subject, p.score);
    }
    std::vector<std::pair<std::size_t, float>> result;
    for (const auto& [at, s] : changed) result.emplace_back(at, s.average);
    std::sort(result.begin(), result.end());
    return result;
  }
  // Applies them, in the order read.
  void apply(student_list& list) {
    for (const Pending& p : pending_) correct(list, p.at, p.subject, p.score);
    pending_.clear();
  }
  bool empty() const { return pending_.empty(); }

 private:
  struct Pending {
    std::size_t at;
    std::string subject;
    float score;
  };
  std::vector<Pending> pending_;
};

// The class in the order of its averages as the corrections leave them, or
// nothing when there is no memory for it (it is then made after the totals).
std::optional<AverageOrder> order_ahead(const student_list& list, const Deferred& deferred) {
  try {
    const auto changed = deferred.averages(list);
    AverageOrder order(list.size());
    auto next = changed.begin();
    std::size_t i = 0;  // the student the next average is of
    for (std::size_t b = 0; b < list.block_count(); ++b) {
      const float* const averages = list.block_averages(b);
      const std::size_t size = list.block_size(b);
      for (std::size_t k = 0; k < size; ++k, ++i) {
        if (next != changed.end() && next->first == i) {
          order.add(next->second);
          ++next;
        } else {
          order.add(averages[k]);
        }
      }
    }
    return order;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace

void run(console::Input& in, console::Output& out) { run(in, out, Sharing{}); }

void run(console::Input& in, console::Output& out, const Sharing& sharing) {
  student_list list;
  // The tables are written from the list's rows: however the run ends, the
  // writer is done with them before the list goes.
  const console::StableBytes rows(out);
  out.prompt(kAskCount);
  const std::int32_t count = need_student_count(in);
  out.prompt(kAskRecords);
  create_list(in, list, count, sharing);
  // A large class's tables go to a thread of their own from the start,
  // written from the list where its rows stand as they are.
  if (static_cast<std::int64_t>(list.size()) >= sharing.after) out.write_behind();
  output_list(list, out);

  out.prompt(kAskCorrections);
  const std::int32_t corrections = need_count(in, {console::N_("the number of corrections"), 0});
  out.prompt(kAskEdits);
  Finder finder(list);
  // The score table may still be being written from the rows: the
  // corrections that change them wait for it, up to a point.
  Deferred deferred;
  for (std::int32_t i = 1; i <= corrections; ++i) {
    // The token's text lives only until the next read: keep copies. A
    // number or subject too long for its field simply matches nothing.
    try {
      const Expected id_is{console::N_("the student number of correction %s"), i};
      const std::string id(
          need_gbk(in, id_is, [&finder, &id_is](const console::Token& t) { return unknown_student(finder, id_is, t); })
              .text);
      const Expected subject_is{console::N_("the subject of correction %s"), i};
      const std::string subject(
          need_gbk(in, subject_is, [&subject_is](const console::Token& t) { return unknown_subject(subject_is, t); })
              .text);
      const float score = need_score(in, {console::N_("the score of correction %s"), i});
      const auto at = finder.find(id);
      if (at && names_subject(subject)) {
        if (deferred.full()) {
          out.flush();
          deferred.apply(list);
        }
        deferred.add(*at, subject, score);
      }
    } catch (const std::bad_alloc&) {
      throw console::Failure(
          console::format(console::_("out of memory while reading correction %s"), {std::to_string(i)}));
    }
  }
  // Where the table is being written behind, the class is ordered
  // meanwhile, and the corrections are applied once it is written; else
  // they are applied now, and the averages are noted for the ordering as
  // the totals are written (with no memory for that, they are gathered
  // again after the totals).
  std::optional<AverageOrder> order;
  std::span<const AverageOrder::Key> ordered;
  if (out.writing_behind()) {
    order = order_ahead(list, deferred);
    if (order) ordered = order->ordered(count);
    out.flush();
  }
  deferred.apply(list);
  bool noted = false;
  if (!order) {
    try {
      order.emplace(list.size());
      noted = true;
    } catch (const std::bad_alloc&) {
    }
  }

  out.put("Alter:\n");
  output_list(list, out);
  write_sums(list, out, noted ? &*order : nullptr);
  out.put("Sort:\n");
  try {
    if (!order) order.emplace(averages_of(list));
    if (ordered.empty()) ordered = order->ordered(count);
    write_ordered(list, ordered, out);
  } catch (const std::bad_alloc&) {
    throw console::Failure(console::_("out of memory while ordering the class"));
  }
}

}  // namespace scoresheet
