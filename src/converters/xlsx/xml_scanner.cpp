/*
 * Scans XML that arrives in pieces, reports elements and text to a handler, and gives up on
 * anything it does not take with certainty. feed settles the prolog first and then picks a step by
 * the bytes at p; a step moves p only when its construct is complete, so a cut one is offered
 * again with more bytes behind it. open_, names_ and ns_ grow and shrink together as elements open
 * and close. Once unsure_ is set, feed takes nothing more. ScanFeed::step sits on top: it joins
 * each new chunk to the bytes left unread and tells its caller to go on, stop or change reader.
 */
#include "converters/xlsx/xml_scanner.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "ooxml/namespaces.hpp"
#include "text/unicode.hpp"

namespace tolvane::converters::xlsx::detail {

namespace {

// A single token (a text, a tag) longer than this is left to libxml2
// rather than gathered whole.
constexpr std::size_t kMaxToken = 4 * 1024 * 1024;

// libxml2 refuses documents nested deeper than 256 elements; the scanner
// leaves anything near that to it.
constexpr std::size_t kMaxDepth = 200;
// More attributes than this on one element is no workbook writer's doing.
constexpr std::size_t kMaxAttrs = 32;

// The four white space characters of XML; std::isspace would also take vertical tabs and form
// feeds.
bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// The ASCII characters of names, looked up rather than compared: names are
// most of a worksheet's markup.
enum : unsigned char { kNameStart = 1, kNameChar = 2 };
// Entries from 128 up stay 0, so a non-ASCII byte ends a name and scan_name can then refuse it.
// The colon counts as a name character so that a prefixed name is read in one run.
constexpr auto kNameTable = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 128; ++c) {
    const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
    t[static_cast<std::size_t>(c)] = static_cast<unsigned char>((start ? kNameStart | kNameChar : 0) |
                                                                (other ? kNameChar : 0));
  }
  return t;
}();
// The cast keeps the index from going negative where char is signed.
bool name_start(char c) { return kNameTable[static_cast<unsigned char>(c)] & kNameStart; }
bool name_char(char c) { return kNameTable[static_cast<unsigned char>(c)] & kNameChar; }

// Length of the well-formed UTF-8 sequence at q that encodes a character
// XML allows, or 0.
std::size_t utf8_char(const unsigned char* q, const unsigned char* e) {
  const unsigned c = q[0];
  // The bound is tested before the byte is read. A sequence cut off by e gives 0 just like a
  // malformed one, so callers must pass ranges that end between characters.
  const auto cont = [&](std::size_t k) { return q + k < e && (q[k] & 0xC0) == 0x80; };
  // Below 0xC2 lie the continuation bytes, which cannot lead, and 0xC0 and 0xC1, which could only
  // begin overlong forms.
  if (c < 0xC2) return 0;
  if (c < 0xE0) return cont(1) ? 2 : 0;
  if (c < 0xF0) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && q[1] < 0xA0) return 0;                          // overlong
    if (c == 0xED && q[1] >= 0xA0) return 0;                         // surrogate
    if (c == 0xEF && q[1] == 0xBF && (q[2] == 0xBE || q[2] == 0xBF)) return 0;  // U+FFFE, U+FFFF
    return 3;
  }
  if (c < 0xF5) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    // Under 0x90 the sequence would be overlong; after 0xF4, from 0x90 on, it would pass U+10FFFF.
    if (c == 0xF0 && q[1] < 0x90) return 0;
    if (c == 0xF4 && q[1] >= 0x90) return 0;
    return 4;
  }
  return 0;
}

// Moves past the character at q, which is not ASCII; false when it is not
// well-formed UTF-8 or not a character XML allows.
bool skip_non_ascii(const char*& q, const char* e) {
  const std::size_t n =
      utf8_char(reinterpret_cast<const unsigned char*>(q), reinterpret_cast<const unsigned char*>(e));
  q += n;
  return n != 0;
}

