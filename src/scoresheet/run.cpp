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

// Tells the person typing that correction `i` changes nothing, and why: a
// correction typed at a terminal is a conversation, and one dropped without
// a word would look applied. (From a file or a pipe it is dropped silently.)
void say_dropped(console::Output& out, std::int32_t i, std::string_view id, std::string_view subject,
                 bool student_found) {
  const std::string number = std::to_string(i);
  const std::string id_text = console::quote({id, false, 0});
  const std::string subject_text = console::quote({subject, false, 0});
  if (!student_found && !names_subject(subject)) {
    console::notice(out, console::format(console::_("correction %s changes nothing: no student has the number "
                                                    "'%s', and no subject is called '%s' (a subject is English, "
                                                    "Math, Physics or C)"),
                                         {number, id_text, subject_text}));
  } else if (!student_found) {
    console::notice(out, console::format(console::_("correction %s changes nothing: no student has the number '%s'"),
                                         {number, id_text}));
  } else {
    console::notice(out, console::format(console::_("correction %s changes nothing: no subject is called '%s' (a "
                                                    "subject is English, Math, Physics or C)"),
                                         {number, subject_text}));
  }
}

}  // namespace

void run(console::Input& in, console::Output& out) { run(in, out, Sharing{}); }

void run(console::Input& in, console::Output& out, const Sharing& sharing) {
  student_list list;
  out.prompt(kAskCount);
  const std::int32_t count = need_count(in, {console::N_("the number of students"), 0});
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
      const std::string id(need_gbk(in, {console::N_("the student number of correction %s"), i}).text);
      const std::string subject(need(in, {console::N_("the subject of correction %s"), i}).text);
      const float score = need_score(in, {console::N_("the score of correction %s"), i});
      const auto at = finder.find(id);
      if (at && names_subject(subject)) correct(list, *at, subject, score);
      if (in.typed() && (!at || !names_subject(subject))) say_dropped(out, i, id, subject, at.has_value());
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
