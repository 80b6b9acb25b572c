/*
 * Parses XML with libxml2, as a whole tree or as a stream, with limits on size, node count and
 * entities. XmlDocument::parse() goes through read_tree(), which counts nodes inside the SAX
 * callbacks, and then checks entities before handing the document out. A stream pulls bytes from a
 * ZipEntry through a C callback; the calls that advance or expand it end in Impl::check(), which
 * throws a stored exception or the parser's error. On a stream next() comes first, since it makes
 * the entity check. The xml:: helpers work on nodes from either route.
 */
#include "io/xml.hpp"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <libxml/entities.h>
#include <libxml/hash.h>

#include "io/library_errors.hpp"

namespace tolvane::io {

namespace {

// XML_PARSE_NOENT is left out, so entity references stay in the tree as nodes, which
// expanded_size() relies on to measure them before they are expanded. XML_PARSE_HUGE is left out
// too, which keeps libxml2's own limits on depth and length in force. The other flags stop
// messages to stderr; the last error is still recorded for describe().
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::string_view sv(const xmlChar* s) {
  return s == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(s));
}

std::string describe(const xmlError* e, std::string_view what) {
  std::string msg = "«" + std::string(what) + "» no es XML bien formado";
  if (e != nullptr && e->code != XML_ERR_OK)
    msg += " (línea " + std::to_string(e->line) + ": " + describe_xml_error(*e) + ")";
  return msg;
}

struct CtxtDeleter {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

// Bytes that expanding one entity gives, its own references included;
// stops counting past cap. `seen` memoises entities already measured.
std::uint64_t expanded_size(const xmlNode* first, std::uint64_t cap,
                            std::unordered_map<const xmlEntity*, std::uint64_t>& seen, int depth);

std::uint64_t entity_size(const xmlEntity* e, std::uint64_t cap,
                          std::unordered_map<const xmlEntity*, std::uint64_t>& seen, int depth) {
  if (e == nullptr) return 0;
  if (auto it = seen.find(e); it != seen.end()) return it->second;
  // An entity that refers to itself, directly or not, never ends.
  if (depth > 40) return cap + 1;
  // Marked as too large while it is being measured, so a reference back to this entity finds cap +
  // 1 and ends the count instead of recursing. The real size then replaces the mark, and each
  // later reference costs one lookup: if a gives 10 bytes, b holds ten a and c ten b, the sizes
  // are 10, 100 and 1000 with each entity walked once.
  seen[e] = cap + 1;
  // An entity without parsed children counts by its stored length; a negative one is raised to 0,
  // as the cast would make it enormous.
  std::uint64_t n = e->children != nullptr ? expanded_size(e->children, cap, seen, depth + 1)
                                           : static_cast<std::uint64_t>(std::max(e->length, 0));
  seen[e] = n;
  return n;
}

// Walks with a stack of its own, so deep nesting of elements does not use up the call stack; only
// entities recurse, and depth bounds those. The loop stops once total passes cap, so a result
// above cap means "too much" and is not the exact size.
std::uint64_t expanded_size(const xmlNode* first, std::uint64_t cap,
                            std::unordered_map<const xmlEntity*, std::uint64_t>& seen, int depth) {
  std::uint64_t total = 0;
  std::vector<const xmlNode*> stack;
  for (const xmlNode* n = first; n != nullptr; n = n->next) stack.push_back(n);
  while (!stack.empty() && total <= cap) {
    const xmlNode* n = stack.back();
    stack.pop_back();
    if (n->type == XML_ENTITY_REF_NODE) {
      // The reference's children point at the entity's own nodes, not copies.
      total += entity_size(reinterpret_cast<const xmlEntity*>(n->children), cap, seen, depth);
      continue;
    }
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
      if (n->content != nullptr) total += std::strlen(reinterpret_cast<const char*>(n->content));
    }
    // Attributes hang from properties, not children, and their values can hold entity references
    // too. Only element nodes have that field; other node types may be shorter or different
    // structures.
    if (n->type == XML_ELEMENT_NODE)
      for (const xmlAttr* a = n->properties; a != nullptr; a = a->next)
        for (const xmlNode* c = a->children; c != nullptr; c = c->next) stack.push_back(c);
    for (const xmlNode* c = n->children; c != nullptr; c = c->next) stack.push_back(c);
  }
  return total;
}

// General and parameter entities are kept in separate tables, and one entry in either is enough. A
// null document, or a DOCTYPE that declares no entities, gives false.
bool declares_entities(const xmlDoc* doc) {
  const xmlDtd* dtd = doc != nullptr ? doc->intSubset : nullptr;
  if (dtd == nullptr) return false;
  auto non_empty = [](void* table) {
    return table != nullptr && xmlHashSize(static_cast<xmlHashTablePtr>(table)) > 0;
  };
  return non_empty(dtd->entities) || non_empty(dtd->pentities);
}

// The nodes a tree parse has made so far; the parser's own callbacks are
// wrapped to count them and stop it past the limit.
struct TreeBudget {
  startElementNsSAX2Func start = nullptr;
  charactersSAXFunc characters = nullptr;
  charactersSAXFunc cdata = nullptr;
  std::size_t nodes = 0;
  bool over = false;
};
// The SAX callbacks receive only the parser context, so the budget reaches them through this
// pointer. Being thread_local, it keeps parses on different threads from counting into each other.
thread_local TreeBudget* current_budget = nullptr;

// Returns whether the caller may build its nodes. Reaching kMaxTreeNodes exactly is allowed; the
// first excess stops the parser, and callbacks that still arrive are dropped without stopping it
// again.
bool spend(void* ctx, std::size_t nodes) {
  TreeBudget* b = current_budget;
  b->nodes += nodes;
  if (b->nodes <= kMaxTreeNodes) return true;
  if (!b->over) xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
  b->over = true;
  return false;
}

void counted_start(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri,
                   int n_ns, const xmlChar** ns, int n_attrs, int n_defaulted, const xmlChar** attrs) {
  // An element costs one node and each attribute two, the attribute and the text node of its
  // value: three attributes make 7.
  if (spend(ctx, 1 + 2 * static_cast<std::size_t>(std::max(n_attrs, 0))))
    current_budget->start(ctx, local, prefix, uri, n_ns, ns, n_attrs, n_defaulted, attrs);
}
void counted_characters(void* ctx, const xmlChar* ch, int len) {
  if (spend(ctx, 1)) current_budget->characters(ctx, ch, len);
}
void counted_cdata(void* ctx, const xmlChar* ch, int len) {
  if (spend(ctx, 1)) current_budget->cdata(ctx, ch, len);
}

}  // namespace

