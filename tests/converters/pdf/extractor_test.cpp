// The extractor on small PDFs that the tests write themselves, and on the
// real PDFs of the shared corpus when it lies beside the project.
#include "converters/pdf/extractor.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "converters/pdf/model_json.hpp"
#include "pdf_writer.hpp"
#include "test_files.hpp"

namespace tolvane::converters::pdf {
namespace {

using testing::make_pdf;
using testing::TestPage;
using testing::write_temp;

Page only_page(const TestPage& p, bool tables = true) {
  PdfDocument doc(write_temp("doc.pdf", make_pdf({p})));
  EXPECT_EQ(doc.page_count(), 1);
  return doc.page(0, tables);
}

std::vector<std::string> texts(const Page& page) {
  std::vector<std::string> out;
  for (const Word& w : page.words) out.push_back(w.text);
  return out;
}

TEST(Extractor, WordsCarryFontSizeAndBox) {
  TestPage p;
  p.texts.push_back({"Helvetica-Bold", 12, 72, 100, "Hola mundo"});
  p.texts.push_back({"Times-Italic", 10, 72, 130, "cursiva"});
  p.texts.push_back({"Courier", 9, 72, 160, "code_name"});
  const Page page = only_page(p);
  EXPECT_EQ(page.height, 792);
  ASSERT_EQ(texts(page), (std::vector<std::string>{"Hola", "mundo", "cursiva", "code_name"}));
  const Word& hello = page.words[0];
  EXPECT_EQ(hello.fontname, "Helvetica-Bold");
  EXPECT_EQ(hello.size, 12);
  EXPECT_DOUBLE_EQ(hello.x0, 72);
  // The box is one font size tall and holds the baseline.
  EXPECT_NEAR(hello.bottom - hello.top, 12, 1e-3);
  EXPECT_LT(hello.top, 100);
  EXPECT_GT(hello.bottom, 100);
  EXPECT_GT(page.words[1].x0, hello.x1);
  EXPECT_EQ(page.words[2].fontname, "Times-Italic");
  EXPECT_EQ(page.words[3].fontname, "Courier");
  EXPECT_EQ(page.words[3].size, 9);
  // Every character is counted, the blank included.
  EXPECT_EQ(page.char_sizes.size(), std::string("Hola mundocursivacode_name").size());
  EXPECT_EQ(page.char_sizes.front(), 12);
}

TEST(Extractor, WordsEndAtGapsLinesAndFontChanges) {
  // "ab" in Helvetica 12 is 13.344 units wide.
  TestPage p;
  p.texts.push_back({"Helvetica", 12, 72, 100, "ab"});
  p.texts.push_back({"Helvetica", 12, 72 + 13.344 + 1, 100, "cd"});  // gap 1: same word
  p.texts.push_back({"Helvetica", 12, 72, 200, "ab"});
  p.texts.push_back({"Helvetica", 12, 72 + 13.344 + 2, 200, "cd"});  // gap 2 at 12 pt: new word
  p.texts.push_back({"Helvetica", 12, 72, 300, "ab"});
  p.texts.push_back({"Helvetica-Bold", 12, 72 + 13.344, 300, "cd"});  // other font
  p.texts.push_back({"Helvetica", 12, 72, 400, "ab"});
  p.texts.push_back({"Helvetica", 14, 72 + 13.344, 400, "cd"});  // other size
  p.texts.push_back({"Helvetica", 12, 72, 500, "ab"});
  p.texts.push_back({"Helvetica", 12, 72 + 13.344, 504, "cd"});  // 4 lower: other line
  const Page page = only_page(p);
  EXPECT_EQ(texts(page), (std::vector<std::string>{"abcd", "ab", "cd", "ab", "cd", "ab", "cd",
                                                    "ab", "cd"}));
}

TEST(Extractor, WordsFollowPositionsNotDrawingOrder) {
  TestPage p;
  p.texts.push_back({"Helvetica", 12, 200, 100, "derecha"});
  p.texts.push_back({"Helvetica", 12, 72, 140, "abajo"});
  p.texts.push_back({"Helvetica", 12, 72, 100, "izquierda"});
  EXPECT_EQ(texts(only_page(p)), (std::vector<std::string>{"izquierda", "derecha", "abajo"}));
}

TEST(Extractor, InvisibleTextCounts) {
  TestPage p;
  p.texts.push_back({"Helvetica", 12, 72, 100, "oculto", 3});
  EXPECT_EQ(texts(only_page(p)), (std::vector<std::string>{"oculto"}));
}

TEST(Extractor, LongFontNamesComeWhole) {
  // MuPDF keeps 31 bytes of a font's name; the rest must come from the
  // resources, also when the text is drawn by a Form XObject.
  const std::string name = "ABCDEF+VeryLongFontFamilyNameForTests-BoldItalic";
  for (bool in_form : {false, true}) {
    SCOPED_TRACE(in_form ? "form" : "page");
    TestPage p;
    p.text_in_form = in_form;
    p.texts.push_back({name, 11, 72, 100, "largo"});
    p.texts.push_back({"ABCDEF+VeryLongFontFamilyNameForTests-Regular", 11, 72, 130, "otro"});
    const Page page = only_page(p);
    ASSERT_EQ(page.words.size(), 2u);
    EXPECT_EQ(page.words[0].fontname, name);
    EXPECT_EQ(page.words[1].fontname, "ABCDEF+VeryLongFontFamilyNameForTests-Regular");
  }
}

TEST(Extractor, RuledGridBecomesTable) {
  TestPage p;
  testing::add_grid(p, 100, 100, 100, 30, 3, 2);
  p.texts.push_back({"Helvetica", 10, 110, 120, "Nombre"});
  p.texts.push_back({"Helvetica", 10, 210, 120, "Valor"});
  p.texts.push_back({"Helvetica", 10, 110, 150, "a_b"});
  p.texts.push_back({"Helvetica", 10, 210, 150, "1"});
  p.texts.push_back({"Helvetica", 10, 210, 158, "2"});  // second line of the cell
  p.texts.push_back({"Helvetica", 10, 72, 400, "fuera"});
  const Page page = only_page(p);
  ASSERT_EQ(page.tables.size(), 1u);
  const Table& t = page.tables[0];
  EXPECT_DOUBLE_EQ(t.bbox.x0, 100);
  EXPECT_DOUBLE_EQ(t.bbox.top, 100);
  EXPECT_DOUBLE_EQ(t.bbox.x1, 400);
  EXPECT_DOUBLE_EQ(t.bbox.bottom, 160);
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0], (std::vector<Cell>{"Nombre", "Valor", ""}));
  EXPECT_EQ(t.rows[1], (std::vector<Cell>{"a_b", "1\n2", ""}));
  // The words are all reported; the layout decides what the table takes.
  EXPECT_EQ(page.words.size(), 6u);
  EXPECT_TRUE(only_page(p, false).tables.empty());
}

