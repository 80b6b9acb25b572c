// The conservative layout-noise cleaner that every result passes before it
// is written.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::postprocess {

// True when the trimmed line is exactly one character and that character is
// a letter (of any script).
bool es_letra_suelta(std::string_view line);

// Removes runs of three or more single-letter lines, letter-spaced lines and
// repeats of contact lines (keeping the first), never touching code, table
// rows or comments with the first two rules. Trims line ends, keeps at most
// one empty line in a row, trims the whole text and ends it with one "\n".
std::string clean_markdown(std::string_view text);

}  // namespace tolvane::postprocess