// The same limits utf8_char sets on bytes, here for the number a character reference gives.
bool xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The entity or character reference that starts at p ("&"), appended to
// out; p moves past its ";". False for anything else.
bool reference(const char*& p, const char* e, std::string& out) {
  // Twelve bytes are enough: the longest reference accepted, "&#x" with seven digits and ";", has
  // eleven. A lone "&" does not cost a search through the whole text.
  const char* semi =
      static_cast<const char*>(std::memchr(p, ';', static_cast<std::size_t>(std::min<std::ptrdiff_t>(e - p, 12))));
  if (semi == nullptr) return false;
  const std::string_view name(p + 1, static_cast<std::size_t>(semi - p - 1));
  if (name == "lt") out += '<';
  else if (name == "gt") out += '>';
  else if (name == "amp") out += '&';
  else if (name == "quot") out += '"';
  else if (name == "apos") out += '\'';
  else if (name.size() >= 2 && name[0] == '#') {
    // Only a small x marks hexadecimal; in "&#X41;" the X is taken for a digit and refused.
    const bool hex = name[1] == 'x';
    std::string_view digits = name.substr(hex ? 2 : 1);
    // Seven digits reach U+10FFFF in either base (1114111 in decimal) and cannot overflow 32 bits.
    // The price is that longer forms padded with zeros are refused.
    if (digits.empty() || digits.size() > 7) return false;
    char32_t v = 0;
    for (char c : digits) {
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) return false;
      v = v * (hex ? 16 : 10) + static_cast<char32_t>(d);
    }
    if (!xml_char(v)) return false;
    text::append_utf8(out, v);
  } else {
    return false;
  }
  p = semi + 1;
  return true;
}

// A name at p: ASCII letters, digits and ._- with at most one colon, not
// first or last. kMore when it runs to the end of the bytes.
enum class NameScan { kOk, kMore, kBad };
// p moves even when the result is not kOk, so callers scan with a copy. "x:row" gives prefix "x"
// and local "row"; both are views into the input.
NameScan scan_name(const char*& p, const char* e, std::string_view& prefix, std::string_view& local) {
  const char* b = p;
  if (p == e) return NameScan::kMore;
  if (!name_start(*p)) return NameScan::kBad;
  const char* colon = nullptr;
  while (p < e && name_char(*p)) {
    if (*p == ':') {
      if (colon != nullptr) return NameScan::kBad;
      colon = p;
    }
    ++p;
  }
  // The next piece could continue the name, so its end is not known yet.
  if (p == e) return NameScan::kMore;
  // This byte may belong to a letter XML allows in names, which the table does not know.
  if (static_cast<unsigned char>(*p) >= 0x80) return NameScan::kBad;
  if (colon != nullptr) {
    // Refuses "x:" and "x:1", whose second half is no name.
    if (colon + 1 == p || !name_start(colon[1])) return NameScan::kBad;
    prefix = std::string_view(b, static_cast<std::size_t>(colon - b));
    local = std::string_view(colon + 1, static_cast<std::size_t>(p - colon - 1));
  } else {
    prefix = {};
    local = std::string_view(b, static_cast<std::size_t>(p - b));
  }
  return NameScan::kOk;
}

// Names are a few letters long: compared in place, not through a call.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k] != b[k]) return false;
  return true;
}

bool all_space(const char* b, const char* e) {
  for (; b < e; ++b)
    if (!is_space(*b)) return false;
  return true;
}

}  // namespace

