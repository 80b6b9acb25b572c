// XML through libxml2: whole documents as trees, and a streaming reader for
// parts too large to hold (worksheets). Elements and attributes are matched
// by namespace name and local name, never by prefix. Nothing is fetched from
// the network and no external entity or DTD is loaded.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/limits.hpp"
#include "io/zip.hpp"

namespace tolvane::io {

// A part that is not well-formed XML. The message names the part and says
// where the parser stopped.
class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// libxml2 sets itself up on its first use, and that first use must not be
// made by two threads at once: a program that reads XML on several threads
// calls this first, once, before they start. Calling it again costs nothing.
void prepare_xml_for_threads();

// A part refused for its own entity declarations (see Entities): not a
// malformed part to skip, but a refusal that fails the file.
class XmlEntitiesError : public text::TooLarge {
 public:
  using text::TooLarge::TooLarge;
};

// Entities that a document declares in its own DTD. Office packages and
// e-books never declare any, and one declared entity used many times can
// expand a file of a few kilobytes to gigabytes; their parts are refused
// when they declare one. Other XML may declare entities, but what they
// expand to is bounded.
enum class Entities { kRefuse, kBounded };

// At most this many bytes may come from expanding a document's own entities.
inline constexpr std::uint64_t kMaxEntityExpansion = 16ull << 20;

// Throws XmlEntitiesError when doc declares entities of its own (`what` names the
// part). For parsers driven directly through libxml2; a SAX parser throws
// declared_entities_error from its entity declaration callback.
void refuse_declared_entities(const xmlDoc* doc, std::string_view what);
XmlEntitiesError declared_entities_error(std::string_view what);

// A part parsed whole takes 100 to 200 bytes of memory a node (element,
// attribute or piece of text), whatever its size on disk: `<w:p/>` is six
// bytes. A part built as a tree may have at most this many nodes (about
// half a gigabyte), and at most kMaxTreeBytes bytes of XML.
inline constexpr std::size_t kMaxTreeNodes = 3'000'000;
inline constexpr std::uint64_t kMaxTreeBytes = 128ull << 20;
// The same bound for one subtree that the streaming reader expands, in
// bytes of XML (a subtree of `<w:p/>` of this size is some two million
// nodes).
inline constexpr std::uint64_t kMaxSubtreeBytes = 12ull << 20;

// Parses bytes as a tree through ctxt with these libxml2 options, for a
// caller that needs options of its own (recovery); nullptr when libxml2
// makes no document. Throws text::TooLarge for a part of more than kMaxTreeNodes
// nodes, having stopped the parser there.
xmlDoc* read_tree(xmlParserCtxt* ctxt, std::string_view bytes, int options, std::string_view what);

// The error for a part that libxml2 found malformed, worded like every other
// XmlError; for parsers driven directly through libxml2 (SAX).
XmlError make_xml_error(const xmlError* e, std::string_view what);

class XmlDocument {
 public:
  // Parses bytes; `what` names the part in messages (e.g. "word/document.xml").
  // Throws XmlError for a part that is not well-formed, XmlEntitiesError
  // for one whose entities are refused or would expand past
  // kMaxEntityExpansion.
  static XmlDocument parse(std::string_view bytes, std::string_view what,
                           Entities entities = Entities::kRefuse);
  XmlDocument(XmlDocument&&) noexcept = default;
  XmlDocument& operator=(XmlDocument&&) noexcept = default;
  xmlNode* root() const;

 private:
  struct Deleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
  };
  explicit XmlDocument(xmlDoc* d) : doc_(d) {}
  std::unique_ptr<xmlDoc, Deleter> doc_;
};

namespace xml {

// One Office Open XML vocabulary under both of its namespace names: the
// transitional one and the Strict one (purl.oclc.org) that Office writes
// when a file is saved as Strict Open XML. Matching against it accepts
// either, so a reader written once reads both kinds of file.
struct Vocabulary {
  std::string_view transitional;
  std::string_view strict;
  bool operator==(std::string_view ns) const { return ns == transitional || ns == strict; }
};

// Local name of an element or attribute.
std::string_view local_name(const xmlNode* n);
// Namespace name ("" when none).
std::string_view ns_uri(const xmlNode* n);
// True when n is an element with this namespace and local name.
bool is(const xmlNode* n, std::string_view ns, std::string_view local);
// Attribute by namespace and local name (ns "" for an unqualified one).
std::optional<std::string> attr(const xmlNode* n, std::string_view ns, std::string_view local);
// First child element with this namespace and local name, or nullptr.
xmlNode* child(const xmlNode* n, std::string_view ns, std::string_view local);
// The same three, in either namespace of a vocabulary.
bool is(const xmlNode* n, const Vocabulary& ns, std::string_view local);
std::optional<std::string> attr(const xmlNode* n, const Vocabulary& ns, std::string_view local);
xmlNode* child(const xmlNode* n, const Vocabulary& ns, std::string_view local);
// Calls fn for every child element, in order.
void for_each_child(const xmlNode* n, const std::function<void(xmlNode*)>& fn);
// All text below n, concatenated.
std::string text(const xmlNode* n);

}  // namespace xml

// Pull parser over a stream of bytes (a ZIP member, typically), never
// holding the whole part in memory.
class XmlStreamReader {
 public:
  enum class Node { kNone, kElement, kEndElement, kText, kOther };

  // The part's own entity declarations are refused (XmlEntitiesError on
  // the first next()).
  XmlStreamReader(ZipEntry entry, std::string_view what);
  ~XmlStreamReader();
  XmlStreamReader(const XmlStreamReader&) = delete;
  XmlStreamReader& operator=(const XmlStreamReader&) = delete;

  // Advances; false at the end of the document. Throws XmlError when the
  // part is not well-formed, ZipError when the member cannot be read.
  bool next();
  Node node() const;
  std::string_view local_name() const;
  std::string_view ns_uri() const;
  bool is(std::string_view ns, std::string_view local) const;
  bool is(const xml::Vocabulary& ns, std::string_view local) const;
  bool is_empty_element() const;
  int depth() const;
  // Text of a text, CDATA or significant-whitespace node.
  std::string_view value() const;
  std::optional<std::string> attr(std::string_view ns, std::string_view local) const;
  // Calls fn(ns_uri, local_name, value) for every attribute of the current
  // element in document order, namespace declarations left out. The views
  // last only for the call. One pass with no copies, for hot loops that
  // want several attributes of each element.
  void for_each_attr(
      const std::function<void(std::string_view, std::string_view, std::string_view)>& fn) const;

  // The current element with everything inside it, as a tree (matched with
  // the xml:: helpers) that stays valid until the reader moves on. Lets a
  // large part be walked one subtree at a time. Throws XmlError when the
  // element is not well-formed, ZipError when the member cannot be read,
  // text::TooLarge when the element passes kMaxSubtreeBytes.
  xmlNode* expand();
  // Moves past the current node and everything inside it; false at the end
  // of the document. Throws like next().
  bool skip();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvane::io
