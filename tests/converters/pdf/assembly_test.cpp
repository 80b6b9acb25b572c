// Document assembly: the size census, page furniture, tidying and the whole
// conversion, on page models and on small PDFs written by the tests.
#include "converters/pdf/assembly.hpp"

#include <gtest/gtest.h>

#include "converters/pdf/extractor.hpp"
#include "converters/pdf/pdf_markdown.hpp"
#include "pdf_writer.hpp"
#include "test_files.hpp"

namespace tolvane::converters::pdf {
namespace {

SizeCensus census(const std::vector<std::pair<double, int>>& runs) {
  SizeCensus c;
  for (const auto& [size, count] : runs)
    for (int i = 0; i < count; ++i) c.add(size);
  return c;
}

TEST(SizeCensus, BodyAndHeadingSizes) {
  // Ties go to the size met first.
  EXPECT_EQ(census({{9, 20}, {11, 20}}).body_size(), 9);
  EXPECT_EQ(census({{11, 20}, {9, 20}}).body_size(), 11);
  // Sizes are counted rounded to one decimal.
  const SizeCensus rounded = census({{10.25, 1}, {10.2, 1}, {10.35, 1}, {10.45, 1}});
  EXPECT_EQ(rounded.counts(), (std::vector<std::pair<double, std::size_t>>{{10.2, 2}, {10.3, 1}, {10.4, 1}}));

  // 1.12 x 10 is no heading size; fewer than 15 characters make none; of
  // five sizes only the four largest count.
  const SizeCensus c = census({{10, 100}, {11.2, 50}, {11.3, 15}, {30, 14}, {12, 20}, {14, 20},
                               {16, 20}, {18, 20}});
  EXPECT_EQ(c.heading_levels(), (HeadingLevels{{18, 1}, {16, 2}, {14, 3}, {12, 4}}));
  EXPECT_EQ(census({{10, 100}, {11.3, 15}}).heading_levels(), (HeadingLevels{{11.3, 1}}));
  EXPECT_TRUE(SizeCensus().heading_levels().empty());
}

Block block(std::string text, double rel_top, BlockKind kind = BlockKind::para, double top = 0) {
  Block b;
  b.kind = kind;
  b.text = std::move(text);
  b.rel_top = rel_top;
  b.top = top;
  return b;
}

std::vector<std::string> texts(const std::vector<Block>& page) {
  std::vector<std::string> out;
  for (const Block& b : page) out.push_back(b.text);
  return out;
}

TEST(Furniture, Norm) {
  EXPECT_EQ(norm("**Página 12** de `30`"), "página # de #");
  EXPECT_EQ(norm("  ## Informe_Anual\t2024  "), "informe anual #");
  EXPECT_EQ(norm("*_ _*"), "");
  EXPECT_EQ(norm("ÉXITO ١٢٣"), "éxito #");
}

TEST(Furniture, RepeatedBandTextIsRemoved) {
  // Three pages: a header in the top band of each goes; the same text in
  // the middle of a page stays; page numbers do not tell footers apart.
  std::vector<std::vector<Block>> pages;
  for (int i = 1; i <= 3; ++i)
    pages.push_back({block("Informe anual", 0.05), block("Texto " + std::to_string(i), 0.5),
                     block("Página " + std::to_string(i), 0.95)});
  pages[1].push_back(block("Informe anual", 0.5));
  drop_page_furniture(pages);
  EXPECT_EQ(texts(pages[0]), (std::vector<std::string>{"Texto 1"}));
  EXPECT_EQ(texts(pages[1]), (std::vector<std::string>{"Texto 2", "Informe anual"}));

  // Two pages keep everything.
  std::vector<std::vector<Block>> two{{block("Cabecera", 0.01)}, {block("Cabecera", 0.01)}};
  drop_page_furniture(two);
  EXPECT_EQ(two[0].size(), 1u);
}

TEST(Furniture, ThresholdsAndBandEdges) {
  struct Case {
    int pages;
    int with_footer;
    bool removed;
  };
  for (const Case c : {Case{3, 3, true}, Case{3, 2, false}, Case{7, 4, true}, Case{7, 3, false},
                       Case{10, 6, true}, Case{10, 5, false}}) {
    SCOPED_TRACE(std::to_string(c.pages) + " pages, footer on " + std::to_string(c.with_footer));
    std::vector<std::vector<Block>> pages(static_cast<std::size_t>(c.pages));
    for (int i = 0; i < c.with_footer; ++i) pages[static_cast<std::size_t>(i)].push_back(block("Confidencial", 0.9));
    drop_page_furniture(pages);
    EXPECT_EQ(pages[0].empty(), c.removed);
  }
  // Twice on one page counts twice.
  std::vector<std::vector<Block>> pages(3);
  pages[0] = {block("x", 0.01), block("x", 0.99)};
  pages[1] = {block("x", 0.01)};
  drop_page_furniture(pages);
  EXPECT_TRUE(pages[0].empty());
  // Exactly 0.13 and 0.87 lie outside the bands; empty keys never repeat.
  pages = {{block("a", 0.13), block("b", 0.87), block("**", 0.01)},
           {block("a", 0.13), block("b", 0.87), block("__", 0.01)},
           {block("a", 0.13), block("b", 0.87), block("* *", 0.01)}};
  drop_page_furniture(pages);
  EXPECT_EQ(texts(pages[2]), (std::vector<std::string>{"a", "b", "* *"}));
}

TEST(Tidy, Cases) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"**uno** **dos**", "**uno dos**"},
      {"*uno* *dos*", "*uno dos*"},
      {"***a*** ***b***", "***a b***"},  // the bold pass, then the italic one
      {"`a` `b`", "`a b`"},
      {"**a**\t**b**", "**a\tb**"},
      {"hola , mundo . fin !", "hola, mundo. fin!"},
      {"a  b \t c", "a b c"},
      {"| a |  | b |", "| a | | b |"},
      {"a\n\n\n\nb", "a\n\nb"},
      {"\n\n  texto  \n", "texto"},
      {"*a* **b**", "*a* **b**"},
      // An escaped asterisk is no mark to join at.
      {"than \\* *right* \\* now", "than \\* *right* \\* now"},
      {"*a\\** **b**", "*a\\** **b**"},
      // An escaped backslash before a real mark escapes nothing; only an odd
      // run of backslashes escapes the mark.
      {"*a\\\\* *b*", "*a\\\\ b*"},
      {"**a\\\\** **b**", "**a\\\\ b**"},
      {"x\\\\\\* *y*", "x\\\\\\* *y*"},
      {"**a\\\\\\** **b**", "**a\\\\\\** **b**"},
  };
  for (const Case& c : cases) EXPECT_EQ(tidy(c.in), c.out) << c.in;
  EXPECT_EQ(tidy(std::string(100000, ' ') + "x"), "x");
}

