// A small pull scanner for the XML that workbook writers produce: elements,
// attributes, namespace declarations, text with the five named entities and
// character references, CDATA sections and comments, in UTF-8. It gives the
// same events libxml2's SAX parser gives for such a document, at close to
// the speed of reading memory, which matters for worksheets of a hundred
// megabytes.
//
// It does not guess: anything outside what it fully checks (another
// encoding, a DTD, a processing instruction, a name outside ASCII, an
// undeclared prefix, and every kind of malformed markup) makes it stop and
// say so, and the caller parses the part again with libxml2, which accepts
// it or gives its usual error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/read_ahead.hpp"

namespace tolvane::converters::xlsx::detail {

struct ScanAttr {
  std::string_view local;
  std::string_view value;  // entities decoded, whitespace normalised
  bool qualified;          // written with a prefix, so in some namespace
};

class ScanHandler {
 public:
  virtual ~ScanHandler() = default;
  // `main` tells whether the element is in SpreadsheetML's main namespace
  // (transitional or strict).
  virtual void start_element(std::string_view local, bool main,
                             const std::vector<ScanAttr>& attrs) = 0;
  virtual void end_element() = 0;
  // Character data inside the root element, possibly in several pieces.
  virtual void characters(std::string_view text) = 0;
};

class XmlScanner {
 public:
  explicit XmlScanner(ScanHandler& handler) : handler_(handler) {}

  // Scans the whole tokens at the start of `data` and returns how many
  // bytes they took; the rest (an unfinished token) is to be given again
  // with more bytes after it. `last` says no more bytes follow. After a
  // call, unsure() tells that the scanner met something it does not vouch
  // for and stopped.
  std::size_t feed(std::string_view data, bool last);
  bool unsure() const { return unsure_; }

 private:
  enum class Step { kDone, kMore, kUnsure };
  struct Open {
    std::uint32_t name_end;  // end of its qualified name in names_
    std::uint32_t ns_mark;   // namespace declarations before it
  };
  struct NsDecl {
    std::string prefix;
    bool main;
    bool none;  // the default namespace undeclared (xmlns="")
  };

  Step prolog(const char*& p, const char* e, bool last);
  Step tag_name(const char*& q, const char* e, std::string_view& qname, std::string_view& prefix,
                std::string_view& local);
  Step start_tag(const char*& p, const char* e);
  Step end_tag(const char*& p, const char* e);
  Step markup_decl(const char*& p, const char* e);
  bool text(const char* b, const char* e, bool cdata);
  bool attr_value(const char* b, const char* e, std::string& scratch, std::string_view& out);
  bool resolve(std::string_view prefix, bool& main) const;

  ScanHandler& handler_;
  enum class State { kStart, kProlog, kInside, kEpilog } state_ = State::kStart;
  bool unsure_ = false;
  std::string names_;
  std::vector<Open> open_;
  std::vector<NsDecl> ns_;
  std::vector<ScanAttr> attrs_;
  std::vector<std::string_view> attr_names_;  // qualified names, for duplicates
  std::vector<std::string> scratch_;          // decoded attribute values
  std::string text_;
};

// Bytes inflated at a time; a part of at least a megabyte is inflated
// ahead on a second thread.
inline constexpr std::size_t kScanChunk = 256 * 1024;
bool read_ahead_worth_it(const io::ZipArchive& zip, const std::string& member);

// Gives a scanner the bytes of a part one chunk at a time, keeping the
// unfinished token of each chunk for the next.
class ScanFeed {
 public:
  enum class Step { kGoOn, kEnd, kGaveUp };
  // Scans one more chunk. kGaveUp when the scanner stopped, or when a
  // single token grew past what is worth gathering whole.
  Step step(io::ReadAhead& source, XmlScanner& scanner);

 private:
  std::string chunk_;
  std::string pending_;
};

}  // namespace tolvane::converters::xlsx::detail
