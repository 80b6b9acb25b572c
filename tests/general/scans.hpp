// Pictures of printed text for the recognition tests and the benchmark:
// pages of text written as a PDF, drawn in grey by MuPDF as a scanner would
// see them, and PDFs made of such pictures only.
#pragma once

#include <string>
#include <vector>

namespace tolvane::testing {

struct GreyPicture {
  int width = 0;
  int height = 0;
  std::string samples;  // one byte per pixel, row after row
};

// A page of the given lines (UTF-8, Latin-1 letters only) in 14-point
// Helvetica, `width_pt` × `height_pt` points, drawn at `dpi`.
GreyPicture printed_page(const std::vector<std::string>& lines, float dpi = 300,
                         double width_pt = 612, double height_pt = 792);

// The picture as PNG bytes.
std::string png_of(const GreyPicture& picture);

// A PDF file of these objects, numbered from 1 (the first is the catalog),
// with a cross-reference table that needs no repair.
std::string pdf_file(const std::vector<std::string>& objects);

// A PDF whose pages are these pictures and nothing else, each page sized
// so that its picture has `dpi`.
std::string scanned_pdf(const std::vector<GreyPicture>& pages, float dpi = 300);

}  // namespace tolvane::testing