TEST(WriteDocument, OrderMarksAndLinks) {
  std::vector<std::vector<Block>> pages(2);
  Block table = block("| a | www.ejemplo.com |\n| --- | --- |\n| 1 | 2 |", 0.2, BlockKind::table, 100);
  Block heading = block("Título", 0.1, BlockKind::heading, 50);
  heading.level = 2;
  pages[0] = {table, block("  párrafo al mismo nivel  ", 0.2, BlockKind::para, 100), heading,
              block("   ", 0.5, BlockKind::para, 300)};
  pages[1] = {block("- elemento", 0.1, BlockKind::bullet, 10)};
  EXPECT_EQ(write_document(pages),
            "## Título\n\n| a | [www.ejemplo.com](https://www.ejemplo.com) |\n| --- | --- |\n| 1 | 2 "
            "|\n\npárrafo al mismo nivel\n\n- elemento");
  EXPECT_EQ(write_document({}), "");
}

Word word(std::string text, double x0, double top, double size, std::string font = "Helvetica") {
  Word w;
  w.text = std::move(text);
  w.x0 = x0;
  w.x1 = x0 + 5.0 * static_cast<double>(w.text.size());
  w.top = top;
  w.bottom = top + size;
  w.size = size;
  w.fontname = std::move(font);
  return w;
}

