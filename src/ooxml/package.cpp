/*
 * Finds the parts of a ZIP package and reads the relationships between them, in two ways. Package
 * streams a part and tolerates different spellings of its name. The free functions parse a whole
 * part into a tree, try again with recovery when it is malformed, and report damage through the
 * caller's callback. Both ways build each Relationship with one helper, which resolves internal
 * targets against the part they belong to.
 */
#include "ooxml/package.hpp"

#include <libxml/parser.h>

#include <stdexcept>

#include "ooxml/namespaces.hpp"
#include "ooxml/targets.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"

namespace tolvane::ooxml {

namespace {

// Folds ASCII letters only, whatever the locale; bytes of other characters must match exactly.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// A relationship as written: an external target kept as it is, an internal
// one resolved against its part, decoded first when `decode`.
Relationship relationship(std::string_view part, std::string id, std::string type, std::string_view target,
                          bool external, bool decode) {
  Relationship rel;
  rel.id = std::move(id);
  rel.type = std::move(type);
  rel.external = external;
  if (external) {
    rel.target = target;
  } else {
    // Held in a named string because the view handed to resolve_target points into it.
    const std::string decoded = decode ? percent_decoded(target) : std::string();
    rel.target = resolve_target(part, decode ? std::string_view(decoded) : target, &rel.outside);
  }
  return rel;
}

}  // namespace

// ---- The strict reading ------------------------------------------------------

std::optional<std::string> Package::find(std::string_view part) const {
  if (zip_.contains(part)) return std::string(part);
  std::string decoded = percent_decoded(part);
  if (decoded != part && zip_.contains(decoded)) return decoded;
  // The list of names is read once, on the first lookup that both direct tries miss, and kept for
  // later ones. This writes to the object inside a const method, so threads that share a Package
  // need a lock. If several names differ only in case, the first one listed wins.
  if (!names_) names_ = zip_.names();
  for (const std::string& name : *names_)
    if (same_ignoring_case(name, part) || same_ignoring_case(name, decoded)) return name;
  return std::nullopt;
}

std::unique_ptr<io::XmlStreamReader> Package::open_xml(std::string_view part) const {
  auto member = find(part);
  if (!member) return nullptr;
  auto entry = zip_.open(*member);
  if (!entry) return nullptr;
  return std::make_unique<io::XmlStreamReader>(std::move(*entry), *member);
}

std::vector<Relationship> Package::relationships(std::string_view part) const {
  std::vector<Relationship> out;
  auto reader = open_xml(relationships_part(part));
  if (!reader) return out;
  io::XmlStreamReader& r = *reader;
  while (r.next()) {
    if (!r.is(names(Vocab::kPackageRels), "Relationship")) continue;
    std::string id, type, target;
    // Declared inside the loop so that nothing carries over from the previous element. A missing
    // attribute stays empty and the relationship is still listed, whereas read_relationships drops
    // one without Id or Target.
    bool external = false;
    r.for_each_attr([&](std::string_view ns, std::string_view local, std::string_view value) {
      if (!ns.empty()) return;
      if (local == "Id") id = value;
      else if (local == "Type") type = value;
      else if (local == "Target") target = value;
      else if (local == "TargetMode") external = value == "External";
    });
    // Left undecoded because find() decodes when the exact name is missing. Decoding here too
    // could apply it twice, turning "%2520" into "%20" and then into a space.
    out.push_back(relationship(part, std::move(id), std::move(type), target, external, false));
  }
  return out;
}

// ---- The lenient reading -----------------------------------------------------

io::ZipArchive open_package(const std::filesystem::path& path, std::string_view not_a,
                              std::uint64_t max_member_size) {
  try {
    return io::ZipArchive(path, max_member_size);
  } catch (const io::ZipError&) {
    throw std::runtime_error("«" + io::path_text(path.filename()) + "» no es " + std::string(not_a) +
                             " válido o está dañado");
  }
}

// Gives no warning, so the caller can't tell a damaged member from a missing one.
std::optional<std::string> read_member(const io::ZipArchive& zip, const std::string& name) {
  try {
    return zip.read(name);
  } catch (const io::ZipError&) {
    return std::nullopt;
  }
}

std::optional<Part> read_part(const io::ZipArchive& zip, const std::string& name, const Warn& warn) {
  std::optional<std::string> bytes;
  try {
    bytes = zip.read(name, io::kMaxTreeBytes);
  } catch (const io::ZipError&) {
    warn("la parte «" + name + "» está dañada y se omitió");
    return std::nullopt;
  }
  if (!bytes) return std::nullopt;
  // The parser must not fetch anything from the network, and its own messages are silenced because
  // damage is reported through `warn`.
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  Part part;
  bool repaired = false;
  {
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxt*)> ctxt(xmlNewParserCtxt(),
                                                                   xmlFreeParserCtxt);
    if (!ctxt) throw std::bad_alloc();
    part.doc_.reset(io::read_tree(ctxt.get(), *bytes, kOptions, name));
    // A strict parse comes first, so that recovery, and the warning that goes with it, is kept for
    // parts that need it. The second pass gets a fresh context, free of the first one's error
    // state.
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
      part.doc_.reset(io::read_tree(again.get(), *bytes, kOptions | XML_PARSE_RECOVER, name));
      repaired = true;
    }
  }
  // Thrown, not skipped with a warning: such a part is an attack, not damage.
  if (part.doc_) io::refuse_declared_entities(part.doc_.get(), name);
  // The root points into the tree that doc_ owns. Moving the Part moves only the pointer to that
  // tree, so root_ stays valid for as long as the Part that holds the tree lives.
  part.root_ = part.doc_ ? xmlDocGetRootElement(part.doc_.get()) : nullptr;
  if (part.root_ == nullptr) {
    warn("la parte «" + name + "» está dañada y se omitió");
    return std::nullopt;
  }
  // Comes after the check for a root, so a part that recovery could not save gets one warning and
  // not two.
  if (repaired) warn("la parte «" + name + "» tiene XML dañado; se leyó lo que se pudo recuperar");
  return part;
}

