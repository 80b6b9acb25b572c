// Text files come in whatever encoding their author's system used. This
// turns their bytes into the UTF-8 the rest of the program works in.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::general {

// The bytes of a text as UTF-8:
//  - a byte-order mark decides (UTF-8, UTF-16 or UTF-32, either order) and
//    is dropped;
//  - otherwise bytes that are valid UTF-8 are taken as they are;
//  - otherwise the encoding is guessed from the bytes (uchardet) and
//    converted (ICU); a guess of ISO-8859-1 or none at all reads as
//    Windows-1252, which agrees with ISO-8859-1 on every printable character
//    and is what such files nearly always are.
// Bytes that do not fit the encoding become U+FFFD. Never throws for any
// input.
std::string decode_text(std::string_view bytes);

// Whether bytes (the start of a file will do) are text: they begin with a
// byte-order mark, or they hold no control character that text never has
// (NUL and the other C0 controls except tab, line and page breaks and
// escape). Tells a README or a Makefile from a program or an image when no
// extension says which it is.
bool looks_like_text(std::string_view start);

// The encoding decode_text assumes for bytes that carry no mark and are not
// UTF-8 (an ICU converter name such as "Shift_JIS", or "windows-1252").
std::string detected_encoding(std::string_view bytes);

// The bytes read in a named encoding, as UTF-8 (repaired as decode_text
// does when the encoding is unknown).
std::string decode_as(std::string_view bytes, const std::string& encoding);

// The same for bytes the caller no longer needs: text that is already UTF-8
// without a mark comes back in the same buffer, uncopied, which matters for
// files of hundreds of megabytes.
std::string decode_owned_text(std::string&& bytes);

}  // namespace tolvane::general
