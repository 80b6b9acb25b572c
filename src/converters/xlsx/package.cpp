/*
 * Locates the parts of a workbook's ZIP package and reads the relationships that link them.
 * relationships builds the name of the part that holds them, opens it through open_xml, which uses
 * find to get the real member name, and resolves internal targets to names that can be passed back
 * to find. The list of member names is fetched on the first lookup that needs it and kept for
 * later ones.
 */
#include "converters/xlsx/package.hpp"


namespace tolvane::converters::xlsx {

namespace {

constexpr std::string_view kRelationshipsNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// Folds ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 sequences,
// stay as they are.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes once, from left to right: "a%20b" gives "a b", and "%2520" gives "%20". A '%' without
// two hex digits behind it is kept as it stands.
std::string percent_decoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]);
      int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the empty name of the package gives
// "_rels/.rels".
std::string rels_part_of(std::string_view part) {
  std::size_t slash = part.rfind('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
  return std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1)) +
         ".rels";
}

}  // namespace

// From "xl/worksheets/sheet1.xml", the target "../sharedStrings.xml" gives "xl/sharedStrings.xml".
// The segments are views into the two arguments and are joined before returning.
std::string resolve_target(std::string_view source_part, std::string_view target) {
  std::vector<std::string_view> segments;
  if (target.empty() || target.front() != '/') {
    std::size_t slash = source_part.rfind('/');
    std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : source_part.substr(0, slash);
    for (std::size_t start = 0; start < folder.size();) {
      std::size_t end = folder.find('/', start);
      if (end == std::string_view::npos) end = folder.size();
      if (end > start) segments.push_back(folder.substr(start, end - start));
      start = end + 1;
    }
  }
  // Empty segments are skipped, so a leading slash, a doubled one or one at the end leaves no
  // trace in the result.
  for (std::size_t start = 0; start <= target.size();) {
    std::size_t end = target.find('/', start);
    if (end == std::string_view::npos) end = target.size();
    std::string_view seg = target.substr(start, end - start);
    if (seg == "..") {
      // A ".." at the package root has nothing to remove and is ignored.
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
    start = end + 1;
  }
  std::string out;
  for (std::string_view seg : segments) {
    if (!out.empty()) out += '/';
    out += seg;
  }
  return out;
}

// Tries the cheap lookups first: the exact name, then its percent-decoded form. Only when both
// fail are all member names compared without regard to case, and the first match in the archive's
// order is taken.
std::optional<std::string> Package::find(std::string_view part) const {
  if (zip_.contains(part)) return std::string(part);
  std::string decoded = percent_decoded(part);
  if (decoded != part && zip_.contains(decoded)) return decoded;
  if (!names_) names_ = zip_.names();
  for (const std::string& name : *names_)
    if (same_ignoring_case(name, part) || same_ignoring_case(name, decoded)) return name;
  return std::nullopt;
}

std::unique_ptr<text::XmlStreamReader> Package::open_xml(std::string_view part) const {
  auto member = find(part);
  if (!member) return nullptr;
  auto entry = zip_.open(*member);
  if (!entry) return nullptr;
  // The reader is given the name of the member found, which can differ from the requested one in
  // case or encoding.
  return std::make_unique<text::XmlStreamReader>(std::move(*entry), *member);
}

std::vector<Relationship> Package::relationships(std::string_view part) const {
  std::vector<Relationship> out;
  auto reader = open_xml(rels_part_of(part));
  if (!reader) return out;
  text::XmlStreamReader& r = *reader;
  while (r.next()) {
    if (!r.is(kRelationshipsNs, "Relationship")) continue;
    Relationship rel;
    std::string target;
    r.for_each_attr([&](std::string_view ns, std::string_view local, std::string_view value) {
      // Attributes with a namespace are not the relationship's own. For a Type without any slash,
      // rfind gives npos, and npos + 1 wraps to 0, so the whole value is kept.
      if (!ns.empty()) return;
      if (local == "Id") rel.id = value;
      else if (local == "Type") rel.type = value.substr(value.rfind('/') + 1);
      else if (local == "Target") target = value;
      else if (local == "TargetMode") rel.external = value == "External";
    });
    // Done after all attributes are read, because TargetMode may come after Target. An external
    // target is not a part name and is kept as written.
    rel.target = rel.external ? target : resolve_target(part, target);
    out.push_back(std::move(rel));
  }
  return out;
}

}  // namespace tolvane::converters::xlsx