xmlDoc* read_tree(xmlParserCtxt* ctxt, std::string_view bytes, int options, std::string_view what) {
  // Checked before anything else because the size is cast to int below; 128 MB, or 134,217,728
  // bytes, fits.
  if (bytes.size() > kMaxTreeBytes)
    throw text::TooLarge("«" + std::string(what) + "» pasa de " + std::to_string(kMaxTreeBytes >> 20) +
                   " MB, más de lo que se puede leer de una vez, y no se leyó");
  TreeBudget budget;
  xmlSAXHandler* sax = ctxt->sax;
  budget.start = sax->startElementNs;
  budget.characters = sax->characters;
  budget.cdata = sax->cdataBlock;
  if (budget.start != nullptr) sax->startElementNs = &counted_start;
  if (budget.characters != nullptr) sax->characters = &counted_characters;
  if (budget.cdata != nullptr) sax->cdataBlock = &counted_cdata;
  // Puts the handlers back on every way out, exceptions included, since the context belongs to the
  // caller and budget dies with this call. outer is taken before current_budget is overwritten, so
  // a read_tree() nested in another on the same thread gives the outer count back.
  struct Restore {
    xmlSAXHandler* sax;
    TreeBudget& budget;
    TreeBudget* outer = current_budget;
    ~Restore() {
      sax->startElementNs = budget.start;
      sax->characters = budget.characters;
      sax->cdataBlock = budget.cdata;
      current_budget = outer;
    }
  } restore{sax, budget};
  current_budget = &budget;
  xmlDoc* doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                  nullptr, options);
  // A document cut short by the limit is freed here and never returned; otherwise the caller owns
  // the result.
  if (budget.over) {
    if (doc != nullptr) xmlFreeDoc(doc);
    throw text::TooLarge("«" + std::string(what) + "» tiene más de " + std::to_string(kMaxTreeNodes / 1000000) +
                   " millones de elementos y textos, más de lo que se puede leer de una vez, y no se leyó");
  }
  return doc;
}