TEST(Assembler, BoldRunsJoinAcrossLines) {
  Page p;
  p.height = 800;
  p.words = {word("Esto", 72, 400, 10), word("sigue", 100, 400, 10, "Arial-Bold"),
             word("en", 400, 400, 10, "Arial-Bold"), word("negrita", 72, 412, 10, "Arial-Bold"),
             word("hasta", 120, 412, 10), word("aquí.", 160, 412, 10)};
  p.char_sizes.assign(30, 10);
  Assembler a(true);
  a.add_page(p);
  EXPECT_EQ(a.finish(), "Esto **sigue en negrita** hasta aquí.");
  Assembler none(true);
  Page empty;
  empty.words = p.words;  // words without counted characters: nothing
  none.add_page(empty);
  EXPECT_EQ(none.finish(), "");
}

using testing::make_pdf;
using testing::TestPage;
using testing::write_temp;

TEST(PdfToMarkdown, SmallDocument) {
  std::vector<TestPage> pages(3);
  for (int i = 0; i < 3; ++i) {
    TestPage& p = pages[static_cast<std::size_t>(i)];
    p.texts.push_back({"Helvetica", 9, 72, 40, "ACME Informe trimestral"});
    p.texts.push_back({"Helvetica", 9, 72, 760, "Página " + std::to_string(i + 1) + " de 3"});
  }
  TestPage& first = pages[0];
  first.texts.push_back({"Helvetica-Bold", 18, 72, 150, "Resumen del proyecto"});
  first.texts.push_back({"Helvetica", 11, 72, 200, "El parametro max_size_limit controla"});
  first.texts.push_back({"Helvetica-Bold", 11, 282, 200, "todo"});
  first.texts.push_back({"Helvetica", 11, 72, 230, "Escriba a soporte@ejemplo.com si falla."});
  first.texts.push_back({"Helvetica", 11, 72, 260, "1. Primer paso"});
  first.texts.push_back({"Courier", 11, 72, 290, "run_all --fast"});
  testing::add_grid(first, 72, 320, 150, 25, 2, 2);
  first.texts.push_back({"Helvetica", 11, 80, 337, "Clave"});
  first.texts.push_back({"Helvetica", 11, 230, 337, "Valor"});
  first.texts.push_back({"Helvetica", 11, 80, 362, "a|b"});
  first.texts.push_back({"Helvetica", 11, 230, 362, "N/A"});
  pages[1].texts.push_back({"Helvetica", 11, 72, 300, "Segunda hoja de texto corriente."});
  pages[2].texts.push_back({"Helvetica", 11, 72, 300, "Tercera hoja."});
  const auto path = write_temp("doc.pdf", make_pdf(pages));
  EXPECT_EQ(pdf_to_markdown(path),
            "# Resumen del proyecto\n\n"
            "El parametro max_size_limit controla **todo**\n\n"
            "Escriba a [soporte@ejemplo.com](mailto:soporte@ejemplo.com) si falla.\n\n"
            "1. Primer paso\n\n"
            "`run_all --fast`\n\n"
            "| Clave | Valor |\n| --- | --- |\n| a\\|b | N/A |\n\n"
            "Segunda hoja de texto corriente.\n\n"
            "Tercera hoja.");
  // Without tables the cells are read as lines of text.
  const std::string no_tables = pdf_to_markdown(path, false);
  EXPECT_NE(no_tables.find("Clave Valor"), std::string::npos) << no_tables;
  EXPECT_EQ(no_tables.find("| --- |"), std::string::npos);
}

