// Rich text as Outlook stores a message body: compressed (the LZ77 variant
// of Outlook's "LZFu" streams), and either RTF proper or HTML wrapped in
// RTF. These turn such a stream back into something we can convert.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::general {

// The RTF inside an Outlook compressed-RTF stream. An uncompressed stream
// ("MELA") is taken as it stands. Throws std::runtime_error (Spanish
// message) when the header is not one of the two; data that stops before
// its end marker gives what was decoded up to there, and output never
// grows past the size the header announces.
std::string decompress_rtf(std::string_view stream);

// True when the RTF is HTML wrapped by Outlook (\fromhtml in its header).
bool rtf_encapsulates_html(std::string_view rtf);

// The HTML that Outlook wrapped in RTF, as UTF-8: the tag groups and the
// text outside the RTF-only stretches, characters decoded from the RTF's
// code page.
std::string rtf_html(std::string_view rtf);

// The readable text of RTF as UTF-8: paragraphs on lines of their own,
// tables, pictures, fonts, styles and other non-text groups left out.
std::string rtf_text(std::string_view rtf);

// An ICU converter name for a Windows code page number ("cp1252",
// "UTF-8", "ISO-8859-5", ...).
std::string codepage_name(unsigned codepage);

}  // namespace tolvane::general
