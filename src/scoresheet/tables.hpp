// The tables: the score table, the totals and averages, and the class
// ordered by average.
#pragma once

#include <span>

#include "console/output.hpp"
#include "scoresheet/list.hpp"
#include "scoresheet/order.hpp"

namespace scoresheet {

/// The totals table; notes each average in `order` too, when there is one.
void write_sums(student_list& list, console::Output& out, AverageOrder* order);

/// The ordered table: the students of `list` in the order of `keys`.
void write_ordered(const student_list& list, std::span<const AverageOrder::Key> keys, console::Output& out);

}  // namespace scoresheet
