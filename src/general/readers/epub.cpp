// E-books (.epub): a ZIP package whose META-INF/container.xml names the
// package document (the .opf), which lists the book's metadata, its files
// (the manifest) and their reading order (the spine). The book reads as a
// short header of metadata and then every chapter in spine order through
// the HTML conversion, with the book's own pictures inline. Everything is
// read from the package in memory; nothing a book names is looked for on
// disk.
#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "general/html/html.hpp"
#include "general/readers/pieces.hpp"
#include "general/readers/office_package.hpp"
#include "general/readers/readers.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"
#include "io/xml.hpp"
#include "io/zip.hpp"

namespace tolvane::general {

namespace {

constexpr std::string_view kContainerNs = "urn:oasis:names:tc:opendocument:xmlns:container";
constexpr std::string_view kOpfNs = "http://www.idpf.org/2007/opf";
constexpr std::string_view kDcNs = "http://purl.org/dc/elements/1.1/";

// Font obfuscation is not protection: the text stays readable.
constexpr std::string_view kFontObfuscation[] = {"http://www.idpf.org/2008/embedding",
                                                 "http://ns.adobe.com/pdf/enc#RC"};

struct ManifestItem {
  std::string path;  // member name in the package ("" when it lies outside)
  std::string href;  // as written
  std::string media_type;
  bool nav = false;
};

struct Book {
  std::string title;
  std::vector<std::string> authors;
  std::string language, publisher, date, identifier;
  std::map<std::string, ManifestItem, std::less<>> manifest;  // by id
  std::vector<std::string> spine;                             // ids in reading order
};

// A link inside the package taken from the file `from`, as a member name;
// nullopt when it is a URL elsewhere or climbs out of the package.
std::optional<std::string> package_path(std::string_view from, std::string_view href) {
  const std::size_t cut = href.find_first_of("#?");
  href = href.substr(0, cut);
  if (href.empty()) return std::nullopt;
  // A scheme ("http:", "data:") before any "/" is a URL, not a member.
  const std::size_t colon = href.find(':');
  if (colon != std::string_view::npos && colon < href.find('/')) return std::nullopt;
  if (href.front() == '/') return ooxml::resolve("", href);
  // Resolved below a marker folder: a path that loses the marker went
  // above the package's root.
  static constexpr std::string_view kRoot = "\x01/";
  const std::string resolved = ooxml::resolve(std::string(kRoot) + std::string(from), href);
  if (resolved.compare(0, kRoot.size(), kRoot) != 0) return std::nullopt;
  return resolved.substr(kRoot.size());
}

// Real chapters are well under a megabyte, and a whole book in one chapter a
// few dozen; a chapter past this is refused (failing the book with
// text::TooLarge) before it is read, since it would be held two or three
// times over while it is converted.
constexpr std::uint64_t kMaxChapterBytes = 64ull << 20;

std::optional<std::string> read_member(const io::ZipArchive& zip, const std::string& name,
                                       const ReadOptions& options,
                                       std::uint64_t limit = io::ZipArchive::kDefaultMaxMemberSize) {
  try {
    return zip.read(name, limit);
  } catch (const io::ZipError& e) {
    add_warning(options, "«" + name + "» no se pudo leer del libro (" + e.what() + ")");
    return std::nullopt;
  }
}

// Books protected by DRM list their encrypted members in
// META-INF/encryption.xml with a cipher other than font obfuscation (or
// carry the rights file of Adobe's scheme).
bool protected_by_drm(const io::ZipArchive& zip) {
  if (zip.contains("META-INF/rights.xml")) return true;
  const auto bytes = zip.read("META-INF/encryption.xml");
  if (!bytes) return false;
  std::optional<io::XmlDocument> doc;
  try {
    doc = io::XmlDocument::parse(*bytes, "META-INF/encryption.xml");
  } catch (const io::XmlError&) {
    return true;  // something is encrypted, and we cannot tell what
  }
  std::vector<const xmlNode*> stack{doc->root()};
  while (!stack.empty()) {
    const xmlNode* n = stack.back();
    stack.pop_back();
    if (n->type != XML_ELEMENT_NODE) continue;
    if (io::xml::local_name(n) == "EncryptionMethod") {
      const std::string algorithm = io::xml::attr(n, "", "Algorithm").value_or("");
      if (std::find(std::begin(kFontObfuscation), std::end(kFontObfuscation), algorithm) ==
          std::end(kFontObfuscation))
        return true;
    }
    for (const xmlNode* c = n->children; c != nullptr; c = c->next) stack.push_back(c);
  }
  return false;
}

// The package document's name: the container's first rootfile of the
// package type, else the only .opf in the book.
std::optional<std::string> package_document(const io::ZipArchive& zip) {
  if (const auto bytes = zip.read("META-INF/container.xml")) {
    try {
      const auto doc = io::XmlDocument::parse(*bytes, "META-INF/container.xml");
      if (const xmlNode* files = io::xml::child(doc.root(), kContainerNs, "rootfiles")) {
        for (const xmlNode* f = files->children; f != nullptr; f = f->next) {
          if (!io::xml::is(f, kContainerNs, "rootfile")) continue;
          const std::string type = io::xml::attr(f, "", "media-type").value_or("");
          const auto path = io::xml::attr(f, "", "full-path");
          if (path && (type.empty() || type == "application/oebps-package+xml")) {
            if (auto member = package_path("", *path); member && zip.contains(*member)) return member;
          }
        }
      }
    } catch (const io::XmlError&) {
      // A damaged container: look for the package document by its name.
    }
  }
  for (const std::string& name : zip.names())
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".opf") == 0) return name;
  return std::nullopt;
}