TEST(Extractor, RectanglesAndFilledRulesMakeCells) {
  TestPage p;
  // Two cells side by side drawn as rectangles, and a lone bordered box.
  p.rects.push_back({100, 100, 80, 20});
  p.rects.push_back({180, 100, 80, 20});
  p.rects.push_back({100, 300, 200, 50});
  // A table of thin filled bars (how many producers draw rules).
  for (double y : {500.0, 520.0, 540.0}) p.rects.push_back({100, y, 200, 0.5, true});
  for (double x : {100.0, 200.0, 300.0}) p.rects.push_back({x, 500, 0.5, 40.5, true});
  const Page page = only_page(p);
  ASSERT_EQ(page.tables.size(), 3u);
  EXPECT_EQ(page.tables[0].rows, (std::vector<std::vector<Cell>>{{"", ""}}));
  EXPECT_EQ(page.tables[1].rows, (std::vector<std::vector<Cell>>{{""}}));
  EXPECT_EQ(page.tables[2].rows.size(), 2u);
  EXPECT_EQ(page.tables[2].rows[0].size(), 2u);
}

TEST(Extractor, ManyPagesOneAtATime) {
  std::vector<TestPage> pages(3);
  for (int i = 0; i < 3; ++i) pages[i].texts.push_back({"Helvetica", 12, 72, 100, "p" + std::to_string(i)});
  pages[1].height = 500;
  PdfDocument doc(write_temp("three.pdf", make_pdf(pages)));
  ASSERT_EQ(doc.page_count(), 3);
  EXPECT_EQ(doc.page(2, true).words.at(0).text, "p2");
  EXPECT_EQ(doc.page(1, true).height, 500);
  EXPECT_THROW(doc.page(3, true), PdfError);
}

