// Numbers as the program writes them for people to read.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::markdown {

// "20,001": the digits in groups of three separated by commas.
std::string with_thousands(std::uintmax_t n);

}  // namespace tolvane::markdown
