// libxml2 reading a worksheet through the scanner's handler (see
// sheet_sax_parser.hpp). Everything a callback throws is held until libxml2
// has returned, since no exception may cross its C frames.
#include "converters/xlsx/sheet_sax_parser.hpp"

#include <algorithm>
#include <new>
#include <string_view>

#include <libxml/parser.h>

#include "io/xml.hpp"
#include "ooxml/namespaces.hpp"

namespace tolvane::converters::xlsx::detail {

namespace {

// Attribute i takes five pointers from slot 5i: local name, prefix, namespace, value start and
// value end. For i = 1 the value runs from slot 8 up to slot 9. No null ends it there, so its
// length has to come from the two pointers.
std::string_view attr_value(const xmlChar** attrs, int i) {
  const char* b = reinterpret_cast<const char*>(attrs[i * 5 + 3]);
  const char* e = reinterpret_cast<const char*>(attrs[i * 5 + 4]);
  return std::string_view(b, static_cast<std::size_t>(e - b));
}

}  // namespace

void SaxSheetParser::CtxtFree::operator()(xmlParserCtxt* c) const {
  // xmlFreeParserCtxt leaves the document alone, and the context holds the pointer to it, so the
  // document has to go first.
  if (c->myDoc != nullptr) xmlFreeDoc(c->myDoc);
  xmlFreeParserCtxt(c);
}

SaxSheetParser::SaxSheetParser(ScanHandler& handler, std::string part)
    : handler_(handler), part_(std::move(part)) {}

SaxSheetParser::~SaxSheetParser() = default;

SaxSheetParser* SaxSheetParser::self(void* ctx) {
  // The context is created with null user data, which makes libxml2 pass the context itself to the
  // callbacks; feed() stores the object in its _private.
  return static_cast<SaxSheetParser*>(static_cast<xmlParserCtxt*>(ctx)->_private);
}

bool SaxSheetParser::is_main(const xmlChar* uri) {
  if (uri == nullptr) return false;
  // libxml2 interns namespace names in the context's dictionary, so a repeated name arrives as the
  // same pointer and the vocabulary lookup is skipped. A different pointer that matches the
  // vocabulary replaces the one kept.
  if (uri == main_ns_) return true;
  if (!ooxml::in_vocab(reinterpret_cast<const char*>(uri), ooxml::Vocab::kSheet)) return false;
  main_ns_ = uri;
  return true;
}

void SaxSheetParser::on_start(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar* uri, int,
                              const xmlChar**, int n_attrs, int, const xmlChar** attrs) {
  SaxSheetParser* s = self(ctx);
  try {
    s->attrs_.clear();
    // Slot 2 is the attribute's namespace, null for one without a prefix. So "r" on a cell is
    // unqualified, while "r:id" is qualified and RowCollector passes over it.
    for (int i = 0; i < n_attrs; ++i)
      s->attrs_.push_back(ScanAttr{reinterpret_cast<const char*>(attrs[i * 5]), attr_value(attrs, i),
                                   attrs[i * 5 + 2] != nullptr});
    s->handler_.start_element(reinterpret_cast<const char*>(local), s->is_main(uri), s->attrs_);
  } catch (...) {
    s->fail();
  }
}

void SaxSheetParser::on_end(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  SaxSheetParser* s = self(ctx);
  try {
    s->handler_.end_element();
  } catch (...) {
    s->fail();
  }
}

void SaxSheetParser::on_text(void* ctx, const xmlChar* ch, int len) {
  SaxSheetParser* s = self(ctx);
  try {
    s->handler_.characters(std::string_view(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len)));
  } catch (...) {
    s->fail();
  }
}

// A worksheet never declares entities; one that does is refused before
// any reference to them is read.
void SaxSheetParser::on_entity(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  SaxSheetParser* s = self(ctx);
  try {
    // Thrown only to be caught below, since fail() takes its error from the exception being
    // handled.
    throw io::declared_entities_error(s->part_);
  } catch (...) {
    s->fail();
  }
}

void SaxSheetParser::fail() {
  // The first failure wins, so an error from a later callback cannot replace the cause.
  if (!failure_) failure_ = std::current_exception();
  xmlStopParser(ctxt_.get());
}

void SaxSheetParser::feed(const std::string& chunk, bool last) {
  const std::size_t n = chunk.size();
  std::size_t first = 0;
  if (!ctxt_) {
    // The first bytes tell the parser the encoding.
    first = std::min<std::size_t>(n, 4);
    ctxt_.reset(xmlCreatePushParserCtxt(&sax(), nullptr, chunk.data(), static_cast<int>(first),
                                        part_.c_str()));
    if (!ctxt_) throw std::bad_alloc();
    // Has to be set before parse() runs, as self() reads it in every callback.
    ctxt_->_private = this;
    xmlCtxtUseOptions(ctxt_.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  }
  // A first chunk of 10 bytes gives 4 to the new context and 6 here. With 4 or fewer nothing is
  // left, but the call is still needed to pass on `last`.
  parse(chunk.data() + first, n - first, last);
}

void SaxSheetParser::parse(const char* data, std::size_t n, bool last) {
  int rc = xmlParseChunk(ctxt_.get(), data, static_cast<int>(n), last ? 1 : 0);
  // Checked before the return code, because a stopped parser also reports an error, which would
  // hide the real cause.
  if (failure_) std::rethrow_exception(failure_);
  if (rc != 0 || !ctxt_->wellFormed) throw io::make_xml_error(&ctxt_->lastError, part_);
}

xmlSAXHandler& SaxSheetParser::sax() {
  static xmlSAXHandler handler = [] {
    xmlSAXHandler h{};
    // Without this mark libxml2 ignores the namespace-aware element callbacks.
    h.initialized = XML_SAX2_MAGIC;
    h.startElementNs = &SaxSheetParser::on_start;
    h.endElementNs = &SaxSheetParser::on_end;
    h.characters = &SaxSheetParser::on_text;
    // A value written as CDATA reaches the handler just as plain text does.
    h.cdataBlock = &SaxSheetParser::on_text;
    h.entityDecl = &SaxSheetParser::on_entity;
    return h;
  }();
  return handler;
}

}  // namespace tolvane::converters::xlsx::detail
