// Turns written web and e-mail addresses into Markdown links.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::postprocess {

// Links "http://", "https://" and "www." addresses and e-mail addresses that
// stand as plain text. Code, existing links and images, and spans in angle
// brackets are left exactly as they are. Pure; any text is accepted.
std::string autolink(std::string_view text);
// The same, for a text the caller gives up: one with no sign of an address
// anywhere (most large tables) comes back as it is, without a copy.
std::string autolink(std::string&& text);
inline std::string autolink(const char* text) { return autolink(std::string_view(text)); }

}  // namespace tolvane::postprocess
