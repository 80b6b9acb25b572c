// The ZIP package of a workbook: finding parts by name and following the
// relationships between them.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/xml.hpp"
#include "text/zip.hpp"

namespace tolvane::converters::xlsx {

// A workbook that cannot be read as one (a missing part, a damaged value).
// The message is a Spanish sentence a user can act on.
class WorkbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Relationship {
  std::string id;
  std::string type;    // the last segment of the type URI: "worksheet", "styles", ...
  std::string target;  // the part name inside the package, already resolved
  bool external = false;
};

class Package {
 public:
  explicit Package(text::ZipArchive zip) : zip_(std::move(zip)) {}

  const text::ZipArchive& zip() const { return zip_; }

  // The member that holds a part. Part names are URIs that compare without
  // regard to case, and some writers percent-encode them; the exact name is
  // tried first. nullopt when there is no such member.
  std::optional<std::string> find(std::string_view part) const;

  // A part opened for streaming XML, or nullptr when it is missing.
  std::unique_ptr<text::XmlStreamReader> open_xml(std::string_view part) const;

  // The relationships of a part (read from "dir/_rels/name.rels"); an empty
  // list when the part has none. "" names the package itself.
  std::vector<Relationship> relationships(std::string_view part) const;

 private:
  text::ZipArchive zip_;
  mutable std::optional<std::vector<std::string>> names_;
};

// A relationship's target resolved against the part that holds it: an
// absolute target ("/xl/...") is taken from the package root, a relative
// one from the part's folder, with "." and ".." segments applied.
std::string resolve_target(std::string_view source_part, std::string_view target);

}  // namespace tolvane::converters::xlsx
