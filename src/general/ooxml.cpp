/*
 * Reads Office Open XML packages down to what a reader needs: parsed parts, resolved relationship
 * targets and pictures as Markdown. A caller opens the archive with open_package, asks main_part
 * where the document starts, parses it with read_part and follows its links through
 * read_relationships, whose entries picture turns into images. The element and attribute lookups
 * go through names_of, so a file in either namespace family gives the same results. A part that is
 * absent or too damaged comes back as nullopt and the reading goes on; declared entities and a
 * file that does not open as a package end it with an exception.
 */
#include "general/ooxml.hpp"

#include <libxml/parser.h>

#include <stdexcept>
#include <vector>

#include "general/markdown.hpp"
#include "text/files.hpp"
#include "text/xml.hpp"

#include "text/unicode.hpp"

namespace tolvane::general::ooxml {

namespace {

// The two namespace names one vocabulary goes by. The views point at string literals, so a copy
// stays valid for good. Vocabularies with a single name, such as kVml, hold it twice, which lets
// callers test both fields without a special case.
struct Names {
  std::string_view transitional, strict;
};

// Has no default label, so a compiler can warn when a new Vocab value is added without its pair of
// names here.
Names names_of(Vocab v) {
  switch (v) {
    case Vocab::kWord:
      return {"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
              "http://purl.oclc.org/ooxml/wordprocessingml/main"};
    case Vocab::kSheet:
      return {"http://schemas.openxmlformats.org/spreadsheetml/2006/main",
              "http://purl.oclc.org/ooxml/spreadsheetml/main"};
    case Vocab::kRelationships:
      return {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
              "http://purl.oclc.org/ooxml/officeDocument/relationships"};
    case Vocab::kDrawing:
      return {"http://schemas.openxmlformats.org/drawingml/2006/main",
              "http://purl.oclc.org/ooxml/drawingml/main"};
    case Vocab::kWordDrawing:
      return {"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing",
              "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing"};
    case Vocab::kVml:
      return {"urn:schemas-microsoft-com:vml", "urn:schemas-microsoft-com:vml"};
    case Vocab::kPackageRels:
      return {"http://schemas.openxmlformats.org/package/2006/relationships",
              "http://schemas.openxmlformats.org/package/2006/relationships"};
    case Vocab::kMarkup:
      return {"http://schemas.openxmlformats.org/markup-compatibility/2006",
              "http://schemas.openxmlformats.org/markup-compatibility/2006"};
    case Vocab::kPresentation:
      return {"http://schemas.openxmlformats.org/presentationml/2006/main",
              "http://purl.oclc.org/ooxml/presentationml/main"};
    case Vocab::kChart:
      return {"http://schemas.openxmlformats.org/drawingml/2006/chart",
              "http://purl.oclc.org/ooxml/drawingml/chart"};
    case Vocab::kDiagram:
      return {"http://schemas.openxmlformats.org/drawingml/2006/diagram",
              "http://purl.oclc.org/ooxml/drawingml/diagram"};
  }
  return {};
}

// The value 0 to 15 of a hexadecimal digit in either case, or -1 for another character; 0 is a
// valid digit, so callers must test for >= 0.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in one pass, so "%2541" gives "%41" and not "A". A '%' without two hexadecimal digits
// after it stays as it is: "100%" comes out unchanged.
std::string percent_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      // For "%2F" this is 2 * 16 + 15 = 47, the character '/'.
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

bool in_vocab(std::string_view ns, Vocab v) {
  const Names n = names_of(v);
  return ns == n.transitional || ns == n.strict;
}

// Accepts nullptr, and checks the node type first because sibling lists also hold text and comment
// nodes, which callers pass in while walking them.
bool is(const xmlNode* n, Vocab vocab, std::string_view local) {
  return n != nullptr && n->type == XML_ELEMENT_NODE && text::xml::local_name(n) == local &&
         in_vocab(text::xml::ns_uri(n), vocab);
}

std::optional<std::string> attr(const xmlNode* n, Vocab vocab, std::string_view local) {
  const Names names = names_of(vocab);
  // The transitional name wins if an element carries the attribute under both.
  if (auto v = text::xml::attr(n, names.transitional, local)) return v;
  return text::xml::attr(n, names.strict, local);
}

std::optional<std::string> plain_attr(const xmlNode* n, std::string_view local) {
  return text::xml::attr(n, "", local);
}

// Looks at direct children only, not deeper descendants; a null parent gives nullptr, so lookups
// can be chained without a check between them.
xmlNode* child(const xmlNode* n, Vocab vocab, std::string_view local) {
  if (n == nullptr) return nullptr;
  for (xmlNode* c = n->children; c != nullptr; c = c->next)
    if (is(c, vocab, local)) return c;
  return nullptr;
}

text::ZipArchive open_package(const std::filesystem::path& path, std::string_view not_a,
                              std::uint64_t max_member_size) {
  try {
    return text::ZipArchive(path, max_member_size);
  } catch (const text::ZipError&) {
    throw std::runtime_error("«" + text::path_text(path.filename()) + "» no es " + std::string(not_a) +
                             " válido o está dañado");
  }
}

// Unlike read_part, gives no warning, and the result does not tell a missing member from a damaged
// one; reporting is left to the caller.
std::optional<std::string> read_member(const text::ZipArchive& zip, const std::string& name) {
  try {
    return zip.read(name);
  } catch (const text::ZipError&) {
    return std::nullopt;
  }
}

// Parses strictly first and turns to libxml2's recovery mode only when that fails, so a
// well-formed part is never altered and the caller can be told when something may have been lost.
std::optional<Part> read_part(const text::ZipArchive& zip, const std::string& name,
                              const ReadOptions& options) {
  std::optional<std::string> bytes;
  try {
    bytes = zip.read(name, text::kMaxTreeBytes);
  } catch (const text::ZipError&) {
    avisar(options, "la parte «" + name + "» está dañada y se omitió");
    return std::nullopt;
  }
  // A missing member returns without a warning, since many are optional: a part with no links has
  // no .rels member.
  if (!bytes) return std::nullopt;
  // XML_PARSE_NONET keeps the parser from fetching anything over the network; the other two
  // silence libxml2's own messages, as damage is reported through avisar.
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  Part part;
  bool repaired = false;
  {
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxt*)> ctxt(xmlNewParserCtxt(),
                                                                   xmlFreeParserCtxt);
    if (!ctxt) throw std::bad_alloc();
    part.doc_.reset(text::read_tree(ctxt.get(), *bytes, kOptions, name));
    if (!part.doc_ || !ctxt->wellFormed) {
      // Recovery keeps bytes that are not UTF-8 as they are, and they would
      // reach the text: a part in UTF-8 (all but those in UTF-16, which
      // open with a byte-order mark) is repaired before it is parsed again.
      const bool utf16 = bytes->size() >= 2 && ((static_cast<unsigned char>((*bytes)[0]) == 0xFE &&
                                                 static_cast<unsigned char>((*bytes)[1]) == 0xFF) ||
                                                (static_cast<unsigned char>((*bytes)[0]) == 0xFF &&
                                                 static_cast<unsigned char>((*bytes)[1]) == 0xFE));
      if (!utf16 && !text::is_valid_utf8(*bytes)) *bytes = text::repair_utf8(*bytes);
      std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxt*)> again(xmlNewParserCtxt(),
                                                                      xmlFreeParserCtxt);
      if (!again) throw std::bad_alloc();
      part.doc_.reset(text::read_tree(again.get(), *bytes, kOptions | XML_PARSE_RECOVER, name));
      repaired = true;
    }
  }
  // Thrown, not skipped with a warning: such a part is an attack, not damage.
  if (part.doc_) text::refuse_declared_entities(part.doc_.get(), name);
  // root_ points into the tree doc_ owns. Moving the Part leaves the tree where it is, so the
  // pointer stays good, but it must not be used after the Part is gone.
  part.root_ = part.doc_ ? xmlDocGetRootElement(part.doc_.get()) : nullptr;
  if (part.root_ == nullptr) {
    avisar(options, "la parte «" + name + "» está dañada y se omitió");
    return std::nullopt;
  }
  // Comes after the root check so that a part lost altogether gives one warning, not two.
  if (repaired)
    avisar(options, "la parte «" + name + "» tiene XML dañado; se leyó lo que se pudo recuperar");
  return part;
}

