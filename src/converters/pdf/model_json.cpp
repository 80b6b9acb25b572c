/*
 * Writes the page model out as JSON text built by hand. write_model_json opens the document and,
 * page by page, has append_page_json fill one reused buffer, which goes to the stream before the
 * next page is asked for. The helpers number and string append a single value each, so the commas,
 * keys and brackets around it are the caller's job.
 */
#include "converters/pdf/model_json.hpp"

#include <charconv>
#include <cmath>

#include "converters/pdf/extractor.hpp"

namespace tolvane::converters::pdf {

namespace {

void number(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";  // JSON has no infinities; the extractor never reports them
    return;
  }
  char buf[32];
  const auto written = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, written.ptr);
}

void string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and taken for control characters
    // below; they are copied unescaped.
    const auto b = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          out += kHex[b >> 4];
          out += kHex[b & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

}  // namespace

void append_page_json(const Page& page, std::string& out) {
  out += "{\"height\":";
  number(out, page.height);
  out += ",\"chars\":[";
  for (std::size_t i = 0; i < page.char_sizes.size(); ++i) {
    out += i ? ",{\"size\":" : "{\"size\":";
    number(out, page.char_sizes[i]);
    out += '}';
  }
  out += "],\"words\":[";
  for (std::size_t i = 0; i < page.words.size(); ++i) {
    const Word& w = page.words[i];
    out += i ? ",{\"text\":" : "{\"text\":";
    string(out, w.text);
    for (auto [key, value] : {std::pair{",\"x0\":", w.x0}, std::pair{",\"x1\":", w.x1},
                              std::pair{",\"top\":", w.top}, std::pair{",\"bottom\":", w.bottom}}) {
      out += key;
      number(out, value);
    }
    out += ",\"fontname\":";
    string(out, w.fontname);
    out += ",\"size\":";
    number(out, w.size);
    out += '}';
  }
  // Characters left out of the words because nothing maps them.
  out += "],\"unmapped\":";
  number(out, static_cast<double>(page.unmapped));
  out += ",\"tables\":[";
  for (std::size_t i = 0; i < page.tables.size(); ++i) {
    const Table& t = page.tables[i];
    out += i ? ",{\"bbox\":[" : "{\"bbox\":[";
    number(out, t.bbox.x0);
    out += ',';
    number(out, t.bbox.top);
    out += ',';
    number(out, t.bbox.x1);
    out += ',';
    number(out, t.bbox.bottom);
    out += "],\"rows\":[";
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      out += r ? ",[" : "[";
      for (std::size_t c = 0; c < t.rows[r].size(); ++c) {
        if (c) out += ',';
        // A cell without a value becomes null, distinct from the empty string, and still holds its
        // column's place.
        if (t.rows[r][c])
          string(out, *t.rows[r][c]);
        else
          out += "null";
      }
      out += ']';
    }
    out += "]}";
  }
  out += "]}";
}

void write_model_json(const std::filesystem::path& pdf, std::ostream& out) {
  PdfDocument doc(pdf);
  out << "{\"pages\":[";
  std::string buf;
  for (int i = 0; i < doc.page_count(); ++i) {
    // append_page_json only appends, so without this the earlier pages would be written again.
    buf.clear();
    if (i) buf += ',';
    append_page_json(doc.page(i, true), buf);
    out << buf;
  }
  out << "]}\n";
}

}  // namespace tolvane::converters::pdf
