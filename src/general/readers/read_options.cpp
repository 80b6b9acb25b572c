// What every reader uses to report, kept apart from the table of readers so
// that a helper library carrying one reader does not carry them all.
#include "general/readers/readers.hpp"

namespace tolvane::general {

void avisar(const ReadOptions& options, std::string aviso) {
  if (options.avisos != nullptr) options.avisos->push_back(std::move(aviso));
}

void inform(const ReadOptions& options, std::string_view line) {
  if (options.log) options.log(line);
}

}  // namespace tolvane::general
