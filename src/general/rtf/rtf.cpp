/*
 * Unpacks compressed RTF and turns RTF into UTF-8 text or into the HTML wrapped in it.
 * decompress_rtf gives back plain RTF; rtf_encapsulates_html looks at its start, so that a caller
 * can choose between rtf_html and rtf_text, which run the same Walker in different modes. The
 * walker goes over its input once: braces push and pop group state, control words change that
 * state or yield characters, and plain bytes gather until flush decodes them through codepage_name
 * and decode_as. A walker serves for one run, since run moves the output out.
 */
#include "general/rtf/rtf.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "general/services/decode.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

namespace {

// Every compressed stream starts from a dictionary that already holds this
// text, so the common RTF header compresses to back-references.
constexpr std::string_view kPrebuffer =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
// References are positions in the dictionary, and the first decoded byte goes to position 207. One
// character more or less here would make them point at the wrong text.
static_assert(kPrebuffer.size() == 207);

constexpr std::uint32_t kCompressed = 0x75465A4C;    // "LZFu"
constexpr std::uint32_t kUncompressed = 0x414C454D;  // "MELA"

// Reads four bytes, lowest first, whatever the byte order of the machine. The caller makes sure
// that at + 3 is inside s. Going through unsigned char keeps bytes from 0x80 up from spreading
// their sign into the higher bits.
std::uint32_t le32(std::string_view s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

// Groups whose content is not text: font and colour tables, styles,
// document information, pictures, field instructions, headers and footers
// (which repeat on every page and do not belong to the body's flow).
constexpr std::array<std::string_view, 44> kSkippedDestinations = {
    "fonttbl",  "colortbl",  "stylesheet", "info",     "pict",      "objdata",  "themedata",
    "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "rsidtbl", "generator",
    "listtable", "listoverridetable", "filetbl", "revtbl", "fldinst", "header", "headerl",
    "headerr",  "headerf",   "footer",     "footerl",  "footerr",   "footerf",  "bkmkstart",
    "bkmkend",  "xe",        "tc",         "pgdsctbl", "ftnsep",    "ftnsepc",  "ftncn",
    "aftnsep",  "aftnsepc",  "aftncn",     "mmathPr",  "wgrffmtfilter", "author", "title",
    "subject",  "template",  "shpinst",
};

struct Named {
  std::string_view word;
  char32_t cp;
};
constexpr std::array<Named, 11> kNamedCharacters = {{
    {"emdash", 0x2014},
    {"endash", 0x2013},
    {"bullet", 0x2022},
    {"lquote", 0x2018},
    {"rquote", 0x2019},
    {"ldblquote", 0x201C},
    {"rdblquote", 0x201D},
    {"emspace", 0x2003},
    {"enspace", 0x2002},
    {"qmspace", 0x2005},
    {"zwnj", 0x200C},
}};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Gives -1 for anything but a hex digit, which symbol tests before it joins two digits into a
// byte.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class Mode { kText, kHtml };

// One pass over RTF that keeps what the mode asks for. Characters come as
// bytes in the document's code page (literal or \'hh) or as Unicode (\u);
// bytes are held until a Unicode character or the end and then decoded
// together, so that a multi-byte code page keeps its pairs.
class Walker {
 public:
  Walker(std::string_view rtf, Mode mode) : rtf_(rtf), mode_(mode) {}

  std::string run() {
    // This base group is never popped, so stack_.back() is valid throughout, even when the input
    // closes more groups than it opened.
    stack_.push_back(Group{});
    while (i_ < rtf_.size()) {
      const char c = rtf_[i_];
      if (c == '{') {
        // Deeply nested groups are damage; beyond this depth they are read
        // as one flat group rather than growing the stack without end.
        if (stack_.size() < kMaxDepth) stack_.push_back(stack_.back());
        else ++flat_;
        fresh_ = true;
        star_ = false;
        skip_chars_ = 0;
        ++i_;
      } else if (c == '}') {
        // The flattened groups are the innermost ones, so their closing braces are counted off
        // before a real group is popped.
        if (flat_ > 0) --flat_;
        else if (stack_.size() > 1) stack_.pop_back();
        fresh_ = star_ = false;
        skip_chars_ = 0;
        ++i_;
      } else if (c == '\\') {
        ++i_;
        control();
      } else if (c == '\r' || c == '\n') {
        // Raw line breaks are layout, not text. fresh_ is left alone, so a destination word may
        // stand on the line after its brace.
        ++i_;
      } else {
        fresh_ = false;
        byte(static_cast<unsigned char>(c));
        ++i_;
      }
    }
    flush();
    return std::move(out_);
  }

 private:
  static constexpr std::size_t kMaxDepth = 4096;

  // State that lasts until the closing brace. A new group starts as a copy of the one around it,
  // so skip set on a destination also covers the groups nested inside, and leaving the group
  // restores the former values.
  struct Group {
    bool skip = false;
    bool htmlrtf = false;
    bool htmltag = false;
    int uc = 1;
  };

  // Whether characters at this point reach the output. A skipped group wins over everything; in
  // HTML mode a tag group counts even inside an htmlrtf stretch, while text mode pays no heed to
  // either flag.
  bool emitting() const {
    const Group& g = stack_.back();
    if (g.skip) return false;
    return mode_ == Mode::kText || g.htmltag || !g.htmlrtf;
  }

  void byte(unsigned char b) {
    // Replacement characters are counted off before asking whether the group emits, so the count
    // stays right in skipped groups too.
    if (skip_chars_ > 0) {
      --skip_chars_;
      return;
    }
    if (emitting()) pending_ += static_cast<char>(b);
  }

  void code_point(char32_t cp) {
    if (!emitting()) return;
    // Bytes held so far come earlier in the document, so they must be written before this
    // character.
    flush();
    text::append_utf8(out_, cp);
  }

  void flush() {
    if (pending_.empty()) return;
    // Pure ASCII is appended as it is, which spares opening a converter for most short runs.
    if (std::all_of(pending_.begin(), pending_.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      out_ += pending_;
    else
      out_ += decode_as(pending_, codepage_name(codepage_));
    pending_.clear();
  }

  // Reads one control word or symbol, with i_ just past the backslash. A backslash that ends the
  // input is dropped.
  void control() {
    if (i_ >= rtf_.size()) return;
    const char c = rtf_[i_];
    if (!is_letter(c)) {
      ++i_;
      symbol(c);
      return;
    }
    const std::size_t start = i_;
    while (i_ < rtf_.size() && is_letter(rtf_[i_]) && i_ - start < 32) ++i_;
    const std::string_view word = rtf_.substr(start, i_ - start);
    bool has_param = false;
    long param = 0;
    bool negative = false;
    // A hyphen is a sign only when a digit follows; otherwise it is left in place and read as
    // text.
    if (i_ < rtf_.size() && rtf_[i_] == '-' && i_ + 1 < rtf_.size() && is_digit(rtf_[i_ + 1])) {
      negative = true;
      ++i_;
    }
    for (int digits = 0; i_ < rtf_.size() && is_digit(rtf_[i_]); ++i_, ++digits) {
      has_param = true;
      // Digits past the tenth no longer count but are still consumed, so they do not turn up in
      // the text.
      if (digits < 10) param = param * 10 + (rtf_[i_] - '0');
    }
    if (negative) param = -param;
    if (i_ < rtf_.size() && rtf_[i_] == ' ') ++i_;  // the delimiter belongs to the word
    word_(word, has_param, param);
  }

  void symbol(char c) {
    const bool was_fresh = fresh_;
    fresh_ = false;
    switch (c) {
      case '*':
        if (was_fresh) {
          star_ = true;
          // The word after \* must still count as the first of its group, or word_ would not take
          // it for a destination.
          fresh_ = true;
        }
        return;
      case '\'': {
        // i_ is just past the quote. For \'e9 the byte is 14 * 16 + 9 = 233, which goes through
        // byte and so may itself be a replacement character to skip.
        if (i_ + 1 < rtf_.size() && hex_value(rtf_[i_]) >= 0 && hex_value(rtf_[i_ + 1]) >= 0) {
          byte(static_cast<unsigned char>(hex_value(rtf_[i_]) * 16 + hex_value(rtf_[i_ + 1])));
          i_ += 2;
        }
        return;
      }
      case '\\':
      case '{':
      case '}':
        byte(static_cast<unsigned char>(c));
        return;
      case '~':
        code_point(0xA0);
        return;
      case '_':
        code_point(0x2011);
        return;
      case '\r':
      case '\n':
        code_point('\n');
        return;
      default:
        return;  // \- (optional hyphen), \| and the rest show nothing
    }
  }

  // Acts on a complete control word. The destination test comes first and applies only to the word
  // that opens a group, so the same word further on does not skip anything.
  void word_(std::string_view w, bool has_param, long param) {
    Group& g = stack_.back();
    if (fresh_) {
      fresh_ = false;
      if (star_) {
        star_ = false;
        // An ignorable destination is skipped, except the tags of wrapped
        // HTML, which are the HTML itself.
        if (mode_ == Mode::kHtml && w == "htmltag") {
          g.htmltag = true;
        } else {
          g.skip = true;
        }
        return;
      }
      if (std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), w) !=
          kSkippedDestinations.end()) {
        g.skip = true;
        return;
      }
    }
    if (skip_chars_ > 0 && w != "u") {
      --skip_chars_;
      return;
    }
    if (w == "par" || w == "line" || w == "sect" || w == "page" || w == "row") {
      code_point('\n');
    } else if (w == "tab" || w == "cell") {
      code_point('\t');
    } else if (w == "u" && has_param) {
      skip_chars_ = 0;
      // The parameter is a signed 16-bit number, so values from 0x8000 up are written as
      // negatives: -3913 stands for 61623, which is 0xF0B7.
      unicode(param < 0 ? param + 65536 : param);
      skip_chars_ = std::max(0, g.uc);
    } else if (w == "uc" && has_param) {
      g.uc = static_cast<int>(std::clamp(param, 0L, 16L));
    } else if (w == "htmlrtf") {
      // \htmlrtf and \htmlrtf1 open a stretch that HTML mode leaves out; \htmlrtf0 closes it.
      g.htmlrtf = !(has_param && param == 0);
    } else if (w == "ansicpg" && has_param && param > 0) {
      // Bytes already held belong to the former code page and must be decoded before it changes.
      flush();
      codepage_ = static_cast<unsigned>(param);
    } else if (w == "bin" && has_param && param > 0) {
      // The raw bytes may contain braces and backslashes, so they are jumped over unread; the
      // limit keeps i_ from passing the end.
      i_ += std::min(static_cast<std::size_t>(param), rtf_.size() - i_);
    } else {
      for (const Named& n : kNamedCharacters)
        if (w == n.word) code_point(n.cp);
    }
  }

  void unicode(long value) {
    const auto v = static_cast<char32_t>(value);
    if (v >= 0xD800 && v <= 0xDBFF) {
      high_ = v;
      return;
    }
    if (v >= 0xDC00 && v <= 0xDFFF) {
      code_point(high_ != 0 ? 0x10000 + ((high_ - 0xD800) << 10) + (v - 0xDC00) : 0xFFFD);
      high_ = 0;
      return;
    }
    high_ = 0;
    code_point(v == 0 ? 0xFFFD : v);
  }

  std::string_view rtf_;
  Mode mode_;
  std::size_t i_ = 0;
  std::vector<Group> stack_;
  std::size_t flat_ = 0;
  // True from an opening brace until the first text or control word, with \* in between allowed.
  bool fresh_ = false;
  bool star_ = false;
  int skip_chars_ = 0;
  char32_t high_ = 0;
  // In force until the document names another with \ansicpg.
  unsigned codepage_ = 1252;
  std::string pending_;
  std::string out_;
};

}  // namespace

std::string decompress_rtf(std::string_view in) {
  if (in.size() < 16) throw std::runtime_error("el cuerpo RTF comprimido está truncado");
  const std::uint32_t comp_size = le32(in, 0), raw_size = le32(in, 4), type = le32(in, 8);
  // The announced size leaves out its own four bytes, hence the 4. The sum is made in 64 bits so
  // that a size near the 32-bit limit cannot wrap to a small one.
  const std::size_t end = std::min<std::uint64_t>(in.size(), std::uint64_t{comp_size} + 4);
  if (type == kUncompressed) return std::string(in.substr(16, std::min<std::size_t>(raw_size, in.size() - 16)));
  if (type != kCompressed) throw std::runtime_error("el cuerpo RTF comprimido no tiene un formato conocido");

  std::array<char, 4096> dict{};
  std::copy(kPrebuffer.begin(), kPrebuffer.end(), dict.begin());
  std::size_t write = kPrebuffer.size();
  std::string out;
  // Never trust the announced size for the allocation: at most eight
  // bytes come out for every byte that goes in.
  out.reserve(std::min<std::size_t>(raw_size, in.size() * 8));
  // Each byte put out also enters the dictionary, a ring of 4096 places, where later references
  // can find it.
  const auto put = [&](char c) {
    out += c;
    dict[write] = c;
    write = (write + 1) & 0xFFF;
  };
  std::size_t pos = 16;
  while (pos < end && out.size() < raw_size) {
    // Each control byte describes the next eight items, lowest bit first: 0 for a literal byte, 1
    // for a two-byte reference.
    const auto control = static_cast<unsigned char>(in[pos++]);
    for (int bit = 0; bit < 8 && pos < end && out.size() < raw_size; ++bit) {
      if ((control & (1u << bit)) == 0) {
        put(in[pos++]);
        continue;
      }
      if (pos + 1 >= end) return out;
      const unsigned ref = static_cast<unsigned char>(in[pos]) << 8 | static_cast<unsigned char>(in[pos + 1]);
      pos += 2;
      // The upper 12 bits are the position and the lower 4 the length less 2, so 2 to 17 bytes.
      // 0x0063 means position 6 and length 5, which in the starting dictionary is \ansi.
      const std::size_t offset = ref >> 4, length = (ref & 0xF) + 2;
      if (offset == write) return out;  // the end marker
      // Copied byte by byte because the source may overlap what is being written: from the place
      // just before write, length 5 repeats the last byte five times.
      for (std::size_t k = 0; k < length; ++k) put(dict[(offset + k) & 0xFFF]);
    }
  }
  // The size is checked between items, so a last reference may run up to 16 bytes over.
  if (out.size() > raw_size) out.resize(raw_size);
  return out;
}

bool rtf_encapsulates_html(std::string_view rtf) {
  return rtf.substr(0, 1024).find("\\fromhtml") != std::string_view::npos;
}

std::string rtf_html(std::string_view rtf) { return Walker(rtf, Mode::kHtml).run(); }

std::string rtf_text(std::string_view rtf) { return Walker(rtf, Mode::kText).run(); }

// The ISO-8859 pages are numbered in a row, so 28595 gives ISO-8859-5. Other numbers become names
// such as cp932; if ICU does not know one, decode_as reads the bytes as windows-1252.
std::string codepage_name(unsigned cp) {
  switch (cp) {
    case 65001: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 20127: return "US-ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 50220:
    case 50221:
    case 50222: return "ISO-2022-JP";
    case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 52936: return "HZ-GB-2312";
    case 54936: return "GB18030";
    case 10000: return "macintosh";
    case 0: return "cp1252";
    default:
      if (cp >= 28591 && cp <= 28605) return "ISO-8859-" + std::to_string(cp - 28590);
      return "cp" + std::to_string(cp);
  }
}

}  // namespace tolvane::general