// Returns how many bytes were used up. The caller must give the rest again at the front of the
// next call; last says that no more bytes will come, which turns every unfinished construct into a
// reason to give up.
std::size_t XmlScanner::feed(std::string_view data, bool last) {
  const char* const begin = data.data();
  const char* p = begin;
  const char* const e = begin + data.size();
  // The count returned leads to the start of the construct that could not be taken, not to the
  // byte that spoiled it.
  const auto stop = [&] {
    unsure_ = true;
    return static_cast<std::size_t>(p - begin);
  };
  if (unsure_) return 0;
  if (state_ == State::kStart) {
    Step s = prolog(p, e, last);
    if (s == Step::kUnsure) return stop();
    if (s == Step::kMore) return last ? stop() : 0;
  }
  while (p < e) {
    if (*p != '<') {
      const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(e - p)));
      if (lt == nullptr) {
        // Text waits until the "<" after it is in sight. Thus a reference, a multi-byte character
        // or a "\r\n" split between two pieces is never judged by its first half.
        if (!last) break;
        // After the last "<" only white space behind the closed root may remain.
        if (state_ != State::kEpilog || !all_space(p, e)) return stop();
        p = e;
        break;
      }
      if (state_ != State::kInside) {
        if (!all_space(p, lt)) return stop();
      } else if (!text(p, lt, false)) {
        return stop();
      }
      p = lt;
      continue;
    }
    if (e - p < 2) {
      if (last) return stop();
      break;
    }
    Step s;
    // The first three cases come before the test for a second root, so a comment after the root
    // still passes. An end tag there finds open_ empty and is refused in end_tag.
    if (p[1] == '/') s = end_tag(p, e);
    else if (p[1] == '!') s = markup_decl(p, e);
    else if (p[1] == '?') s = Step::kUnsure;  // processing instructions are libxml2's
    else if (state_ == State::kEpilog) s = Step::kUnsure;  // a second root
    else s = start_tag(p, e);
    if (s == Step::kUnsure) return stop();
    if (s == Step::kMore) {
      if (last) return stop();
      break;
    }
  }
  // The input ended before a root element was opened and closed.
  if (last && state_ != State::kEpilog) return stop();
  return static_cast<std::size_t>(p - begin);
}

XmlScanner::Step XmlScanner::prolog(const char*& p, const char* e, bool last) {
  const char* q = p;
  // Three bytes are needed to tell whether a byte order mark is there.
  if (e - q < 3 && !last) return Step::kMore;
  if (e - q >= 3 && std::memcmp(q, "\xEF\xBB\xBF", 3) == 0) q += 3;
  // Fewer than six bytes cannot show "<?xml" and the character after it. If the input ends here,
  // feed gives up, even on a tiny document such as "<a/>".
  if (e - q < 6) return Step::kMore;
  // The white space sets the declaration apart from instructions such as "<?xml-stylesheet", which
  // feed then refuses.
  if (std::memcmp(q, "<?xml", 5) == 0 && is_space(q[5])) {
    const char* close = nullptr;
    for (const char* k = q + 5; k + 1 < e; ++k)
      if (k[0] == '?' && k[1] == '>') {
        close = k;
        break;
      }
    // A declaration still open after 512 bytes is not waited for any longer.
    if (close == nullptr) return e - q > 512 ? Step::kUnsure : Step::kMore;
    // version, then optionally encoding (UTF-8 only) and standalone.
    const char* k = q + 5;
    // The last item accepted: 0 for none, 1 version, 2 encoding, 3 standalone. It only grows, so a
    // repeated or misplaced item matches no case below.
    int field = 0;
    while (true) {
      const char* ws = k;
      while (k < close && is_space(*k)) ++k;
      if (k == close) break;
      // No white space was skipped, so two items touch.
      if (k == ws) return Step::kUnsure;
      std::string_view prefix, local;
      if (scan_name(k, close, prefix, local) != NameScan::kOk || !prefix.empty())
        return Step::kUnsure;
      while (k < close && is_space(*k)) ++k;
      if (k == close || *k != '=') return Step::kUnsure;
      ++k;
      while (k < close && is_space(*k)) ++k;
      if (k == close || (*k != '"' && *k != '\'')) return Step::kUnsure;
      const char quote = *k++;
      const char* end = static_cast<const char*>(std::memchr(k, quote, static_cast<std::size_t>(close - k)));
      if (end == nullptr) return Step::kUnsure;
      std::string_view value(k, static_cast<std::size_t>(end - k));
      k = end + 1;
      std::string lower;
      // Encoding names ignore case, so "UTF-8" and "utf-8" both pass; the other values are
      // compared as written.
      for (char c : value) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (field == 0 && local == "version" && value == "1.0") field = 1;
      else if (field == 1 && local == "encoding" && (lower == "utf-8")) field = 2;
      else if (field >= 1 && field <= 2 && local == "standalone" && (value == "yes" || value == "no"))
        field = 3;
      else return Step::kUnsure;
    }
    if (field == 0) return Step::kUnsure;
    q = close + 2;
  } else if (*q != '<') {
    // Without a declaration, markup must begin at once; leading white space ends here too.
    return Step::kUnsure;
  }
  p = q;
  state_ = State::kProlog;
  return Step::kDone;
}

