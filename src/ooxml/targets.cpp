/*
 * Works out which package part a relationship target names by keeping path segments on a stack.
 * resolve and climbs_out decode the target and pass it to resolve_target, which starts the stack
 * with the holding part's folder, applies the target on top and joins what is left with slashes,
 * so the result never starts with one.
 */
#include "ooxml/targets.hpp"

#include <vector>

namespace tolvane::ooxml {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Applies the segments of a path to `segments`: "." and empty ones are
// skipped, ".." takes the last one off.
void apply(std::string_view path, std::vector<std::string_view>& segments, bool& climbed) {
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view seg = path.substr(start, end - start);
    if (seg == "..") {
      if (segments.empty())
        climbed = true;
      else
        segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
    start = end + 1;
  }
}

}  // namespace

std::string percent_decoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside s: "%41" becomes "A" (4 * 16 + 1 = 65), while a final "%4" is
    // copied unchanged. Decoded output is not scanned again, so "%2541" gives "%41".
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]);
      const int lo = hex_value(s[i + 2]);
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

std::string resolve_target(std::string_view part, std::string_view target, bool* climbed) {
  // The segments are views into part and target, so both must live until the join below has copied
  // them. "../media/a.png" in "word/document.xml" starts from [word], drops it and gives
  // "media/a.png".
  std::vector<std::string_view> segments;
  bool climbed_out = false;
  if (target.empty() || target.front() != '/') {
    const std::size_t slash = part.rfind('/');
    if (slash != std::string_view::npos) apply(part.substr(0, slash), segments, climbed_out);
  }
  apply(target, segments, climbed_out);
  if (climbed != nullptr) *climbed = climbed_out;
  std::string out;
  for (std::string_view seg : segments) {
    if (!out.empty()) out += '/';
    out += seg;
  }
  return out;
}

std::string resolve(std::string_view part, std::string_view target) {
  return resolve_target(part, percent_decoded(target));
}

bool climbs_out(std::string_view part, std::string_view target) {
  bool climbed = false;
  resolve_target(part, percent_decoded(target), &climbed);
  return climbed;
}

std::string relationships_part(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
  return std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1)) + ".rels";
}

}  // namespace tolvane::ooxml
