// An Office Open XML package: a ZIP archive of parts, the relationships
// between them, and the parts found by name.
//
// Two readings share it. The converters of our own read a package strictly:
// a part that does not parse is a failure. The lenient readings run when
// such a converter has failed on the file, so they expect damage: a part
// that is missing or does not parse is done without, with a warning, and a
// part that is only partly well-formed is read as far as the parser can
// recover it.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/xml.hpp"
#include "io/zip.hpp"

namespace tolvane::ooxml {

struct Relationship {
  std::string id;
  std::string type;    // the relationship's type, a URI
  std::string target;  // a package path, or the URL of an external target
  bool external = false;
  // The target climbed above the package's root with "..": whatever it
  // names, it is nothing of this package.
  bool outside = false;

  // The last segment of the type, which names the kind of part:
  // "worksheet", "styles", "officeDocument", ...
  std::string_view kind() const { return std::string_view(type).substr(type.rfind('/') + 1); }
};

// The strict reading: parts streamed, found by name the way writers spell
// them.
class Package {
 public:
  explicit Package(io::ZipArchive zip) : zip_(std::move(zip)) {}

  const io::ZipArchive& zip() const { return zip_; }

  // The member that holds a part. Part names are URIs that compare without
  // regard to case, and some writers percent-encode them; the exact name is
  // tried first. nullopt when there is no such member.
  std::optional<std::string> find(std::string_view part) const;

  // A part opened for streaming XML, or nullptr when it is missing.
  std::unique_ptr<io::XmlStreamReader> open_xml(std::string_view part) const;

  // The relationships of a part, in the order written, internal targets
  // resolved as written (find() decodes what needs decoding); an empty list
  // when the part has none. "" names the package itself.
  std::vector<Relationship> relationships(std::string_view part) const;

 private:
  io::ZipArchive zip_;
  mutable std::optional<std::vector<std::string>> names_;
};

// ---- The lenient reading ---------------------------------------------------

// Where the lenient reading says what it had to do without.
using Warn = std::function<void(std::string)>;

// Opens the package; a file that is not one fails with "«name» no es " +
// `not_a` + " válido o está dañado" ("un documento de Word").
io::ZipArchive open_package(const std::filesystem::path& path, std::string_view not_a,
                              std::uint64_t max_member_size = io::ZipArchive::kDefaultMaxMemberSize);

// One parsed part.
class Part {
 public:
  xmlNode* root() const { return root_; }

 private:
  friend std::optional<Part> read_part(const io::ZipArchive&, const std::string&, const Warn&);
  struct Free {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
  };
  std::unique_ptr<xmlDoc, Free> doc_;
  xmlNode* root_ = nullptr;
};

// The part parsed; nullopt when it is missing, or when it is damaged beyond
// reading (with a warning). A part that the parser had to repair gives a
// warning too.
std::optional<Part> read_part(const io::ZipArchive& zip, const std::string& name, const Warn& warn);

// The bytes of a member, or nullopt when it is missing or cannot be read.
std::optional<std::string> read_member(const io::ZipArchive& zip, const std::string& name);

using Relationships = std::map<std::string, Relationship, std::less<>>;

// The relationships of a part by id, internal targets resolved to package
// paths with their escapes decoded. Empty when there are none or they
// cannot be read.
Relationships read_relationships(const io::ZipArchive& zip, const std::string& part, const Warn& warn);

// The package's main part as its root relationships name it, else the
// usual name given.
std::string main_part(const io::ZipArchive& zip, const std::string& usual, const Warn& warn);

}  // namespace tolvane::ooxml