// Character widths come from the fonts' glyph advances, which the extractor
// keeps for the whole document: the same page read first, again, or after
// others, in several fonts and with glyphs from all over each font, gives the
// very same boxes.
TEST(Extractor, BoxesDoNotDependOnWhichPagesWereReadBefore) {
  std::vector<TestPage> pages(2);
  const std::string line = "Ab Été Ñandú ßæø ©¿ ~{}";
  for (TestPage& p : pages) {
    p.texts.push_back({"Helvetica", 12, 72, 100, line});
    p.texts.push_back({"Times-Roman", 10, 72, 130, line});
    p.texts.push_back({"Courier-Bold", 9, 72, 160, line});
  }
  pages[1].texts.push_back({"Helvetica", 12, 72, 200, "þð zy"});
  const auto boxes = [](const Page& page) {
    std::vector<std::string> out;
    for (const Word& w : page.words)
      out.push_back(w.text + " " + std::to_string(w.x0) + " " + std::to_string(w.x1));
    return out;
  };
  const std::string bytes = make_pdf(pages);
  const auto fresh = [&](int index) { return boxes(PdfDocument::from_bytes(bytes).page(index, true)); };
  PdfDocument doc = PdfDocument::from_bytes(bytes);
  const auto second = boxes(doc.page(1, true));
  const auto first = boxes(doc.page(0, true));
  EXPECT_EQ(second, fresh(1));
  EXPECT_EQ(first, fresh(0));
  EXPECT_EQ(boxes(doc.page(0, true)), first);
  EXPECT_EQ(boxes(doc.page(1, true)), second);
  // "Ab" in Helvetica 12: 8.004 + 6.672 units.
  const Page again = doc.page(0, true);
  ASSERT_FALSE(again.words.empty());
  EXPECT_EQ(again.words[0].text, "Ab");
  EXPECT_NEAR(again.words[0].x1 - again.words[0].x0, 14.676, 1e-3);
}

// Fonts a PDF names without embedding them are stood in for by MuPDF's own,
// whose glyphs are found by name: documents opened and closed one after
// another, each in another font, still find each letter's own glyph (and so
// its width), whatever fonts came before.
TEST(Extractor, StandInFontsFindTheirGlyphsInEveryDocument) {
  struct Case {
    const char* font;
    double ab;      // "Ab" at 12 points
    double accents;  // "Éñ" at 12 points
  };
  const Case cases[] = {{"Helvetica", 14.676, 14.676}, {"Times-Roman", 14.664, 13.332}, {"Courier", 14.4, 14.4}};
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.font);
      TestPage p;
      p.texts.push_back({c.font, 12, 72, 100, "Ab Éñ"});
      const Page page = PdfDocument::from_bytes(make_pdf({p})).page(0, false);
      ASSERT_EQ(texts(page), (std::vector<std::string>{"Ab", "Éñ"}));
      EXPECT_NEAR(page.words[0].x1 - page.words[0].x0, c.ab, 1e-3);
      EXPECT_NEAR(page.words[1].x1 - page.words[1].x0, c.accents, 1e-3);
    }
  }
}

// A page whose compressed content ends in a wrong checksum reads in full,
// as one whose checksum is right.
TEST(Extractor, CompressedContentIsReadWhateverItsChecksum) {
  for (auto compression : {testing::Compression::none, testing::Compression::flate,
                           testing::Compression::wrong_checksum}) {
    TestPage p;
    p.texts.push_back({"Helvetica", 12, 72, 100, "Hola mundo"});
    p.texts.push_back({"Times-Roman", 10, 72, 130, "y adiós"});
    p.compress = compression;
    EXPECT_EQ(texts(only_page(p)), (std::vector<std::string>{"Hola", "mundo", "y", "adiós"}));
  }
}

TEST(Extractor, OpensFromMemory) {
  TestPage p;
  p.texts.push_back({"Helvetica", 12, 72, 100, "memoria"});
  PdfDocument doc = PdfDocument::from_bytes(make_pdf({p}));
  EXPECT_EQ(texts(doc.page(0, true)), (std::vector<std::string>{"memoria"}));
  EXPECT_THROW(PdfDocument::from_bytes("basura"), PdfError);
}

TEST(Extractor, DamagedFilesAreRepairedOrRefused) {
  TestPage p;
  p.texts.push_back({"Helvetica", 12, 72, 100, "reparado"});
  const std::string good = make_pdf({p});
  {
    // Cross-reference offsets all wrong: MuPDF rebuilds the table.
    std::string broken = good;
    for (std::size_t at = broken.find(" 00000 n"); at != std::string::npos;
         at = broken.find(" 00000 n", at + 1))
      broken[at - 1] = '7';
    PdfDocument doc(write_temp("xref.pdf", broken));
    EXPECT_EQ(texts(doc.page(0, true)), (std::vector<std::string>{"reparado"}));
  }
  {
    // Cut in the middle: a result or a clear error, never a crash.
    const auto path = write_temp("cut.pdf", good.substr(0, good.size() / 2));
    try {
      PdfDocument doc(path);
      for (int i = 0; i < doc.page_count(); ++i) (void)doc.page(i, true);
    } catch (const PdfError& e) {
      EXPECT_NE(std::string(e.what()).find("PDF"), std::string::npos);
    }
  }
  for (const std::string& bytes : {std::string(), std::string("no soy un PDF")}) {
    try {
      PdfDocument doc(write_temp("bad.pdf", bytes));
      ADD_FAILURE() << "opened";
    } catch (const PdfError& e) {
      EXPECT_NE(std::string(e.what()).find("No se pudo abrir el PDF"), std::string::npos);
    }
  }
  EXPECT_THROW(PdfDocument("/no/existe/nada.pdf"), PdfError);
}

