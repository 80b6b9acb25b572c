/*
 * Copies the decimal digits from the left and puts a comma wherever a multiple of three remain:
 * 1234567 becomes 1,234,567.
 */
#include "markdown/numbers.hpp"

namespace tolvane::markdown {

std::string with_thousands(std::uintmax_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

}  // namespace tolvane::markdown