TEST(Assembler, PagesThatLostCharactersAreNamed) {
  const auto page = [](std::size_t unmapped, std::size_t drawn) {
    Page p;
    p.height = 100;
    p.words.push_back(Word{"texto", 10, 40, 10, 20, "Helvetica", 10});
    p.char_sizes.assign(drawn, 10);
    p.unmapped = unmapped;
    p.drawn = drawn;
    return p;
  };
  Assembler none(true);
  none.add_page(page(0, 100));
  none.add_page(page(1, 100));  // one in a hundred goes unnoticed
  EXPECT_TRUE(none.warnings().empty());
  Assembler one(true);
  one.add_page(page(0, 100));
  one.add_page(page(2, 100));
  EXPECT_EQ(one.warnings(), (postprocess::Warnings{
                                "la página 2 tiene caracteres que el PDF no dice qué letras son; "
                                "se omitieron del texto"}));
  Assembler three(true);
  for (std::size_t u : {50, 0, 3, 100}) three.add_page(page(u, 100));
  ASSERT_EQ(three.warnings().size(), 1u);
  EXPECT_EQ(three.warnings()[0].rfind("las páginas 1, 3 y 4 tienen", 0), 0u) << three.warnings()[0];
}

// Lines of prose at x, six of them, numbered from `tag`1.
void column(TestPage& page, double x, double first_baseline, const std::string& tag) {
  for (int i = 1; i <= 6; ++i)
    page.texts.push_back({"Helvetica", 10, x, first_baseline + 12.0 * i,
                          tag + std::to_string(i) + " alfa beta gama delta epsilon zeta eta"});
}

std::size_t at(const std::string& text, const std::string& what) {
  const std::size_t pos = text.find(what);
  EXPECT_NE(pos, std::string::npos) << what << " in " << text;
  return pos;
}

TEST(PdfToMarkdown, ColumnsAreReadOneAfterTheOther) {
  {
    // Both columns start on one baseline, so without the gutter every line
    // of the page would join a line of the left column with one of the
    // right.
    TestPage p;
    column(p, 72, 100, "L");
    column(p, 320, 100, "R");
    const std::string md = pdf_to_markdown(write_temp("columns.pdf", make_pdf({p})));
    EXPECT_LT(at(md, "L6"), at(md, "R1")) << md;
    EXPECT_LT(at(md, "L1"), at(md, "L2"));
    EXPECT_LT(at(md, "R5"), at(md, "R6"));
  }
  {
    // A title across the page above the columns, a paragraph across it
    // below them: both stay in place.
    TestPage p;
    p.texts.push_back({"Helvetica-Bold", 18, 72, 80, "Dos columnas de texto"});
    column(p, 72, 100, "L");
    column(p, 320, 104, "R");
    p.texts.push_back({"Helvetica", 10, 72, 220,
                       "Cierre a todo lo ancho de la pagina con muchas palabras para llenar"});
    const std::string md = pdf_to_markdown(write_temp("title.pdf", make_pdf({p})));
    EXPECT_EQ(md.rfind("# Dos columnas de texto\n\nL1 alfa", 0), 0u) << md;
    EXPECT_LT(at(md, "L6"), at(md, "R1")) << md;
    EXPECT_LT(at(md, "R6"), at(md, "Cierre")) << md;
  }
  {
    // A list of keys and values is no pair of columns: each key stays on
    // the line of its value.
    TestPage p;
    const char* keys[] = {"Nombre:", "Fecha:", "Lugar:", "Estado:", "Total:", "Nota:"};
    for (int i = 0; i < 6; ++i) {
      p.texts.push_back({"Helvetica", 10, 72, 100.0 + 12 * i, keys[i]});
      p.texts.push_back({"Helvetica", 10, 200, 100.0 + 12 * i, "valor uno dos tres"});
    }
    const std::string md = pdf_to_markdown(write_temp("keys.pdf", make_pdf({p})));
    EXPECT_EQ(md.find("Nombre: valor uno dos tres"), 0u) << md;
  }
}

TEST(PdfToMarkdown, NoTextAndUnreadableFiles) {
  TestPage lines_only;
  testing::add_grid(lines_only, 72, 72, 100, 20, 2, 2);
  EXPECT_EQ(pdf_to_markdown(write_temp("scan.pdf", make_pdf({lines_only}))), "");
  EXPECT_THROW(pdf_to_markdown(write_temp("bad.pdf", "%PDF-1.4 basura")), PdfError);
  EXPECT_THROW(pdf_to_markdown("/no/existe.pdf"), std::runtime_error);
}

}  // namespace
}  // namespace tolvane::converters::pdf
