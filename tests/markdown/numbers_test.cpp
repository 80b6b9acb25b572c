/*
 * Checks that with_thousands puts a comma between groups of three digits counted from the right,
 * from 0 up to the largest 64-bit value, whose twenty digits take six commas.
 */
#include "markdown/numbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace tolvane::markdown {
namespace {

TEST(WithThousands, GroupsOfThreeWhateverTheLocale) {
  const std::pair<std::uintmax_t, const char*> sizes[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234, "1,234"}, {123456, "123,456"},
      {1234567, "1,234,567"}, {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"}};
  for (const auto& [n, text] : sizes) EXPECT_EQ(with_thousands(n), text);
}

}  // namespace
}  // namespace tolvane::markdown
