/*
 * Draws the first page of an in-memory PDF in grey with MuPDF, and builds PDFs whose pages hold
 * one grey picture each. printed_page goes from text to picture; scanned_pdf goes from pictures to
 * a PDF, leaving numbering and the cross-reference table to pdf_file. png_of chains the two
 * directions, wrapping a picture in a one-page PDF and having render encode the redrawn page.
 * scanned_pdf writes object numbers into its references beforehand, so they hold only while
 * pdf_file numbers the objects in list order from 1.
 */
#include "scans.hpp"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

extern "C" {
#include <mupdf/fitz.h>
}

#include "pdf_writer.hpp"

namespace tolvane::testing {

namespace {

// All MuPDF work in one C-style function: nothing with a destructor lives
// between fz_try and fz_catch.
bool render(const std::string& pdf, float dpi, GreyPicture* out, std::string* png) {
  // The context is checked before fz_try, which cannot work without one.
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (ctx == nullptr) return false;
  fz_register_document_handlers(ctx);
  // fz_try is built on setjmp: a local changed inside it has an indeterminate value after an error
  // unless it is volatile. Starting from null lets the cleanup drop whatever was not yet created,
  // since the fz_drop functions accept null.
  fz_buffer* volatile buf = nullptr;
  fz_stream* volatile stm = nullptr;
  fz_document* volatile doc = nullptr;
  fz_pixmap* volatile pix = nullptr;
  fz_buffer* volatile encoded = nullptr;
  volatile bool ok = true;
  fz_try(ctx) {
    buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(pdf.data()), pdf.size());
    stm = fz_open_buffer(ctx, buf);
    doc = fz_open_document_with_stream(ctx, "application/pdf", stm);
    // PDF units are 1/72 inch, so at 300 dpi a page 612 points wide becomes 2550 pixels. The final
    // 0 asks for no alpha channel, which leaves one byte per pixel.
    pix = fz_new_pixmap_from_page_number(ctx, doc, 0, fz_scale(dpi / 72, dpi / 72), fz_device_gray(ctx), 0);
    out->width = fz_pixmap_width(ctx, pix);
    out->height = fz_pixmap_height(ctx, pix);
    out->samples.resize(static_cast<std::size_t>(out->width) * out->height);
    const unsigned char* s = fz_pixmap_samples(ctx, pix);
    const std::ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
    // Rows are copied one at a time because MuPDF's stride may differ from the width, while
    // GreyPicture keeps its rows without gaps.
    for (int y = 0; y < out->height; ++y)
      std::memcpy(&out->samples[static_cast<std::size_t>(y) * out->width], s + y * stride, out->width);
    if (png != nullptr) {
      encoded = fz_new_buffer_from_pixmap_as_png(ctx, pix, fz_default_color_params);
      unsigned char* data = nullptr;
      const size_t n = fz_buffer_storage(ctx, encoded, &data);
      // data points into the buffer's own storage, so the bytes must be copied before fz_always
      // drops it.
      png->assign(reinterpret_cast<const char*>(data), n);
    }
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, encoded);
    fz_drop_pixmap(ctx, pix);
    fz_drop_document(ctx, doc);
    fz_drop_stream(ctx, stm);
    fz_drop_buffer(ctx, buf);
  }
  fz_catch(ctx) { ok = false; }
  // The context goes last because the drops above need it.
  fz_drop_context(ctx);
  return ok;
}

}  // namespace

GreyPicture printed_page(const std::vector<std::string>& lines, float dpi, double width_pt,
                         double height_pt) {
  converters::pdf::testing::TestPage page;
  page.width = width_pt;
  page.height = height_pt;
  // Baselines run 60, 82, 104 and so on. Lines are neither wrapped nor moved to a new page: at the
  // default height of 792, the 34th line (786) is the last whose baseline fits.
  double baseline = 60;
  for (const auto& line : lines) {
    page.texts.push_back({"Helvetica", 14, 50, baseline, line});
    baseline += 22;
  }
  GreyPicture out;
  if (!render(converters::pdf::testing::make_pdf({page}), dpi, &out, nullptr))
    throw std::runtime_error("MuPDF could not draw the test page");
  return out;
}

std::string png_of(const GreyPicture& picture) {
  // A PDF page showing the picture at 72 dpi redraws it pixel for pixel.
  const std::string pdf = scanned_pdf({picture}, 72);
  // render has to fill a picture even though only the PNG is wanted here.
  GreyPicture again;
  std::string png;
  if (!render(pdf, 72, &again, &png)) throw std::runtime_error("MuPDF could not encode the picture");
  return png;
}

std::string scanned_pdf(const std::vector<GreyPicture>& pages, float dpi) {
  std::vector<std::string> objects;
  std::string kids;
  // Each page takes three consecutive objects (page, content, image) after the catalog and the
  // page tree: 3, 4, 5 for the first page and 6, 7, 8 for the second. The push_back order in the
  // loop below must match.
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + 3 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const GreyPicture& p = pages[i];
    const double w = p.width * 72.0 / dpi, h = p.height * 72.0 / dpi;
    const std::size_t page_obj = 3 + 3 * i;
    // An image is drawn in a unit square, so this matrix stretches it over the whole page.
    const std::string content = "q " + std::to_string(w) + " 0 0 " + std::to_string(h) + " 0 0 cm /Im0 Do Q";
    uLongf size = compressBound(p.samples.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(p.samples.data()), p.samples.size(), 6);
    // compress2 has replaced the worst-case bound in size with the real length; without the cut,
    // /Length would count the unused tail.
    packed.resize(size);
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " +
                      std::to_string(h) + "] /Resources << /XObject << /Im0 " + std::to_string(page_obj + 2) +
                      " 0 R >> >> /Contents " + std::to_string(page_obj + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(p.width) + " /Height " +
                      std::to_string(p.height) +
                      " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length " +
                      std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream");
  }
  return pdf_file(objects);
}

std::string pdf_file(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Noted before the object is appended, so it points at its "N 0 obj" line; the first is 9, the
    // length of the header line.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // One more than the objects, for the free entry 0 that heads the table.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[32];
    // Readers find entries by position, so each must be exactly 20 bytes; the space before the
    // newline makes up the count.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace tolvane::testing