// Searches from the innermost declaration outwards, so a nearer one hides an outer one of the same
// prefix. False means that the prefix is not declared; main tells whether it stands for the
// spreadsheet vocabulary.
bool XmlScanner::resolve(std::string_view prefix, bool& main) const {
  for (auto it = ns_.rbegin(); it != ns_.rend(); ++it)
    if (it->prefix == prefix) {
      main = it->main;
      return prefix.empty() || !it->none;
    }
  main = false;
  return prefix.empty();  // no default namespace: no namespace at all
}

// A first pass checks the characters and notes whether anything needs rewriting. If not, out is a
// view of the input and nothing is copied; otherwise the value is built in scratch, as "a&amp;b"
// becomes "a&b". out lasts no longer than whichever of the two it points into.
bool XmlScanner::attr_value(const char* b, const char* e, std::string& scratch,
                            std::string_view& out) {
  bool plain = true;
  for (const char* q = b; q < e;) {
    const auto c = static_cast<unsigned char>(*q);
    if (c >= 0x20 && c < 0x80) {
      if (c == '<') return false;
      if (c == '&') plain = false;
      ++q;
    } else if (c == '\t' || c == '\n' || c == '\r') {
      plain = false;
      ++q;
    } else if (c < 0x20) {
      return false;
    } else if (!skip_non_ascii(q, e)) {
      return false;
    }
  }
  if (plain) {
    out = std::string_view(b, static_cast<std::size_t>(e - b));
    return true;
  }
  // Line ends count as one character, and every white space character as
  // a space; character references stay as written.
  scratch.clear();
  for (const char* q = b; q < e;) {
    if (*q == '&') {
      if (!reference(q, e, scratch)) return false;
    } else if (*q == '\r') {
      scratch += ' ';
      q += (q + 1 < e && q[1] == '\n') ? 2 : 1;
    } else if (*q == '\t' || *q == '\n') {
      scratch += ' ';
      ++q;
    } else {
      // Copying byte by byte is fine: the first pass has already checked the multi-byte
      // characters.
      scratch += *q++;
    }
  }
  out = scratch;
  return true;
}

XmlScanner::Step XmlScanner::tag_name(const char*& q, const char* e, std::string_view& qname,
                                      std::string_view& prefix, std::string_view& local) {
  const char* b = q;
  switch (scan_name(q, e, prefix, local)) {
    case NameScan::kMore: return Step::kMore;
    case NameScan::kBad: return Step::kUnsure;
    case NameScan::kOk: break;
  }
  qname = std::string_view(b, static_cast<std::size_t>(q - b));
  return Step::kDone;
}