XmlEntitiesError declared_entities_error(std::string_view what) {
  return XmlEntitiesError("«" + std::string(what) +
                  "» declara entidades XML propias, algo que los documentos de Office y los "
                  "libros electrónicos no hacen (posible bomba de entidades), y no se leyó");
}

void refuse_declared_entities(const xmlDoc* doc, std::string_view what) {
  if (declares_entities(doc)) throw declared_entities_error(what);
}

XmlError make_xml_error(const xmlError* e, std::string_view what) {
  return XmlError(describe(e, what));
}

XmlDocument XmlDocument::parse(std::string_view bytes, std::string_view what, Entities entities) {
  std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::bad_alloc();
  xmlDoc* doc = read_tree(ctxt.get(), bytes, kParseOptions, what);
  // libxml2 can hand back a document and still have found it malformed, so both signs are tested.
  // The error lives in ctxt, which must outlast describe().
  if (doc == nullptr || !ctxt->wellFormed) {
    if (doc != nullptr) xmlFreeDoc(doc);
    throw XmlError(describe(&ctxt->lastError, what));
  }
  // Takes ownership before the entity checks, so the document is freed if one of them throws.
  XmlDocument out(doc);
  if (entities == Entities::kRefuse) {
    refuse_declared_entities(doc, what);
  } else if (declares_entities(doc)) {
    // References are kept as references; what they would give is counted
    // before anyone reads the text.
    std::unordered_map<const xmlEntity*, std::uint64_t> seen;
    if (expanded_size(doc->children, kMaxEntityExpansion, seen, 0) > kMaxEntityExpansion)
      throw XmlEntitiesError("«" + std::string(what) + "» declara entidades XML que se expandirían a más de " +
                     std::to_string(kMaxEntityExpansion >> 20) +
                     " MB (posible bomba de entidades), y no se leyó");
  }
  return out;
}

xmlNode* XmlDocument::root() const { return xmlDocGetRootElement(doc_.get()); }

void prepare_xml_for_threads() { xmlInitParser(); }

namespace xml {

std::string_view local_name(const xmlNode* n) { return sv(n->name); }

std::string_view ns_uri(const xmlNode* n) {
  return n->ns != nullptr ? sv(n->ns->href) : std::string_view();
}

bool is(const xmlNode* n, std::string_view ns, std::string_view local) {
  return n != nullptr && n->type == XML_ELEMENT_NODE && local_name(n) == local && ns_uri(n) == ns;
}

// n must be an element, as other nodes have no attribute list. An attribute that is present but
// empty gives an empty string, and only an absent one gives nullopt.
std::optional<std::string> attr(const xmlNode* n, std::string_view ns, std::string_view local) {
  for (xmlAttr* a = n->properties; a != nullptr; a = a->next) {
    std::string_view a_ns = a->ns != nullptr ? sv(a->ns->href) : std::string_view();
    if (sv(a->name) == local && a_ns == ns) {
      // The 1 asks for entity references to be replaced by their text. The result is a new
      // allocation, copied and then released with xmlFree.
      xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
      std::string out(sv(v));
      xmlFree(v);
      return out;
    }
  }
  return std::nullopt;
}

xmlNode* child(const xmlNode* n, std::string_view ns, std::string_view local) {
  for (xmlNode* c = n->children; c != nullptr; c = c->next)
    if (is(c, ns, local)) return c;
  return nullptr;
}

bool is(const xmlNode* n, const Vocabulary& ns, std::string_view local) {
  return n != nullptr && n->type == XML_ELEMENT_NODE && local_name(n) == local && ns == ns_uri(n);
}

// The strict name is tried only when the transitional one is absent; an empty value counts as
// found.
std::optional<std::string> attr(const xmlNode* n, const Vocabulary& ns, std::string_view local) {
  if (auto value = attr(n, ns.transitional, local)) return value;
  return attr(n, ns.strict, local);
}

// One pass that accepts either namespace, so the first match in document order wins. Two calls to
// the overload above would prefer the transitional name wherever it stood.
xmlNode* child(const xmlNode* n, const Vocabulary& ns, std::string_view local) {
  for (xmlNode* c = n->children; c != nullptr; c = c->next)
    if (is(c, ns, local)) return c;
  return nullptr;
}

// The next sibling is read after fn returns, so fn must not free or unlink the node it is given.
void for_each_child(const xmlNode* n, const std::function<void(xmlNode*)>& fn) {
  for (xmlNode* c = n->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE) fn(c);
}

std::string text(const xmlNode* n) {
  xmlChar* v = xmlNodeGetContent(n);
  std::string out(sv(v));
  xmlFree(v);
  return out;
}

}  // namespace xml

