// MuPDF's errors as the PDF converter's messages word them: in Spanish for
// what damaged, cut and foreign files give, MuPDF's own text kept only for
// a message without a translation.
#include <gtest/gtest.h>

extern "C" {
#include <mupdf/fitz.h>
}

#include <functional>
#include <string>

#include "converters/pdf/extractor.hpp"
#include "converters/pdf/mupdf_errors.hpp"
#include "pdf_writer.hpp"
#include "test_files.hpp"

namespace {

using namespace tolvane::converters::pdf;
using tolvane::converters::pdf::testing::make_pdf;
using tolvane::converters::pdf::testing::TestPage;
using tolvane::converters::pdf::testing::write_temp;

// Runs the action and returns the text of its PdfError. Any other exception escapes and fails the
// test. The fixed text for "no error" makes a missing throw show up as a mismatch in comparisons
// that expect a certain message.
std::string failure_of(const std::function<void()>& open) {
  try {
    open();
  } catch (const PdfError& e) {
    return e.what();
  }
  return "(sin error)";
}

TEST(MupdfErrors, CodesAndKnownMessagesInSpanish) {
  // Paths and page numbers are dropped from the translations, and a path is recognised with or
  // without quotes. When just the system's reason is unknown, the known part is still translated
  // and the reason follows in parentheses. The memory code gives a fixed phrase without the byte
  // count.
  const struct {
    int code;
    const char* message;
    const char* spanish;
  } cases[] = {
      {FZ_ERROR_MEMORY, "malloc (1024 bytes) failed", "no hay memoria suficiente"},
      {FZ_ERROR_GENERIC, "no objects found", "no contiene ningún objeto PDF"},
      {FZ_ERROR_GENERIC, "cannot tell in file", "el archivo está vacío o no se puede leer"},
      {FZ_ERROR_GENERIC, "cannot recognize xref format", "su tabla de objetos está dañada"},
      {FZ_ERROR_GENERIC, "cannot find page 4 in page tree", "falta la página en el árbol de páginas"},
      {FZ_ERROR_GENERIC, "cannot open file '/x/a.pdf': No such file or directory",
       "no se pudo abrir el archivo: no existe el archivo o la carpeta"},
      {FZ_ERROR_GENERIC, "cannot open /x/b.pdf: Permission denied", "no se pudo abrir el archivo: permiso denegado"},
      {FZ_ERROR_GENERIC, "cannot open file '/x/a.pdf': Something else",
       "no se pudo abrir el archivo (Something else)"},
      // Without a translation: MuPDF's words, which the caller puts in
      // parentheses.
      {FZ_ERROR_GENERIC, "a message no one has seen", "a message no one has seen"},
      {FZ_ERROR_SYNTAX, "odd token", "hay un error de sintaxis en su contenido (odd token)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(describe_mupdf_error(c.code, c.message), c.spanish) << c.message;
}

TEST(MupdfErrors, FilesThatCannotBeOpenedSayWhyInSpanish) {
  const auto header_only = write_temp("solo_cabecera.pdf", "%PDF-1.4\n");
  // Compared whole, to fix the full wording: the path between « » and then the reason in
  // parentheses. The checks below look for the reason alone.
  EXPECT_EQ(failure_of([&] { PdfDocument doc(header_only); }),
            "No se pudo abrir el PDF «" + header_only.string() +
                "»: está dañado o no es un PDF (no contiene ningún objeto PDF)");
  EXPECT_NE(failure_of([] { PdfDocument doc(write_temp("vacio.pdf", "")); })
                .find("(el archivo está vacío o no se puede leer)"),
            std::string::npos);
  const std::string missing = failure_of([] { PdfDocument doc("/no/existe/nada.pdf"); });
  EXPECT_NE(missing.find("no se pudo abrir el archivo: no existe el archivo o la carpeta"), std::string::npos)
      << missing;
  // This file is a valid one-page PDF, so opening it works and the failure comes from page(). Page
  // indexes start at 0, so asking for 1 is reported as "página 2".
  TestPage p;
  p.texts.push_back({"Helvetica", 12, 72, 100, "una"});
  const std::string page_failure = failure_of([&] { PdfDocument(write_temp("una.pdf", make_pdf({p}))).page(1, true); });
  // Finding no "cannot" would also hold if nothing had been thrown, so the next check, for the
  // Spanish sentence, is what proves the failure happened.
  EXPECT_EQ(page_failure.find("cannot"), std::string::npos) << page_failure;
  EXPECT_NE(page_failure.find("No se pudo leer la página 2 del PDF ("), std::string::npos) << page_failure;
}

}  // namespace