// The handler hears of the element only after the whole tag has been read and checked. A tag cut
// at any point can therefore be scanned again from its "<" without reporting anything twice.
XmlScanner::Step XmlScanner::start_tag(const char*& p, const char* e) {
  const char* q = p + 1;
  std::string_view qname, prefix, local;
  if (Step s = tag_name(q, e, qname, prefix, local); s != Step::kDone) return s;
  attrs_.clear();
  attr_names_.clear();
  // Declarations are pushed while the attributes are still being read. give_up takes them off
  // again, or a second scan of a cut tag would leave them doubled.
  const std::size_t ns_mark = ns_.size();
  const auto give_up = [&](Step s) {
    ns_.resize(ns_mark);
    return s;
  };
  bool empty = false;
  std::vector<std::string_view> attr_prefixes;
  while (true) {
    const char* ws = q;
    while (q < e && is_space(*q)) ++q;
    if (q == e) return give_up(Step::kMore);
    if (*q == '>') {
      ++q;
      break;
    }
    if (*q == '/') {
      if (q + 1 == e) return give_up(Step::kMore);
      if (q[1] != '>') return give_up(Step::kUnsure);
      q += 2;
      empty = true;
      break;
    }
    if (q == ws || attr_names_.size() >= kMaxAttrs) return give_up(Step::kUnsure);
    const char* name_begin = q;
    std::string_view a_prefix, a_local;
    switch (scan_name(q, e, a_prefix, a_local)) {
      case NameScan::kMore: return give_up(Step::kMore);
      case NameScan::kBad: return give_up(Step::kUnsure);
      case NameScan::kOk: break;
    }
    const std::string_view a_qname(name_begin, static_cast<std::size_t>(q - name_begin));
    while (q < e && is_space(*q)) ++q;
    if (q == e) return give_up(Step::kMore);
    if (*q != '=') return give_up(Step::kUnsure);
    ++q;
    while (q < e && is_space(*q)) ++q;
    if (q == e) return give_up(Step::kMore);
    if (*q != '"' && *q != '\'') return give_up(Step::kUnsure);
    const char quote = *q++;
    // Jumps straight to the closing quote, so a ">" or "/" inside a value does not end the tag.
    const char* end = static_cast<const char*>(std::memchr(q, quote, static_cast<std::size_t>(e - q)));
    if (end == nullptr) return give_up(Step::kMore);
    for (std::string_view seen : attr_names_)
      if (same_name(seen, a_qname)) return give_up(Step::kUnsure);
    attr_names_.push_back(a_qname);
    // Sized once: views into earlier values must not move.
    if (scratch_.size() < kMaxAttrs) scratch_.resize(kMaxAttrs);
    std::string_view value;
    // Each attribute has its own scratch string. The limit tested above keeps the index below
    // kMaxAttrs.
    if (!attr_value(q, end, scratch_[attr_names_.size() - 1], value)) return give_up(Step::kUnsure);
    q = end + 1;
    if (a_qname == "xmlns") {
      // Declarations go to ns_ and not to attrs_, so the handler never sees them as attributes. An
      // empty value cancels the default namespace.
      ns_.push_back(NsDecl{"", ooxml::in_vocab(value, ooxml::Vocab::kSheet), value.empty()});
    } else if (a_prefix == "xmlns") {
      if (value.empty() || a_local == "xml" || a_local == "xmlns") return give_up(Step::kUnsure);
      ns_.push_back(NsDecl{std::string(a_local), ooxml::in_vocab(value, ooxml::Vocab::kSheet), false});
    } else {
      if (!a_prefix.empty()) {
        // Two attributes of one namespace and name, under two prefixes,
        // are for libxml2 to judge.
        for (const ScanAttr& other : attrs_)
          if (other.qualified && other.local == a_local) return give_up(Step::kUnsure);
        // Looked up only after the loop, because the declaration of a prefix may follow its use
        // within the same tag.
        attr_prefixes.push_back(a_prefix);
      }
      attrs_.push_back(ScanAttr{a_local, value, !a_prefix.empty()});
    }
  }
  bool main = false;
  if (!resolve(prefix, main) || prefix == "xml" || prefix == "xmlns") return give_up(Step::kUnsure);
  for (std::string_view ap : attr_prefixes) {
    bool unused = false;
    // "xml" is bound without a declaration, so resolve would not find it.
    if (ap != "xml" && (ap.empty() || !resolve(ap, unused))) return give_up(Step::kUnsure);
  }
  if (open_.size() >= kMaxDepth) return give_up(Step::kUnsure);
  // The names and values are views into the input and scratch_, which later calls reuse; a handler
  // must copy what it wants to keep.
  handler_.start_element(local, main, attrs_);
  // An empty element never enters open_, so its declarations go at once. With nothing open it was
  // the root, and only the epilog can follow.
  if (empty) {
    ns_.resize(ns_mark);
    handler_.end_element();
    if (open_.empty()) state_ = State::kEpilog;
  } else {
    // The names of the open elements lie end to end in one string: "worksheet" and then "row" give
    // "worksheetrow" with ends 9 and 12. Opening an element so needs no string of its own.
    names_.append(qname);
    open_.push_back(Open{static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(ns_mark)});
    state_ = State::kInside;
  }
  p = q;
  return Step::kDone;
}

