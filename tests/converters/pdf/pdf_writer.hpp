// A tiny PDF writer for the extractor's tests: pages of text in named fonts
// (standard fonts or any BaseFont, drawn directly or through a Form XObject)
// and drawn lines and rectangles. Coordinates are given as a reader sees the
// page: x from the left edge, y down from the top edge.
#pragma once

#include <string>
#include <vector>

namespace tolvane::converters::pdf::testing {

struct TextRun {
  std::string font;  // BaseFont, e.g. "Helvetica-Bold"
  double size = 12;
  double x = 72;
  double baseline = 100;  // from the top of the page
  std::string text;       // Latin-1 range only (written with WinAnsiEncoding)
  int render_mode = 0;    // 3 draws invisible text
};

struct Stroke {
  double x0, y0, x1, y1;
};

struct Rectangle {
  double x, y, w, h;  // y of the top edge
  bool fill = false;
};

// How a page's content stream is stored.
enum class Compression { none, flate, wrong_checksum /* flate, its checksum spoilt */ };

struct TestPage {
  double width = 612;
  double height = 792;
  std::vector<TextRun> texts;
  std::vector<Stroke> lines;
  std::vector<Rectangle> rects;
  bool text_in_form = false;  // draw the text through a Form XObject
  Compression compress = Compression::none;
};

// The bytes of a well-formed PDF with these pages.
std::string make_pdf(const std::vector<TestPage>& pages);

// A PDF of the given object bodies, numbered from 1, object 1 its catalog,
// with its cross-reference table: for files whose structure is the point.
std::string pdf_from_objects(const std::vector<std::string>& objects);

// A grid of ruled cells: `cols` + 1 vertical and `rows` + 1 horizontal lines.
void add_grid(TestPage& page, double x, double y, double cell_w, double cell_h, int cols, int rows);

}  // namespace tolvane::converters::pdf::testing
