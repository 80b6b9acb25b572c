/*
 * Reads the shared-string table into one long string plus the end offset of each entry, and
 * decodes the escapes in cell texts. The dedicated scanner feeds TableEvents; if it is not chosen
 * or does not finish, the part is read from its start through XmlStreamReader and read_rich_text.
 * Both ways must select the same text and add one entry per <si>, even an empty one, because
 * strings are looked up by position.
 */
#include "converters/xlsx/shared_strings.hpp"

#include "ooxml/namespaces.hpp"
#include "converters/xlsx/xml_scanner.hpp"
#include "text/unicode.hpp"

namespace tolvane::converters::xlsx {

namespace {

using Node = io::XmlStreamReader::Node;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of an escape "_xHHHH_" starting at s[i], or -1.
int escape_at(std::string_view s, std::size_t i) {
  // An escape takes seven characters, and the length is tested before any of them is read.
  // "_x0041_" gives 0x41, the letter A.
  if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
  int v = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    int d = hex_digit(s[i + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The table as the scanner's events give it, the same strings that
// read_rich_text takes from libxml2: each <si> anywhere in the part, the
// text of its <t> elements outside phonetic runs, escapes decoded.
class TableEvents final : public detail::ScanHandler {
 public:
  TableEvents(std::string& arena, std::vector<std::size_t>& ends) : arena_(arena), ends_(ends) {}

  void start_element(std::string_view local, bool main,
                     const std::vector<detail::ScanAttr>&) override {
    // Elements outside the main vocabulary count as well: end_element gets no name and recognises
    // what it closes by depth alone.
    ++depth_;
    if (!main) return;
    // A depth of -1 means that no such element is open. Within an item only the outermost <rPh> or
    // <t> sets its depth, so nested ones cannot end it early.
    if (item_depth_ < 0) {
      if (local == "si") {
        item_depth_ = depth_;
        scratch_.clear();
      }
    } else if (local == "rPh" && phonetic_depth_ < 0) {
      phonetic_depth_ = depth_;
    } else if (local == "t" && phonetic_depth_ < 0 && text_depth_ < 0) {
      text_depth_ = depth_;
    }
  }
  void end_element() override {
    // The depth of the closing element itself, taken before the counter goes down.
    const int d = depth_--;
    if (d == item_depth_) {
      // Decoded only once the item is complete, so an escape spread over two <t> elements is still
      // recognised. The offset is stored after the text: "ab" and "c" give ends 2 and 3.
      append_unescaped(arena_, scratch_);
      ends_.push_back(arena_.size());
      item_depth_ = text_depth_ = phonetic_depth_ = -1;
      return;
    }
    if (d == text_depth_) text_depth_ = -1;
    if (d == phonetic_depth_) phonetic_depth_ = -1;
  }
  void characters(std::string_view text) override {
    if (text_depth_ >= 0) scratch_.append(text);
  }

 private:
  std::string& arena_;
  std::vector<std::size_t>& ends_;
  std::string scratch_;
  int depth_ = 0;
  int item_depth_ = -1;
  int text_depth_ = -1;
  int phonetic_depth_ = -1;
};

}  // namespace

void append_unescaped(std::string& out, std::string_view s, Surrogates surrogates) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t next = s.find("_x", i);
    if (next == std::string_view::npos) break;
    int unit = escape_at(s, next);
    // With kKeepEscaped, surrogate escapes are treated as ordinary text and stay in the output as
    // written.
    if (surrogates == Surrogates::kKeepEscaped && unit >= 0xD800 && unit <= 0xDFFF) unit = -1;
    if (unit < 0) {
      // Copies through the underscore only and searches on from the "x", since a real escape may
      // start right behind: "_x_x0041_" gives "_xA".
      out.append(s.substr(i, next + 1 - i));
      i = next + 1;
      continue;
    }
    out.append(s.substr(i, next - i));
    // The closing underscore is used up and cannot open another escape: "_x0041_x0042_" gives
    // "Ax0042_".
    i = next + 7;
    char32_t c = static_cast<char32_t>(unit);
    // A high half must be followed directly by the escape of a low half: "_xD83D__xDE00_" gives
    // 0x10000 + 0xF400 + 0x200 = 0x1F600. Otherwise it becomes the replacement character, and what
    // follows is read on its own.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      int low = escape_at(s, i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
            (static_cast<char32_t>(low) - 0xDC00);
        i += 7;
      } else {
        c = text::kReplacementChar;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      c = text::kReplacementChar;
    }
    text::append_utf8(out, c);
  }
  out.append(s.substr(i));
}

// Expects the reader on the start of the element and leaves it on the matching end. The text is
// appended to out; scratch is only working space whose earlier content is lost.
void read_rich_text(io::XmlStreamReader& r, std::string& out, std::string& scratch, Surrogates surrogates) {
  // An empty element has no end node, so reading on would run into the content that follows it.
  if (r.is_empty_element()) return;
  scratch.clear();
  const int base = r.depth();
  int phonetic_depth = -1;
  int text_depth = -1;
  while (r.next()) {
    Node node = r.node();
    if (node == Node::kEndElement) {
      int d = r.depth();
      if (d == base) break;
      if (d == text_depth) text_depth = -1;
      if (d == phonetic_depth) phonetic_depth = -1;
    } else if (node == Node::kElement) {
      // An empty <t/> or <rPh/> must not set a depth either, as no end node of its own would reset
      // it.
      if (r.is_empty_element() || !ooxml::in_vocab(r.ns_uri(), ooxml::Vocab::kSheet)) continue;
      std::string_view name = r.local_name();
      if (name == "rPh" && phonetic_depth < 0) phonetic_depth = r.depth();
      else if (name == "t" && phonetic_depth < 0 && text_depth < 0) text_depth = r.depth();
    } else if (node == Node::kText && text_depth >= 0) {
      scratch.append(r.value());
    }
  }
  append_unescaped(out, scratch, surrogates);
}

SharedStrings::SharedStrings(const ooxml::Package& package, std::string_view part,
                             SheetParsing parsing) {
  auto member = package.find(part);
  if (!member) return;
  if (parsing == SheetParsing::kScanner && scan(package.zip(), *member)) return;
  // The scanner may have stored part of the table before giving up. Those entries must go, or the
  // second reading would add to them and shift every index.
  arena_.clear();
  ends_.clear();
  auto reader = package.open_xml(*member);
  if (!reader) return;
  io::XmlStreamReader& r = *reader;
  std::string scratch;
  while (r.next()) {
    if (r.node() == Node::kElement && r.local_name() == "si" &&
        ooxml::in_vocab(r.ns_uri(), ooxml::Vocab::kSheet)) {
      read_rich_text(r, arena_, scratch);
      ends_.push_back(arena_.size());
    }
  }
}

// Strings go into the members while the part is being read, so after false they may hold an
// incomplete table that the caller has to clear.
bool SharedStrings::scan(const io::ZipArchive& zip, const std::string& member) {
  auto entry = zip.open(member);
  if (!entry) return false;
  io::ReadAhead source(std::move(*entry), detail::kScanChunk,
                         detail::read_ahead_worth_it(zip, member));
  TableEvents events(arena_, ends_);
  detail::XmlScanner scanner(events);
  detail::ScanFeed feed;
  while (true) {
    switch (feed.step(source, scanner)) {
      // Leaves only the switch; the loop goes on with the next step.
      case detail::ScanFeed::Step::kGoOn: break;
      case detail::ScanFeed::Step::kEnd: return true;
      case detail::ScanFeed::Step::kGaveUp: return false;
    }
  }
}

}  // namespace tolvane::converters::xlsx