XmlScanner::Step XmlScanner::end_tag(const char*& p, const char* e) {
  if (open_.empty()) return Step::kUnsure;
  const char* q = p + 2;
  const Open top = open_.back();
  // The open name begins where its parent's ends: at 9 for "row" inside "worksheet".
  const std::size_t begin = open_.size() > 1 ? open_[open_.size() - 2].name_end : 0;
  const std::string_view open_name = std::string_view(names_).substr(begin, top.name_end - begin);
  if (static_cast<std::size_t>(e - q) > open_name.size() && q[open_name.size()] == '>' &&
      same_name(std::string_view(q, open_name.size()), open_name)) {
    // Nearly every end tag is the open element's name and ">": that name
    // was checked when the element opened, and ">" cannot continue it.
    q += open_name.size();
  } else {
    // Reached by a tag cut short, one with white space before ">", or one whose name does not
    // match.
    std::string_view qname, prefix, local;
    if (Step s = tag_name(q, e, qname, prefix, local); s != Step::kDone) return s;
    while (q < e && is_space(*q)) ++q;
    if (q == e) return Step::kMore;
    if (*q != '>') return Step::kUnsure;
    if (!same_name(open_name, qname)) return Step::kUnsure;
  }
  handler_.end_element();
  open_.pop_back();
  // Drops the name and the declarations of this element, so that the parent's are the last ones
  // again.
  names_.resize(begin);
  ns_.resize(top.ns_mark);
  if (open_.empty()) state_ = State::kEpilog;
  p = q + 1;
  return Step::kDone;
}

XmlScanner::Step XmlScanner::markup_decl(const char*& p, const char* e) {
  // Four bytes tell a comment from the rest.
  if (e - p < 4) return Step::kMore;
  if (p[2] == '-' && p[3] == '-') {
    // A comment: no "--" inside, nothing XML forbids.
    const char* b = p + 4;
    for (const char* k = b; k + 1 < e; ++k) {
      if (k[0] != '-' || k[1] != '-') continue;
      // "--" ends the bytes at hand; the next one decides whether the comment closes or is
      // malformed.
      if (k + 2 == e) return Step::kMore;
      if (k[2] != '>') return Step::kUnsure;
      // The content is checked only now that its end is known, so no character in it is cut by the
      // end of a piece.
      for (const char* c = b; c < k;) {
        const auto u = static_cast<unsigned char>(*c);
        if (u >= 0x20 && u < 0x80) ++c;
        else if (u == '\t' || u == '\n' || u == '\r') ++c;
        else if (!skip_non_ascii(c, k)) return Step::kUnsure;
      }
      p = k + 3;
      return Step::kDone;
    }
    return Step::kMore;
  }
  constexpr std::string_view kCdata = "<![CDATA[";
  // Compares as much of the opening as has arrived: "<!DOCTYPE" fails at its third byte, while
  // "<![CD" asks for more.
  const std::size_t have = std::min<std::size_t>(static_cast<std::size_t>(e - p), kCdata.size());
  if (std::string_view(p, have) != kCdata.substr(0, have)) return Step::kUnsure;  // DTDs and the rest
  if (have < kCdata.size()) return Step::kMore;
  if (state_ != State::kInside) return Step::kUnsure;
  const char* b = p + kCdata.size();
  for (const char* k = b; k + 2 < e; ++k)
    if (k[0] == ']' && k[1] == ']' && k[2] == '>') {
      // libxml2 does not always turn a carriage return inside CDATA into a
      // line feed; such a section is left to it.
      if (std::memchr(b, '\r', static_cast<std::size_t>(k - b)) != nullptr) return Step::kUnsure;
      // With cdata set, "&" is an ordinary character.
      if (!text(b, k, true)) return Step::kUnsure;
      p = k + 3;
      return Step::kDone;
    }
  return Step::kMore;
}