std::string trimmed_text(const xmlNode* n) { return one_line(io::xml::text(n)); }

Book read_package(const io::ZipArchive& zip, const std::string& opf_name) {
  const auto bytes = zip.read(opf_name);
  const auto doc = io::XmlDocument::parse(bytes.value_or(""), opf_name);
  const xmlNode* package = doc.root();
  Book book;
  const std::string unique_id = io::xml::attr(package, "", "unique-identifier").value_or("");
  if (const xmlNode* meta = io::xml::child(package, kOpfNs, "metadata")) {
    for (const xmlNode* m = meta->children; m != nullptr; m = m->next) {
      if (m->type != XML_ELEMENT_NODE || io::xml::ns_uri(m) != kDcNs) continue;
      const std::string_view name = io::xml::local_name(m);
      std::string value = trimmed_text(m);
      if (value.empty()) continue;
      if (name == "title" && book.title.empty()) book.title = std::move(value);
      else if (name == "creator") book.authors.push_back(std::move(value));
      else if (name == "language" && book.language.empty()) book.language = std::move(value);
      else if (name == "publisher" && book.publisher.empty()) book.publisher = std::move(value);
      else if (name == "date" && book.date.empty()) book.date = std::move(value);
      else if (name == "identifier" &&
               (book.identifier.empty() || io::xml::attr(m, "", "id").value_or("") == unique_id))
        book.identifier = std::move(value);
    }
  }
  if (const xmlNode* manifest = io::xml::child(package, kOpfNs, "manifest")) {
    for (const xmlNode* item = manifest->children; item != nullptr; item = item->next) {
      if (!io::xml::is(item, kOpfNs, "item")) continue;
      const auto id = io::xml::attr(item, "", "id");
      const auto href = io::xml::attr(item, "", "href");
      if (!id || !href) continue;
      ManifestItem entry;
      entry.href = *href;
      entry.path = package_path(opf_name, *href).value_or("");
      entry.media_type = io::xml::attr(item, "", "media-type").value_or("");
      const std::string properties = io::xml::attr(item, "", "properties").value_or("");
      for (std::string_view p : text::split_whitespace(properties)) entry.nav = entry.nav || p == "nav";
      book.manifest.emplace(*id, std::move(entry));
    }
  }
  if (const xmlNode* spine = io::xml::child(package, kOpfNs, "spine")) {
    for (const xmlNode* ref = spine->children; ref != nullptr; ref = ref->next) {
      if (!io::xml::is(ref, kOpfNs, "itemref")) continue;
      if (auto id = io::xml::attr(ref, "", "idref")) book.spine.push_back(std::move(*id));
    }
  }
  return book;
}