struct XmlStreamReader::Impl {
  ZipEntry entry;
  std::string what;
  xmlTextReader* reader = nullptr;
  // A read failure inside the callback cannot cross libxml2's C frames; it
  // is kept here and thrown once control is back.
  std::exception_ptr pending;
  bool prolog_checked = false;
  // Bytes of the member read so far, and where the subtree being expanded
  // began: a subtree is held whole, so its size is bounded.
  std::uint64_t consumed = 0;
  std::uint64_t expand_start = 0;
  bool expanding = false;

  // Follows libxml2's contract for read callbacks: the number of bytes, 0 at the end, -1 on
  // failure.
  static int read_cb(void* ctx, char* buf, int len) {
    auto* self = static_cast<Impl*>(ctx);
    try {
      const std::size_t n = self->entry.read(buf, static_cast<std::size_t>(len));
      self->consumed += n;
      // Counts bytes fetched since expand() began, not the element's exact length, because the
      // parser reads ahead in blocks. If 5 MB had been read by then, the limit is passed beyond 17
      // MB. The exception goes to the catch below and reaches the caller through check().
      if (self->expanding && self->consumed - self->expand_start > kMaxSubtreeBytes)
        throw text::TooLarge("«" + self->what + "» tiene un elemento de más de " +
                       std::to_string(kMaxSubtreeBytes >> 20) +
                       " MB, más de lo que se puede leer de una vez, y no se leyó");
      return static_cast<int>(n);
    } catch (...) {
      self->pending = std::current_exception();
      return -1;
    }
  }
  static int close_cb(void*) { return 0; }

  // After a call into the reader: a pending read failure first, then the
  // parser's own.
  void check(bool failed) {
    // The stored exception goes first because a failed read also makes the parser fail, and its
    // complaint would hide the real cause. pending is not cleared, so later checks throw it again.
    if (pending) std::rethrow_exception(pending);
    if (failed) throw XmlError(describe(xmlGetLastError(), what));
  }

  Impl(ZipEntry e, std::string_view w) : entry(std::move(e)), what(w) {}
  ~Impl() {
    if (reader != nullptr) xmlFreeTextReader(reader);
  }
};

XmlStreamReader::XmlStreamReader(ZipEntry entry, std::string_view what)
    : impl_(std::make_unique<Impl>(std::move(entry), what)) {
  // libxml2 keeps the Impl address and passes it to read_cb, so the Impl sits on the heap and must
  // outlive the reader.
  impl_->reader = xmlReaderForIO(&Impl::read_cb, &Impl::close_cb, impl_.get(), nullptr, nullptr,
                                 kParseOptions);
  if (impl_->reader == nullptr) throw std::bad_alloc();
}

XmlStreamReader::~XmlStreamReader() = default;

bool XmlStreamReader::next() {
  int rc = xmlTextReaderRead(impl_->reader);
  impl_->check(rc < 0);
  if (!impl_->prolog_checked && rc == 1) {
    // The document's own DTD comes before its first element, so it is
    // whole by the time the reader gives the first node.
    impl_->prolog_checked = true;
    // Through the current node, not xmlTextReaderCurrentDoc, which would
    // leave the document to us to free.
    const xmlNode* n = xmlTextReaderCurrentNode(impl_->reader);
    refuse_declared_entities(n != nullptr ? n->doc : nullptr, impl_->what);
  }
  return rc == 1;
}

xmlNode* XmlStreamReader::expand() {
  // The flag limits the size check in read_cb to this call; next() and skip() may read any amount,
  // as they do not hold a whole subtree. The returned tree belongs to the reader and must not be
  // freed.
  impl_->expanding = true;
  impl_->expand_start = impl_->consumed;
  xmlNode* n = xmlTextReaderExpand(impl_->reader);
  impl_->expanding = false;
  impl_->check(n == nullptr);
  return n;
}

bool XmlStreamReader::skip() {
  int rc = xmlTextReaderNext(impl_->reader);
  impl_->check(rc < 0);
  return rc == 1;
}

