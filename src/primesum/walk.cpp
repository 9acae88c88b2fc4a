// The walks: each number of a range, in steps of two, split by the sieve
// and written as its line.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "primesum/lines.hpp"
#include "primesum/primesum.hpp"
#include "primesum/search.hpp"
#include "primesum/sieve.hpp"

namespace primesum {
namespace {

// The first addend of an even n whose small addends were all tried.
std::int64_t far_addend(std::int64_t n) {
  for (std::int64_t j = kReach + 1; j < n; j += 2) {
    if (is_prime(static_cast<std::int32_t>(j)) && is_prime(static_cast<std::int32_t>(n - j))) {
      return j;
    }
  }
  return 0;
}

// The lines of the even numbers of [low, high], all past kReach, 64 at a
// time: the group search finds each number's addend (about 30 addends close
// a group), then the lines are written. `digits` holds low and is left
// holding the number after high.
void split_in_groups(const OddWindow& window, std::int64_t low, std::int64_t high, Decimal& digits,
                     console::Output& out, Search search) {
  const std::vector<Addend>& addends = tables().addends;
  const std::size_t room = std::min<std::size_t>(kLanes * kLongestLine, out.capacity());
  alignas(64) std::array<std::uint16_t, kLanes> taken{};
  for (std::int64_t group = low; group <= high; group += 2 * kLanes) {
    const auto lanes = static_cast<int>(std::min<std::int64_t>(kLanes, (high - group) / 2 + 1));
    const std::uint64_t all = lanes == kLanes ? ~std::uint64_t{0} : (std::uint64_t{1} << lanes) - 1;
    const std::uint64_t open = search(window, window.index(group - 1), all, taken.data());
    // Lines go straight into the output buffer, a group's worth of room at
    // a time (less when the buffer is smaller).
    char* p = out.reserve(room);
    if (open == 0 && lanes == kLanes && room == kLanes * kLongestLine && digits.upper_length() > 0) {
      out.commit(put_group(p, digits, addends.data(), taken.data()));
      continue;
    }
    char* limit = p + room - kLongestLine;
    for (int lane = 0; lane < lanes; ++lane, digits.add_two()) {
      if (((open >> lane) & 1) != 0) [[unlikely]] {
        // No addend below kReach: the exact search past it.
        out.commit(p);
        const std::int64_t n = group + 2 * lane;
        if (const std::int64_t j = far_addend(n); j != 0) put_line(out, n, j);
        p = out.reserve(room);
        limit = p + room - kLongestLine;
        continue;
      }
      if (p > limit) [[unlikely]] {
        out.commit(p);
        p = out.reserve(room);
        limit = p + room - kLongestLine;
      }
      p = put_line(p, digits, addends[taken[static_cast<std::size_t>(lane)]]);
    }
    out.commit(p);
  }
}

}  // namespace

void walk(std::int64_t first, std::int64_t last, console::Output& out, Path path) {
  // Below 3 (odd walks) and 4 (even walks) no addend from 2 up lies below
  // the number, so nothing is written there: start past them.
  const bool odd = (first % 2) != 0;
  first = std::max(first, odd ? std::int64_t{3} : std::int64_t{4});
  if (first > last) return;
  if (first == 4) {
    out.put("4=2+2\n");  // the one even number whose addends are even
    first = 6;
  }

  const Tables& t = tables();
  OddWindow window;
  Decimal digits(first);
  for (std::int64_t low = first; low <= last;) {
    const std::int64_t high = std::min(last, low + 2 * (kChunk - 1));
    // Every n - j the search looks at is odd and lies in this window.
    window.sieve(std::max(std::int64_t{1}, (low - kReach - 1) | 1), high);
    if (!odd && low > kReach) {
      split_in_groups(window, low, high, digits, out, search_on(path));
      low = high + 2;
      continue;
    }
    for (std::int64_t n = low; n <= high; n += 2, digits.add_two()) {
      if (odd) {
        // For odd n the addend 2 is the only candidate: any other addend
        // that passes is an odd prime, leaving an even n-j that passes only
        // when it is 2, and then j = n-2 and 2 was the answer already.
        if (window.passes_at(window.index(n - 2))) put_line(out, digits, kTwo);
        continue;
      }
      // For even n from 6 the addend 2 leaves an even n-2 from 4: composite.
      const std::int64_t top = window.index(n - 1);
      const Addend* found = nullptr;
      for (const Addend& a : t.addends) {
        if (a.value >= n) break;
        if (window.passes_at(top - a.half)) {
          found = &a;
          break;
        }
      }
      if (found != nullptr) {
        put_line(out, digits, *found);
      } else if (n > kReach) {
        if (const std::int64_t j = far_addend(n); j != 0) put_line(out, n, j);
      }
    }
    low = high + 2;
  }
}

}  // namespace primesum
