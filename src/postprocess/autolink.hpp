// Turns written web and e-mail addresses into Markdown links.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::postprocess {

// Links "http://", "https://" and "www." addresses and e-mail addresses that
// stand as plain text. Code, existing links and images, and spans in angle
// brackets are left exactly as they are. Pure; any text is accepted.
std::string autolink(std::string_view text);

}  // namespace tolvane::postprocess
