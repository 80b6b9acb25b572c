// Strict Base64 (RFC 4648 standard alphabet).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::text {

// Decodes whole groups of four characters, with "=" allowed only as the
// padding of the last group ("xx==" or "xxx="). Anything else (a character
// outside the alphabet, whitespace, an incomplete group, padding elsewhere)
// gives nullopt. The empty text decodes to no bytes. Non-zero bits left over
// in a padded group are accepted, as common strict decoders do.
std::optional<std::string> decode_base64_strict(std::string_view text);

std::string encode_base64(std::string_view bytes);

}  // namespace tolvane::text
