// What the lenient readings of Word and Excel packages share: parts parsed
// as far as they go, relationships, and element names matched in both the
// transitional and the strict vocabularies of Office Open XML.
//
// These readings run when a converter of our own has failed on the file, so
// they expect damage: a part that is missing or does not parse is done
// without, with a warning, and a part that is only partly well-formed is read
// as far as the parser can recover it.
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

#include "general/readers.hpp"
#include "text/xml.hpp"
#include "text/zip.hpp"

namespace tolvane::general::ooxml {

enum class Vocab {
  kWord, kSheet, kRelationships, kDrawing, kWordDrawing, kVml, kPackageRels, kMarkup,
  kPresentation, kChart, kDiagram,
};

// The namespace name is one of the vocabulary's.
bool in_vocab(std::string_view ns, Vocab vocab);

// n is an element of this vocabulary (either of its namespace names) with
// this local name.
bool is(const xmlNode* n, Vocab vocab, std::string_view local);
// An attribute of this vocabulary.
std::optional<std::string> attr(const xmlNode* n, Vocab vocab, std::string_view local);
// An unqualified attribute.
std::optional<std::string> plain_attr(const xmlNode* n, std::string_view local);
// The first child element of this vocabulary and local name, or nullptr.
xmlNode* child(const xmlNode* n, Vocab vocab, std::string_view local);

// Opens the package; a file that is not one fails with "«name» no es " +
// `not_a` + " válido o está dañado" ("un documento de Word").
text::ZipArchive open_package(const std::filesystem::path& path, std::string_view not_a,
                              std::uint64_t max_member_size = text::ZipArchive::kDefaultMaxMemberSize);

// One parsed part.
class Part {
 public:
  xmlNode* root() const { return root_; }

 private:
  friend std::optional<Part> read_part(const text::ZipArchive&, const std::string&, const ReadOptions&);
  struct Free {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
  };
  std::unique_ptr<xmlDoc, Free> doc_;
  xmlNode* root_ = nullptr;
};

// The part parsed; nullopt when it is missing, or when it is damaged beyond
// reading (with a warning). A part that the parser had to repair gives a
// warning too.
std::optional<Part> read_part(const text::ZipArchive& zip, const std::string& name,
                              const ReadOptions& options);

// The bytes of a member, or nullopt when it is missing or cannot be read.
std::optional<std::string> read_member(const text::ZipArchive& zip, const std::string& name);

struct Relationship {
  std::string target;  // a package path, or the URL of an external target
  bool external = false;
  // The target climbed above the package's root with "..": whatever it
  // names, it is nothing of this package.
  bool outside = false;
  std::string type;  // the relationship's type, a URI
};
using Relationships = std::map<std::string, Relationship, std::less<>>;

// The relationships of a part ("word/document.xml" reads
// "word/_rels/document.xml.rels"), internal targets resolved to package
// paths. Empty when there are none or they cannot be read.
Relationships read_relationships(const text::ZipArchive& zip, const std::string& part,
                                 const ReadOptions& options);

// The picture a relationship names, as a Markdown image with this
// alternative text: an outside target linked as it is, a member of the
// package inline as a data URI (when images are kept), read through `read`.
// "" with a warning when the member is missing, damaged, or named by a
// target that climbs out of the package.
std::string picture(const Relationship& rel, std::string_view alt, const ReadOptions& options,
                    const std::function<std::optional<std::string>(const std::string&)>& read);

// The package's main part as its root relationships name it, else the
// usual name given.
std::string main_part(const text::ZipArchive& zip, const std::string& usual,
                      const ReadOptions& options);

// A relationship target taken relative to the folder of the part it belongs
// to ("/" at its start means the package root), "." and ".." resolved and
// %XX escapes decoded.
std::string resolve(std::string_view part, std::string_view target);
// Whether resolving the target had to climb above the package's root.
bool climbs_out(std::string_view part, std::string_view target);

}  // namespace tolvane::general::ooxml
