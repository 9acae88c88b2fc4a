// The program: the prompts and the conversation, from the count to the
// ordered table.
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace

void run(console::Input& in, console::Output& out) { run(in, out, Sharing{}); }

void run(console::Input& in, console::Output& out, const Sharing& sharing) {
  student_list list;
  out.prompt(kAskCount);
  const std::int32_t count = need_student_count(in);
  out.prompt(kAskRecords);
  create_list(in, list, count, sharing);
  // A large class's tables go to a thread of their own from the start.
  if (static_cast<std::int64_t>(list.size()) >= sharing.after) out.write_behind();
  output_list(list, out);

  out.prompt(kAskCorrections);
  const std::int32_t corrections = need_count(in, {console::N_("the number of corrections"), 0});
  out.prompt(kAskEdits);
  Finder finder(list);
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
      if (at && names_subject(subject)) correct(list, *at, subject, score);
    } catch (const std::bad_alloc&) {
      throw console::Failure(
          console::format(console::_("out of memory while reading correction %s"), {std::to_string(i)}));
    }
  }
  // The averages are noted for the ordering as the totals are written
  // (with no memory for that, they are gathered again after the totals).
  std::optional<AverageOrder> order;
  bool noted = false;
  try {
    order.emplace(list.size());
    noted = true;
  } catch (const std::bad_alloc&) {
  }

  out.put("Alter:\n");
  output_list(list, out);
  write_sums(list, out, noted ? &*order : nullptr);
  out.put("Sort:\n");
  try {
    if (!order) order.emplace(averages_of(list));
    write_ordered(list, order->ordered(count), out);
  } catch (const std::bad_alloc&) {
    throw console::Failure(console::_("out of memory while ordering the class"));
  }
}

}  // namespace scoresheet
