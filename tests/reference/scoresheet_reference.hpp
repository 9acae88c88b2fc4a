// The score sheet's cells and ordering the plain way: printf's "%.2f", and
// neighbour exchanges on a strict greater-than, count - 1 passes of
// count - 1 - i comparisons each.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace reference {

/// `value` as printf's "%-*.2f" writes it in `width` columns, a NaN or an
/// infinity spelled as glibc spells it ("nan", "-nan", "inf", "-inf") on
/// every platform.
inline std::string real_cell(float value, int width = 10) {
  char cell[160];
  if (std::isnan(value) || std::isinf(value)) {
    const char* const text = std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan") : (value < 0 ? "-inf" : "inf");
    std::snprintf(cell, sizeof cell, "%-*s", width, text);
  } else {
    std::snprintf(cell, sizeof cell, "%-*.2f", width, static_cast<double>(value));
  }
  return cell;
}

/// Bubble-sorts `records` by their `average` member, exchanging whole records.
template <class Record>
void bubble_sort_by_average(std::vector<Record>& records, int count) {
  for (int i = 0; i < count - 1; ++i) {
    for (int k = 0; k < count - 1 - i; ++k) {
      auto& current = records[static_cast<std::size_t>(k)];
      auto& next = records[static_cast<std::size_t>(k) + 1];
      if (current.average > next.average) std::swap(current, next);
    }
  }
}

/// The ordered table as printf writes it: the heading, then each record's
/// number, name and average after bubble_sort_by_average. Records carry
/// their texts as `id`/`name` with lengths `id_length`/`name_length`.
template <class Record>
std::string sorted_table(std::vector<Record> records, int count) {
  bubble_sort_by_average(records, count);
  std::string table = "ID             Name                AVG       \n";
  for (const Record& s : records) {
    char row[160];
    std::snprintf(row, sizeof row, "%-15.*s%-20.*s", static_cast<int>(s.id_length), s.id,
                  static_cast<int>(s.name_length), s.name);
    table += row + real_cell(s.average) + "\n";
  }
  return table;
}

}  // namespace reference