// Plain stretches go to the handler as views of the input, while references and carriage returns
// are sent apart. One text may so arrive in several calls: "a&amp;b" gives "a", "&" and "b", which
// the handler must join.
bool XmlScanner::text(const char* b, const char* e, bool cdata) {
  const char* run = b;
  const auto flush = [&](const char* upto) {
    if (upto > run) handler_.characters(std::string_view(run, static_cast<std::size_t>(upto - run)));
  };
  for (const char* q = b; q < e;) {
    const auto c = static_cast<unsigned char>(*q);
    if (c >= 0x20 && c < 0x80) {
      if (c == '&' && !cdata) {
        flush(q);
        text_.clear();
        if (!reference(q, e, text_)) return false;
        handler_.characters(text_);
        run = q;
        continue;
      }
      // XML forbids a bare "]]>" in text.
      if (c == ']' && !cdata && e - q >= 3 && q[1] == ']' && q[2] == '>') return false;
      ++q;
    } else if (c == '\n' || c == '\t') {
      ++q;
    } else if (c == '\r') {
      // Line ends reach the application as one line feed.
      flush(q);
      handler_.characters("\n");
      q += (q + 1 < e && q[1] == '\n') ? 2 : 1;
      run = q;
    } else if (c < 0x20) {
      return false;
    } else if (!skip_non_ascii(q, e)) {
      return false;
    }
  }
  flush(e);
  return true;
}

// A member of unknown size counts as not worth it; the threshold is 1 MiB.
bool read_ahead_worth_it(const io::ZipArchive& zip, const std::string& member) {
  const auto size = zip.size_of(member);
  return size && *size >= 1024 * 1024;
}

ScanFeed::Step ScanFeed::step(io::ReadAhead& source, XmlScanner& scanner) {
  const bool more = source.next(chunk_);
  // With nothing left over, the chunk is scanned where it lies. Only a leftover makes the two be
  // joined in pending_.
  std::string_view data = chunk_;
  if (!pending_.empty()) {
    pending_ += chunk_;
    data = pending_;
  }
  const std::size_t used = scanner.feed(data, !more);
  // An unread rest beyond kMaxToken means one token that keeps growing, so this test also bounds
  // pending_ between calls.
  if (scanner.unsure() || data.size() - used > kMaxToken) {
    // The swap frees the memory, which clear would keep.
    std::string().swap(pending_);
    return Step::kGaveUp;
  }
  if (!more) return Step::kEnd;
  // data still points into chunk_ here, so the rest can be copied from it. In the other case data
  // is pending_ itself, and the used front is erased in place: of 110 joined bytes with 90 used,
  // 20 stay.
  if (pending_.empty()) pending_.assign(data.substr(used));
  else pending_.erase(0, used);
  return Step::kGoOn;
}

}  // namespace tolvane::converters::xlsx::detail