// Both whitespace kinds count as text, so callers see the blanks between elements as kText.
// Comments and processing instructions come out as kOther.
XmlStreamReader::Node XmlStreamReader::node() const {
  switch (xmlTextReaderNodeType(impl_->reader)) {
    case XML_READER_TYPE_ELEMENT: return Node::kElement;
    case XML_READER_TYPE_END_ELEMENT: return Node::kEndElement;
    case XML_READER_TYPE_TEXT:
    case XML_READER_TYPE_CDATA:
    case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
    case XML_READER_TYPE_WHITESPACE: return Node::kText;
    case XML_READER_TYPE_NONE: return Node::kNone;
    default: return Node::kOther;
  }
}

std::string_view XmlStreamReader::local_name() const {
  return sv(xmlTextReaderConstLocalName(impl_->reader));
}

std::string_view XmlStreamReader::ns_uri() const {
  return sv(xmlTextReaderConstNamespaceUri(impl_->reader));
}

// The node type is tested too, so an end tag with the same name does not match.
bool XmlStreamReader::is(std::string_view ns, std::string_view local) const {
  return node() == Node::kElement && local_name() == local && ns_uri() == ns;
}

bool XmlStreamReader::is(const xml::Vocabulary& ns, std::string_view local) const {
  return node() == Node::kElement && local_name() == local && ns == ns_uri();
}

// An element written as a single self-closing tag produces no kEndElement node, so a caller that
// waits for the end tag has to ask this first.
bool XmlStreamReader::is_empty_element() const {
  return xmlTextReaderIsEmptyElement(impl_->reader) == 1;
}

int XmlStreamReader::depth() const { return xmlTextReaderDepth(impl_->reader); }

std::string_view XmlStreamReader::value() const {
  return sv(xmlTextReaderConstValue(impl_->reader));
}

std::optional<std::string> XmlStreamReader::attr(std::string_view ns, std::string_view local) const {
  std::string l(local);
  xmlChar* v = nullptr;
  if (ns.empty()) {
    // Unqualified attributes have no namespace; a prefixed one with the same
    // local name must not be taken for it.
    if (xmlTextReaderMoveToFirstAttribute(impl_->reader) == 1) {
      do {
        // A prefixed name can have a null namespace when its prefix was not declared, so the name
        // is searched for a colon as well.
        if (sv(xmlTextReaderConstLocalName(impl_->reader)) == local &&
            xmlTextReaderConstNamespaceUri(impl_->reader) == nullptr &&
            sv(xmlTextReaderConstName(impl_->reader)).find(':') == std::string_view::npos) {
          v = xmlTextReaderValue(impl_->reader);
          break;
        }
      } while (xmlTextReaderMoveToNextAttribute(impl_->reader) == 1);
      // The search leaves the reader on an attribute; without this step node() and local_name()
      // would describe that attribute, not the element.
      xmlTextReaderMoveToElement(impl_->reader);
    }
  } else {
    // The views need not end in a null byte, which libxml2 requires, so it gets copies.
    std::string n(ns);
    v = xmlTextReaderGetAttributeNs(impl_->reader, reinterpret_cast<const xmlChar*>(l.c_str()),
                                    reinterpret_cast<const xmlChar*>(n.c_str()));
  }
  if (v == nullptr) return std::nullopt;
  std::string out(sv(v));
  xmlFree(v);
  return out;
}

void XmlStreamReader::for_each_attr(
    const std::function<void(std::string_view, std::string_view, std::string_view)>& fn) const {
  xmlTextReader* r = impl_->reader;
  if (xmlTextReaderMoveToFirstAttribute(r) != 1) return;
  // fn must not call attr() on this reader: that moves the cursor back to the element, and the
  // loop would start again from the first attribute.
  do {
    // In a do-while loop, continue goes to the condition, so the cursor still moves on.
    if (xmlTextReaderIsNamespaceDecl(r) == 1) continue;
    fn(sv(xmlTextReaderConstNamespaceUri(r)), sv(xmlTextReaderConstLocalName(r)),
       sv(xmlTextReaderConstValue(r)));
  } while (xmlTextReaderMoveToNextAttribute(r) == 1);
  xmlTextReaderMoveToElement(r);
}

}  // namespace tolvane::io
