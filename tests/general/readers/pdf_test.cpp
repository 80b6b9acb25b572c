// The lenient reading of PDF files: the text of each page, block by block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../reading.hpp"
#include "../scans.hpp"

using tolvane::testing::read_bytes;
using tolvane::testing::read_failure;
using tolvane::testing::ScratchDir;

namespace {

// A PDF with one page per content stream, text set in Helvetica, its cross
// reference table computed so that nothing needs repairing.
std::string pdf(const std::vector<std::string>& pages) {
  // An object's number is its place in this list, counted from 1: catalogue 1, page tree 2, font
  // 3. The references are written out by hand, so the order of the push_back calls must not
  // change.
  std::vector<std::string> objects;
  std::string kids;
  const std::size_t first_page = 4;
  // Each page takes two numbers, its own and that of its content: three pages are 4, 6 and 8, with
  // contents 5, 7 and 9.
  for (std::size_t i = 0; i < pages.size(); ++i)
    kids += std::to_string(first_page + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(first_page + 2 * i + 1) + " 0 R >>");
    // Length counts the content alone, without the line break before endstream.
    objects.push_back("<< /Length " + std::to_string(pages[i].size()) + " >>\nstream\n" + pages[i] +
                      "\nendstream");
  }
  return tolvane::testing::pdf_file(objects);
}

// The text goes into the PDF string as it is, so a backslash or an unpaired parenthesis in it
// would have to be escaped by the caller. Positions are in points from the bottom left corner.
std::string text_at(int x, int y, const std::string& s) {
  return "BT /F1 12 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + s + ") Tj ET\n";
}

TEST(PdfReader, PagesGiveTheirTextBlocksAsParagraphs) {
  ScratchDir dir;
  // The first three lines are 14 points apart and make one paragraph. The last is 292 points lower
  // and starts another. A line that ends in a hyphen is joined to the next without a space, and
  // the hyphen stays.
  const std::string page1 = text_at(72, 720, "Informe de la max_retry_count") +
                            text_at(72, 706, "segunda linea con guion de corte-") +
                            text_at(72, 692, "ado y *asterisco*") + text_at(72, 400, "# Otro bloque");
  const std::string page2 = text_at(72, 720, "Pagina dos");
  const auto r = read_bytes(dir, "a.pdf", pdf({page1, page2}));
  EXPECT_EQ(r.text,
            "Informe de la max_retry_count segunda linea con guion de corte-ado y \\*asterisco\\*\n\n"
            "\\# Otro bloque\n\n"
            "Pagina dos");
  EXPECT_TRUE(r.avisos.empty());
}

TEST(PdfReader, APdfWithoutTextGivesEmptyText) {
  ScratchDir dir;
  // The page draws a line and no text.
  EXPECT_EQ(read_bytes(dir, "vacio.pdf", pdf({"0 0 m 100 100 l S"})).text, "");
}

TEST(PdfReader, BlankPagesAreNotSentToTextRecognition) {
  ScratchDir dir;
  const auto file = dir.write("a.pdf", pdf({text_at(72, 720, "Uno"), "", text_at(72, 720, "Tres")}));
  tolvane::general::GeneralConverter converter;
  tolvane::postprocess::Warnings avisos;
  std::vector<std::string> log;
  // The empty page leaves no gap in the text, and the empty log and warnings show that recognition
  // was not started for it.
  EXPECT_EQ(converter.convert_with_log(file, true, avisos, [&](std::string_view l) { log.emplace_back(l); }),
            "Uno\n\nTres");
  EXPECT_TRUE(avisos.empty());
  EXPECT_TRUE(log.empty());
}

TEST(PdfReader, AFileThatIsNotAPdfFailsClearly) {
  ScratchDir dir;
  // Text that is not a PDF and a file with no bytes give the same message.
  EXPECT_EQ(read_failure(dir.write("no.pdf", "esto no es un PDF")),
            "«no.pdf» no es un PDF válido o está dañado");
  EXPECT_EQ(read_failure(dir.write("cero.pdf", "")), "«cero.pdf» no es un PDF válido o está dañado");
}

}  // namespace