TEST(Extractor, PasswordsAreHonoured) {
  TestPage p;
  p.texts.push_back({"Helvetica", 12, 72, 100, "secreto"});
  const auto plain = write_temp("plain.pdf", make_pdf({p}));
  const auto owner_only = plain.parent_path() / "owner.pdf";
  const auto locked = plain.parent_path() / "locked.pdf";
  testing::encrypt_pdf(plain, owner_only, "", "dueño");
  testing::encrypt_pdf(plain, locked, "usuario", "dueño");
  PdfDocument opened(owner_only);
  EXPECT_EQ(texts(opened.page(0, true)), (std::vector<std::string>{"secreto"}));
  try {
    PdfDocument doc(locked);
    ADD_FAILURE() << "opened";
  } catch (const PdfError& e) {
    EXPECT_NE(std::string(e.what()).find("protegido con contraseña"), std::string::npos);
  }
}

TEST(Extractor, ModelDumpShape) {
  TestPage p;
  p.texts.push_back({"Helvetica", 9.5, 72, 100, "a\"b"});
  testing::add_grid(p, 100, 200, 50, 20, 2, 1);
  const auto path = write_temp("dump.pdf", make_pdf({p}));
  std::ostringstream out;
  write_model_json(path, out);
  const std::string json = out.str();
  EXPECT_EQ(json.rfind("{\"pages\":[{\"height\":792,\"chars\":[{\"size\":9.5},{\"size\":9.5},", 0), 0u)
      << json;
  EXPECT_NE(json.find("{\"text\":\"a\\\"b\",\"x0\":72,"), std::string::npos) << json;
  EXPECT_NE(json.find(",\"fontname\":\"Helvetica\",\"size\":9.5}"), std::string::npos) << json;
  EXPECT_NE(json.find("}],\"unmapped\":0,\"tables\":["), std::string::npos) << json;
  EXPECT_NE(json.find("\"tables\":[{\"bbox\":[100,200,200,220],\"rows\":[[\"\",\"\"]]}]}]}"),
            std::string::npos)
      << json;
}

// Real documents whose fonts are embedded with two-byte identity encodings
// and ToUnicode maps (Arabic with marks and some characters no map names; a
// spreadsheet's cells): the whole page model, characters, words, boxes and
// fonts, is the one kept beside each file.
TEST(Extractor, RealFilesGiveTheirKnownModels) {
  const std::filesystem::path dir = std::filesystem::path(TOLVANE_TEST_DATA) / "converters/pdf/fixtures";
  for (const char* name : {"habibi", "issue-00369-excel"}) {
    SCOPED_TRACE(name);
    std::ifstream known_file(dir / (std::string(name) + ".model.json"), std::ios::binary);
    ASSERT_TRUE(known_file);
    std::stringstream known;
    known << known_file.rdbuf();
    std::ostringstream got;
    write_model_json(dir / (std::string(name) + ".pdf"), got);
    EXPECT_EQ(got.str(), known.str());
  }
}

// The real documents of the shared corpus, when it is there: every file
// opens and reads, or fails with a clear message.
TEST(Extractor, CorpusReadsWithoutCrashing) {
  std::filesystem::path corpus;
  for (auto dir = std::filesystem::path(TOLVANE_TEST_DATA).parent_path(); corpus.empty();
       dir = dir.parent_path()) {
    if (std::filesystem::is_directory(dir / "shared" / "corpus" / "pdf"))
      corpus = dir / "shared" / "corpus" / "pdf";
    if (dir == dir.parent_path()) break;
  }
  if (corpus.empty()) GTEST_SKIP() << "no corpus beside the project";
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".pdf") continue;
    SCOPED_TRACE(entry.path().filename().string());
    try {
      PdfDocument doc(entry.path());
      for (int i = 0; i < doc.page_count(); ++i) (void)doc.page(i, true);
      ++read;
    } catch (const PdfError& e) {
      EXPECT_FALSE(std::string(e.what()).empty());
    }
  }
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace tolvane::converters::pdf