namespace {

// The target's path inside the package as pieces; `climbed` tells whether
// some ".." had nothing left to climb out of.
std::vector<std::string> resolved_pieces(std::string_view part, std::string_view target, bool& climbed) {
  // Decoding comes before splitting, so an escaped "%2E%2E" counts as ".." and an escaped slash
  // separates pieces.
  std::string path;
  const std::string decoded = percent_decoded(target);
  if (!decoded.empty() && decoded[0] == '/') {
    path = decoded.substr(1);
  } else {
    const std::size_t slash = part.rfind('/');
    path = (slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1))) +
           decoded;
  }
  std::vector<std::string> pieces;
  climbed = false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string piece = path.substr(start, end - start);
    if (piece == "..") {
      // Climbing past the root drops the ".." and goes on: from "word/document.xml", "../../a.png"
      // gives the piece "a.png" with climbed set. Thus resolve still returns a plausible path, and
      // only climbs_out tells that it left the package.
      if (pieces.empty())
        climbed = true;
      else
        pieces.pop_back();
    } else if (!piece.empty() && piece != ".") {
      pieces.push_back(piece);
    }
    start = end + 1;
  }
  return pieces;
}

}  // namespace

std::string resolve(std::string_view part, std::string_view target) {
  bool climbed = false;
  std::string out;
  for (const std::string& p : resolved_pieces(part, target, climbed)) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

bool climbs_out(std::string_view part, std::string_view target) {
  bool climbed = false;
  resolved_pieces(part, target, climbed);
  return climbed;
}

Relationships read_relationships(const text::ZipArchive& zip, const std::string& part,
                                 const ReadOptions& options) {
  const std::size_t slash = part.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  Relationships rels;
  const auto doc = read_part(zip, folder + "_rels/" + file + ".rels", options);
  if (!doc) return rels;
  for (xmlNode* n = doc->root()->children; n != nullptr; n = n->next) {
    if (!is(n, Vocab::kPackageRels, "Relationship")) continue;
    const auto id = plain_attr(n, "Id");
    const auto target = plain_attr(n, "Target");
    if (!id || !target) continue;
    Relationship r;
    r.external = plain_attr(n, "TargetMode").value_or("") == "External";
    r.target = r.external ? *target : resolve(part, *target);
    r.outside = !r.external && climbs_out(part, *target);
    r.type = plain_attr(n, "Type").value_or("");
    // emplace keeps the first entry when an Id is repeated.
    rels.emplace(*id, std::move(r));
  }
  return rels;
}

// The order of the checks matters: an external picture is linked even when images are not kept, a
// target outside the package is reported and never read, and `read` is called only when its bytes
// will be used.
std::string picture(const Relationship& rel, std::string_view alt, const ReadOptions& options,
                    const std::function<std::optional<std::string>(const std::string&)>& read) {
  const std::string shown = one_line(alt);
  if (rel.external) return "![" + shown + "](" + rel.target + ")";
  if (rel.outside) {
    avisar(options, "una imagen apunta fuera del paquete y se omitió");
    return {};
  }
  if (!options.keep_images) return {};
  const auto bytes = read(rel.target);
  if (!bytes || bytes->empty()) {
    avisar(options, "una imagen no está en el paquete o está dañada («" + rel.target + "»)");
    return {};
  }
  std::string_view mime = image_mime(rel.target);
  if (mime.empty()) mime = "image/png";
  return data_image(shown, mime, *bytes);
}

std::string main_part(const text::ZipArchive& zip, const std::string& usual,
                      const ReadOptions& options) {
  const auto doc = read_part(zip, "_rels/.rels", options);
  if (doc) {
    for (xmlNode* n = doc->root()->children; n != nullptr; n = n->next) {
      if (!is(n, Vocab::kPackageRels, "Relationship")) continue;
      const std::string type = plain_attr(n, "Type").value_or("");
      const auto target = plain_attr(n, "Target");
      // Only the end of the type is compared, because the transitional and strict URIs differ
      // before it.
      if (target && type.size() >= 15 && type.ends_with("/officeDocument")) {
        const std::string path = resolve("", *target);
        // A target that is not in the archive does not end the search; a later relationship may
        // still name a real member, and `usual` is the last resort.
        if (zip.contains(path)) return path;
      }
    }
  }
  return usual;
}

}  // namespace tolvane::general::ooxml