std::string metadata_header(const Book& book) {
  std::vector<std::string> blocks;
  if (!book.title.empty()) blocks.push_back("# " + markdown::escape_inline(book.title, markdown::kProse));
  std::string facts;
  const auto add = [&](std::string_view label, const std::string& value) {
    if (value.empty()) return;
    if (!facts.empty()) facts += '\n';
    facts += "- ";
    facts += label;
    facts += ": ";
    facts += markdown::escape_inline(value, markdown::kProse);
  };
  std::string authors;
  for (const std::string& a : book.authors) authors += (authors.empty() ? "" : "; ") + a;
  add(book.authors.size() > 1 ? "Autores" : "Autor", authors);
  add("Idioma", book.language);
  add("Editorial", book.publisher);
  add("Fecha", book.date);
  add("Identificador", book.identifier);
  blocks.push_back(std::move(facts));
  return join_blocks(blocks);
}

// The media type of a picture in the book: the manifest's, else its name's.
std::string picture_mime(const Book& book, const std::string& member) {
  for (const auto& [id, item] : book.manifest)
    if (item.path == member && item.media_type.rfind("image/", 0) == 0) return item.media_type;
  return std::string(image_mime(member));
}

}  // namespace

std::string read_epub(const std::filesystem::path& path, const ReadOptions& options) {
  const io::ZipArchive zip = ooxml::open_package(path, "un libro EPUB");
  const std::string name = io::path_text(path.filename());
  if (protected_by_drm(zip))
    throw std::runtime_error("«" + name + "» está protegido con DRM y no se puede leer");
  const auto opf = package_document(zip);
  if (!opf)
    throw std::runtime_error("«" + name +
                             "» no es un libro EPUB válido: no tiene documento de paquete (.opf)");
  Book book;
  try {
    book = read_package(zip, *opf);
  } catch (const io::XmlError& e) {
    throw std::runtime_error("«" + name + "» no es un libro EPUB válido: " + e.what());
  }

  std::vector<std::string> blocks{metadata_header(book)};
  // Some books list one file many times in the spine, once per section
  // through fragment ids ("cap.xhtml#s2"): the file is read whole the first
  // time, and later entries would only repeat it.
  std::unordered_set<std::string> read;
  for (const std::string& id : book.spine) {
    const auto found = book.manifest.find(id);
    if (found == book.manifest.end()) {
      add_warning(options, "el índice de lectura nombra «" + id + "», que no está en el libro");
      continue;
    }
    const ManifestItem& item = found->second;
    if (item.nav) continue;  // the table of contents is not body text
    if (item.path.empty()) {
      add_warning(options, "el índice de lectura apunta fuera del libro («" + item.href + "»)");
      continue;
    }
    if (!read.insert(item.path).second) continue;
    if (!zip.contains(item.path)) {
      add_warning(options, "falta en el libro «" + item.path + "», que el índice de lectura nombra");
      continue;
    }
    const auto bytes = read_member(zip, item.path, options, kMaxChapterBytes);
    if (!bytes) continue;
    if (item.media_type.rfind("image/", 0) == 0) {
      if (options.keep_images) blocks.push_back(data_image("", item.media_type, *bytes));
      continue;
    }
    // Documents are XHTML (or HTML, or some XML); anything else in the
    // reading order (a PDF, a sound) has no text to give.
    if (!item.media_type.empty() && item.media_type.find("html") == std::string::npos &&
        item.media_type.find("xml") == std::string::npos) {
      add_warning(options, "«" + item.path + "» no se incluyó: no es un documento legible (" +
                          item.media_type + ")");
      continue;
    }
    HtmlOptions html;
    html.keep_images = options.keep_images;
    html.avisos = options.avisos;
    html.resolve_image = [&](std::string_view src) -> std::optional<HtmlImage> {
      const auto member = package_path(item.path, src);
      if (!member) return std::nullopt;
      if (!zip.contains(*member)) {
        add_warning(options, "falta en el libro la imagen «" + *member + "»");
        return std::nullopt;
      }
      auto picture = read_member(zip, *member, options);
      if (!picture) return std::nullopt;
      return HtmlImage{picture_mime(book, *member), std::move(*picture)};
    };
    blocks.push_back(html_bytes_to_markdown(*bytes, html));
  }
  return join_blocks(blocks);
}

}  // namespace tolvane::general
