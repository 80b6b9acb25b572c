// Namespace names of SpreadsheetML, in its transitional and strict forms.
#pragma once

#include <string_view>

namespace tolvane::converters::xlsx {

// A workbook uses either the transitional or the strict names, so code that compares namespaces
// should go through the two functions below.
inline constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kStrictMainNs = "http://purl.oclc.org/ooxml/spreadsheetml/main";
inline constexpr std::string_view kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kStrictRelNs = "http://purl.oclc.org/ooxml/officeDocument/relationships";

// The match is exact: an empty namespace, or a name differing in case or by a final slash, is
// refused.
inline bool is_main_ns(std::string_view ns) { return ns == kMainNs || ns == kStrictMainNs; }
inline bool is_rel_ns(std::string_view ns) { return ns == kRelNs || ns == kStrictRelNs; }

}  // namespace tolvane::converters::xlsx
