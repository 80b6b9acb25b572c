// What the lenient readings of Word, Excel and PowerPoint packages (and the
// e-book reading, whose books are ZIP packages too) take from the package
// layer, with their warnings going to the reading's own list, and the
// pictures that relationships name written as Markdown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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

// The picture a relationship names, as a Markdown image with this
// alternative text: an outside target linked as it is, a member of the
// package inline as a data URI (when images are kept), read through `read`.
// "" with a warning when the member is missing, damaged, or named by a
// target that climbs out of the package.
std::string picture(const Relationship& rel, std::string_view alt, const ReadOptions& options,
                    const std::function<std::optional<std::string>(const std::string&)>& read);

}  // namespace tolvane::general::ooxml
