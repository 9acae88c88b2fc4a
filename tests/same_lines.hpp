// Comparing long outputs by their first differing line: a diff of whole
// megabytes of text is too long to print.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace testing_support {

/// Success when the texts are equal; otherwise the number of the first line
/// that differs and that line of each.
inline testing::AssertionResult same_lines(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const auto at = static_cast<std::size_t>(mismatch.first - actual.begin());
  const std::size_t start = at == 0 ? 0 : actual.rfind('\n', at - 1) + 1;
  const auto line = [&](const std::string& text) { return text.substr(start, text.find('\n', start) - start); };
  return testing::AssertionFailure() << "line " << 1 + std::count(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(start), '\n')
                                     << ": '" << line(actual) << "', expected '" << line(expected) << "'";
}

}  // namespace testing_support
