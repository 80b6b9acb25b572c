// The warning comment: what a conversion could not carry over, written into
// the Markdown where a reader of the text meets it, and invisible once the
// Markdown is shown.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::markdown {

// "<!-- ADVERTENCIA: " + text + " -->", nothing escaped.
std::string warning_comment(std::string_view text);
void append_warning_comment(std::string& out, std::string_view text);

}  // namespace tolvane::markdown
