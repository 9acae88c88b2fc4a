// The class ordered by average, as the score sheet's last table lists it.
#pragma once

#include <cstdint>
#include <vector>

#include "scoresheet/scoresheet.hpp"

namespace scoresheet {

/// The positions of the records in the order repeated exchanges of
/// neighbours whose first average is strictly greater would leave them:
/// ascending average, equal averages in their order, and no record moved
/// past one whose average is not a number. Input order when `count` (the
/// student count as read) is below 2.
std::vector<std::uint32_t> order_by_average(const student_list& list, std::int32_t count);

}  // namespace scoresheet
