/*
 * Writes failure descriptions to standard error, flushing after each one.
 */
#include "engine/reporter.hpp"

#include <iostream>

namespace tolvane::engine {

void Reporter::diagnostic(std::string_view description) { std::cerr << description << std::endl; }

}  // namespace tolvane::engine
