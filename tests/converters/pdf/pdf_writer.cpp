/*
 * Assembles PDF files as byte strings in memory. Both entry points fill a Builder with object
 * bodies and end in its finish, which lays the objects out in order and writes the cross-reference
 * table from the offsets it noted on the way. An object's id is its position in the builder's list
 * plus one, so an id can be reserved and referred to before its body exists. Positions measured
 * down from the top of the page are flipped against its height as the drawing operators are
 * written.
 */
#include "pdf_writer.hpp"

#include <cstdio>
#include <algorithm>
#include <map>
#include <sstream>

#include <zlib.h>

#include "text/unicode.hpp"

namespace tolvane::converters::pdf::testing {

namespace {

// Ten significant digits with no trailing zeros, so 612.0 is written as 612.
std::string num(double v) {
  std::ostringstream s;
  s.precision(10);
  s << v;
  return s.str();
}

// A PDF literal string in WinAnsi bytes: UTF-8 up to U+00FF becomes one
// byte; parentheses and backslashes are escaped.
std::string literal(const std::string& utf8) {
  std::string out = "(";
  for (std::size_t i = 0; i < utf8.size();) {
    // next_cp moves i past the sequence it decodes, which is why the loop has no step of its own.
    const char32_t c = text::next_cp(utf8, i);
    const char b = static_cast<char>(c <= 0xFF ? c : '?');
    if (b == '(' || b == ')' || b == '\\') out += '\\';
    out += b;
  }
  return out + ")";
}

class Builder {
 public:
  // The id is the list's size after the append, so the first is 1; number 0 belongs to the head of
  // the free list.
  int reserve() {
    objects_.emplace_back();
    return static_cast<int>(objects_.size());
  }
  // Expects an id that reserve has returned. A second call for the same id replaces the body.
  void set(int id, std::string body) { objects_[static_cast<std::size_t>(id - 1)] = std::move(body); }
  int add(std::string body) {
    const int id = reserve();
    set(id, std::move(body));
    return id;
  }
  // /Length counts only the data, not the line breaks that set it off from the two keywords.
  static std::string stream(const std::string& dict_entries, const std::string& data) {
    return "<<" + dict_entries + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data +
           "\nendstream";
  }
  std::string finish(int root) const {
    // The four bytes above 127 in the second line's comment mark the file as binary.
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      // Noted before the object is appended, so that the offset points at the first digit of its
      // "N 0 obj" line.
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // One entry more than there are objects, because entry 0 heads the free list.
    out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
      char line[32];
      // An entry must be exactly 20 bytes: 10 for the offset, 5 for the generation, the letter,
      // three spaces and the newline.
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root " +
           std::to_string(root) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  std::vector<std::string> objects_;
};

}  // namespace

std::string pdf_from_objects(const std::vector<std::string>& objects) {
  Builder w;
  for (const std::string& body : objects) w.add(body);
  return w.finish(1);
}

std::string make_pdf(const std::vector<TestPage>& pages) {
  Builder b;
  // Reserved first, so the catalog is object 1 and the root of the page tree object 2. Their
  // bodies are set at the end, once the kids are known.
  const int catalog = b.reserve();
  const int tree = b.reserve();
  // Shared by all the pages, so a font used on several of them is written once; the F1, F2 keys
  // below start again on each page.
  std::map<std::string, int> font_ids;
  // Pages hang from nodes of at most 32 kids, as real producers balance
  // their page trees (a flat list of thousands makes finding a page slow).
  constexpr std::size_t kKidsPerNode = 32;
  const bool nested = pages.size() > kKidsPerNode;
  std::vector<int> nodes;
  std::vector<std::string> node_kids;
  std::string kids;
  for (std::size_t index = 0; index < pages.size(); ++index) {
    const TestPage& p = pages[index];
    int parent = tree;
    if (nested) {
      // With 70 pages, new nodes start at indexes 0, 32 and 64.
      if (index % kKidsPerNode == 0) {
        nodes.push_back(b.reserve());
        node_kids.emplace_back();
      }
      parent = nodes.back();
    }
    std::string fonts;  // the /Font dictionary's entries
    std::map<std::string, std::string> font_keys;
    for (const TextRun& t : p.texts) {
      if (font_keys.count(t.font)) continue;
      // The 0 only holds the place: a font seen for the first time gets its real id just below.
      auto [it, fresh] = font_ids.emplace(t.font, 0);
      if (fresh)
        it->second = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /" + t.font +
                           " /Encoding /WinAnsiEncoding >>");
      const std::string key = "F" + std::to_string(font_keys.size() + 1);
      font_keys[t.font] = key;
      fonts += " /" + key + " " + std::to_string(it->second) + " 0 R";
    }
    std::string text_ops;
    for (const TextRun& t : p.texts) {
      // A baseline 100 below the top of a page 792 high lands at y 692, since PDF measures upwards
      // from the bottom edge.
      text_ops += "BT /" + font_keys[t.font] + " " + num(t.size) + " Tf " +
                  std::to_string(t.render_mode) + " Tr " + num(t.x) + " " +
                  num(p.height - t.baseline) + " Td " + literal(t.text) + " Tj ET\n";
    }
    std::string drawing;
    for (const Stroke& l : p.lines)
      drawing += num(l.x0) + " " + num(p.height - l.y0) + " m " + num(l.x1) + " " +
                 num(p.height - l.y1) + " l S\n";
    // The re operator takes the lower left corner, so the height comes off too: y 100 and h 50 on
    // a page 792 high give 642.
    for (const Rectangle& r : p.rects)
      drawing += num(r.x) + " " + num(p.height - r.y - r.h) + " " + num(r.w) + " " + num(r.h) +
                 (r.fill ? " re f\n" : " re S\n");

    // The outer dictionary stays open here and in the form branch; the " >>" added after both
    // closes it.
    std::string resources = "<< /Font <<" + fonts + " >>";
    std::string content = drawing;
    // The form carries the fonts itself, and its box covers the whole page, so the same text
    // operators serve in either place.
    if (p.text_in_form) {
      const int form = b.add(Builder::stream(
          "/Type /XObject /Subtype /Form /BBox [0 0 " + num(p.width) + " " + num(p.height) +
              "] /Resources << /Font <<" + fonts + " >> >>",
          text_ops));
      resources = "<< /XObject << /X1 " + std::to_string(form) + " 0 R >>";
      content += "/X1 Do\n";
    } else {
      content += text_ops;
    }
    resources += " >>";
    if (p.compress != Compression::none) {
      // zlib's own format: the deflated data, then its Adler-32 sum.
      uLongf size = compressBound(static_cast<uLong>(content.size()));
      std::string packed(size, '\0');
      compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size()), 9);
      // compress2 has replaced the worst-case size with the real one; the unused tail is cut off.
      packed.resize(size);
      // The last byte belongs to the Adler-32 sum. XOR with a nonzero value is sure to change it
      // and leaves the deflated data intact.
      if (p.compress == Compression::wrong_checksum) packed.back() = static_cast<char>(packed.back() ^ 0x5A);
      content = packed;
    }
    const int contents =
        b.add(Builder::stream(p.compress != Compression::none ? "/Filter /FlateDecode" : "", content));
    const int page = b.add("<< /Type /Page /Parent " + std::to_string(parent) +
                           " 0 R /MediaBox [0 0 " + num(p.width) + " " + num(p.height) +
                           "] /Resources " + resources + " /Contents " + std::to_string(contents) +
                           " 0 R >>");
    (nested ? node_kids.back() : kids) += std::to_string(page) + " 0 R ";
  }
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    // The last node may hold fewer: of 70 pages, node 2 gets min(32, 70 - 64) = 6.
    const std::size_t count = std::min(kKidsPerNode, pages.size() - n * kKidsPerNode);
    b.set(nodes[n], "<< /Type /Pages /Parent " + std::to_string(tree) + " 0 R /Kids [" +
                        node_kids[n] + "] /Count " + std::to_string(count) + " >>");
    kids += std::to_string(nodes[n]) + " 0 R ";
  }
  b.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
  // /Count is the number of pages, even when the root's kids are intermediate nodes.
  b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  return b.finish(catalog);
}

void add_grid(TestPage& page, double x, double y, double cell_w, double cell_h, int cols, int rows) {
  for (int c = 0; c <= cols; ++c)
    page.lines.push_back({x + c * cell_w, y, x + c * cell_w, y + rows * cell_h});
  for (int r = 0; r <= rows; ++r)
    page.lines.push_back({x, y + r * cell_h, x + cols * cell_w, y + r * cell_h});
}

}  // namespace tolvane::converters::pdf::testing