Relationships read_relationships(const io::ZipArchive& zip, const std::string& part, const Warn& warn) {
  Relationships rels;
  const auto doc = read_part(zip, relationships_part(part), warn);
  if (!doc) return rels;
  for (xmlNode* n = doc->root()->children; n != nullptr; n = n->next) {
    if (!is(n, Vocab::kPackageRels, "Relationship")) continue;
    const auto id = plain_attr(n, "Id");
    const auto target = plain_attr(n, "Target");
    if (!id || !target) continue;
    const bool external = plain_attr(n, "TargetMode").value_or("") == "External";
    // emplace keeps the first relationship when an id is repeated. The target is decoded here,
    // "a%20b.xml" to "a b.xml", because read_part and read_member pass the name to the archive
    // without the retries that find() makes.
    rels.emplace(*id, relationship(part, *id, plain_attr(n, "Type").value_or(""), *target, external, true));
  }
  return rels;
}

std::string main_part(const io::ZipArchive& zip, const std::string& usual, const Warn& warn) {
  const auto doc = read_part(zip, relationships_part(""), warn);
  if (doc) {
    for (xmlNode* n = doc->root()->children; n != nullptr; n = n->next) {
      if (!is(n, Vocab::kPackageRels, "Relationship")) continue;
      const std::string type = plain_attr(n, "Type").value_or("");
      const auto target = plain_attr(n, "Target");
      // Only the end of the type is compared, so the transitional and the Strict URI both match;
      // 15 is the length of "/officeDocument".
      if (target && type.size() >= 15 && type.ends_with("/officeDocument")) {
        const std::string path = resolve("", *target);
        // A target that the archive does not hold is passed over, and the search goes on with the
        // next relationship.
        if (zip.contains(path)) return path;
      }
    }
  }
  // Reached also when the root relationships are missing or unreadable. The name is returned
  // without a check that the archive holds it.
  return usual;
}

}  // namespace tolvane::ooxml
