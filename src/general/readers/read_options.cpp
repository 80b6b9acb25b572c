// What every reader uses to report, kept apart from the table of readers so
// that a helper library carrying one reader does not carry them all.
#include "general/readers/readers.hpp"

namespace tolvane::general {

void add_warning(const ReadOptions& options, std::string warning) {
  if (options.avisos != nullptr) options.avisos->push_back(std::move(warning));
}

void inform(const ReadOptions& options, std::string_view line) {
  if (options.log) options.log(line);
}

}  // namespace tolvane::general
