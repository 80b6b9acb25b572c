// What the lenient readings of Word, Excel and PowerPoint packages (and the
// e-book reading, whose books are ZIP packages too) take from the package
// layer, with their warnings going to the reading's own list, and the
// pictures that relationships name written as Markdown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "general/readers/readers.hpp"
#include "ooxml/namespaces.hpp"
#include "ooxml/package.hpp"
#include "ooxml/targets.hpp"
#include "io/zip.hpp"

namespace tolvane::general::ooxml {

using tolvane::ooxml::attr;
using tolvane::ooxml::child;
using tolvane::ooxml::climbs_out;
using tolvane::ooxml::in_vocab;
using tolvane::ooxml::is;
using tolvane::ooxml::open_package;
using tolvane::ooxml::Part;
using tolvane::ooxml::plain_attr;
using tolvane::ooxml::read_member;
using tolvane::ooxml::Relationship;
using tolvane::ooxml::Relationships;
using tolvane::ooxml::relationships_part;
using tolvane::ooxml::resolve;
using tolvane::ooxml::Vocab;

// The package layer's lenient reads, warning through the options.
std::optional<Part> read_part(const io::ZipArchive& zip, const std::string& name,
                              const ReadOptions& options);
Relationships read_relationships(const io::ZipArchive& zip, const std::string& part,
                                 const ReadOptions& options);
std::string main_part(const io::ZipArchive& zip, const std::string& usual,
                      const ReadOptions& options);

// A package read within limits, for a reading that takes many members of
// one package (a presentation's slides, charts, diagrams and pictures): a
// member that shrinks suspiciously (io::shrinks_suspiciously), one past
// max_member_size, and any past io::kMaxPackageBytes read in all are not
// read. Each refused member gets one warning, and the first is kept so that
// a reading left without text by refusals can fail saying why.
class BoundedPackage {
 public:
  // `not_a` as open_package takes it; `holder` names what the package is
  // in the warning about a member too large ("una presentación").
  BoundedPackage(const std::filesystem::path& path, std::string_view not_a, std::string holder,
                 std::uint64_t max_member_size, const ReadOptions& options);

  const io::ZipArchive& zip() const { return zip_; }
  std::optional<Part> part(const std::string& name);
  std::optional<std::string> member(const std::string& name);
  // The relationships of a part.
  Relationships rels(const std::string& part_name);
  const std::optional<std::string>& first_refusal() const { return first_refusal_; }

 private:
  bool allowed(const std::string& name);
  void refuse(const std::string& name, std::string warning);

  io::ZipArchive zip_;
  std::string holder_;
  std::uint64_t max_member_size_;
  const ReadOptions& options_;
  std::map<std::string, io::ZipMember, std::less<>> members_;
  std::set<std::string> counted_, refused_;
  std::optional<std::string> first_refusal_;
  std::uint64_t read_ = 0;
};

// The picture a relationship names, as a Markdown image with this
// alternative text: an outside target linked as it is, a member of the
// package inline as a data URI (when images are kept), read through `read`.
// "" with a warning when the member is missing, damaged, or named by a
// target that climbs out of the package.
std::string picture(const Relationship& rel, std::string_view alt, const ReadOptions& options,
                    const std::function<std::optional<std::string>(const std::string&)>& read);

}  // namespace tolvane::general::ooxml
