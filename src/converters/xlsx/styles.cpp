/*
 * Works out whether the numbers under each cell format show as dates, durations or plain numbers.
 * The constructor reads the styles part in one pass: number format codes are classified into a map
 * by id, then each cell format looks up its id there, or among the built-in ones, and appends the
 * result. The position in that list is the style index that cells refer to. Lookups happen at
 * once, so the custom formats have to come before the cell formats, as they do in SpreadsheetML.
 */
#include "converters/xlsx/styles.hpp"

#include <charconv>
#include <string>
#include <unordered_map>

#include "ooxml/namespaces.hpp"
#include "io/xml.hpp"

namespace tolvane::converters::xlsx {

namespace {

// True for a run of one letter, h, m or s, in either case: "hh" and "MM" pass, "hm" and "Red" do
// not.
bool is_elapsed_bracket(std::string_view inside) {
  if (inside.empty()) return false;
  char first = static_cast<char>(inside.front() | 0x20);
  if (first != 'h' && first != 'm' && first != 's') return false;
  for (char c : inside)
    if (static_cast<char>(c | 0x20) != first) return false;
  return true;
}

// The whole text must be a number: "14" gives 14, while "14x", an empty text or an overflow gives
// 0, which builtin_format_kind takes for a plain number.
std::uint32_t parse_id(std::string_view s) {
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

}  // namespace

NumberKind classify_format_code(std::string_view code) {
  bool date = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    // Ends the first section: in 0" days";d the quoted letters are skipped and the d is never
    // reached, so the code is a plain number.
    if (c == ';') break;
    if (c == '"') {
      std::size_t end = code.find('"', i + 1);
      if (end == std::string_view::npos) break;
      i = end;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is shown as it is (or pads)
    } else if (c == '[') {
      std::size_t end = code.find(']', i + 1);
      if (end == std::string_view::npos) break;
      // Returns at once, so an elapsed-time bracket outweighs date letters already seen.
      if (is_elapsed_bracket(code.substr(i + 1, end - i - 1))) return NumberKind::kDuration;
      i = end;
    } else {
      char l = static_cast<char>(c | 0x20);
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        if (l == 'd' || l == 'm' || l == 'h' || l == 'y' || l == 's') date = true;
    }
  }
  return date ? NumberKind::kDate : NumberKind::kNumber;
}

NumberKind builtin_format_kind(std::uint32_t id) {
  if ((id >= 14 && id <= 22) || id == 45 || id == 47) return NumberKind::kDate;
  if (id == 46) return NumberKind::kDuration;  // [h]:mm:ss
  // Dates and times of the East Asian locales.
  if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return NumberKind::kDate;
  return NumberKind::kNumber;
}

Styles::Styles(const ooxml::Package& package, std::string_view part) {
  auto reader = package.open_xml(part);
  if (!reader) return;
  io::XmlStreamReader& r = *reader;
  std::unordered_map<std::uint32_t, NumberKind> custom;
  int cell_xfs_depth = -1;
  while (r.next()) {
    if (r.node() == io::XmlStreamReader::Node::kEndElement) {
      if (r.depth() == cell_xfs_depth) cell_xfs_depth = -1;
      continue;
    }
    if (r.node() != io::XmlStreamReader::Node::kElement || !ooxml::in_vocab(r.ns_uri(), ooxml::Vocab::kSheet))
      continue;
    std::string_view name = r.local_name();
    if (name == "numFmt") {
      std::uint32_t id = 0;
      std::string code;
      r.for_each_attr([&](std::string_view ns, std::string_view local, std::string_view value) {
        if (!ns.empty()) return;
        if (local == "numFmtId") id = parse_id(value);
        else if (local == "formatCode") code = value;
      });
      custom[id] = classify_format_code(code);
    } else if (name == "cellXfs") {
      if (!r.is_empty_element()) cell_xfs_depth = r.depth();
    } else if (name == "xf" && cell_xfs_depth >= 0 && r.depth() == cell_xfs_depth + 1) {
      std::uint32_t id = 0;
      r.for_each_attr([&](std::string_view ns, std::string_view local, std::string_view value) {
        if (ns.empty() && local == "numFmtId") id = parse_id(value);
      });
      // The file's own code comes before the built-in meaning: id 14 declared as "0.00" is a plain
      // number, not a date.
      auto it = custom.find(id);
      kinds_.push_back(it != custom.end() ? it->second : builtin_format_kind(id));
    }
  }
}

}  // namespace tolvane::converters::xlsx
