// The second way through a worksheet: libxml2's SAX2 push parser, for a
// part the dedicated scanner does not vouch for (xml_scanner.hpp). It feeds
// the same handler the scanner feeds, so the rows come out the same, and it
// accepts what libxml2 accepts or gives libxml2's usual error.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "converters/xlsx/xml_scanner.hpp"

struct _xmlParserCtxt;
struct _xmlSAXHandler;

namespace tolvane::converters::xlsx::detail {

class SaxSheetParser {
 public:
  // `part` names the member in errors.
  SaxSheetParser(ScanHandler& handler, std::string part);
  ~SaxSheetParser();
  SaxSheetParser(const SaxSheetParser&) = delete;
  SaxSheetParser& operator=(const SaxSheetParser&) = delete;

  // Parses the next chunk of the part, from its first byte; `last` says
  // no more follow. Throws io::XmlError for malformed XML or declared
  // entities, or what the handler threw.
  void feed(const std::string& chunk, bool last);

 private:
  struct CtxtFree {
    void operator()(_xmlParserCtxt* c) const;
  };
  static void on_start(void* ctx, const unsigned char* local, const unsigned char*,
                       const unsigned char* uri, int, const unsigned char**, int n_attrs, int,
                       const unsigned char** attrs);
  static void on_end(void* ctx, const unsigned char*, const unsigned char*, const unsigned char*);
  static void on_text(void* ctx, const unsigned char* ch, int len);
  static void on_entity(void* ctx, const unsigned char*, int, const unsigned char*,
                        const unsigned char*, unsigned char*);
  static _xmlSAXHandler& sax();
  static SaxSheetParser* self(void* ctx);
  bool is_main(const unsigned char* uri);
  void fail();
  void parse(const char* data, std::size_t n, bool last);

  ScanHandler& handler_;
  std::string part_;
  std::unique_ptr<_xmlParserCtxt, CtxtFree> ctxt_;
  std::vector<ScanAttr> attrs_;
  const unsigned char* main_ns_ = nullptr;  // the dictionary's copy, once seen
  // A failure met inside a callback cannot cross libxml2's C frames: it is
  // kept here, the parser is stopped, and it is thrown once control is back.
  std::exception_ptr failure_;
};

}  // namespace tolvane::converters::xlsx::detail
