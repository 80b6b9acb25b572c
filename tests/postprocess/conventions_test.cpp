// Output rules shared by every producer: slugs, selective underscore
// escaping, warning comments, image file names and the table layout.
#include "postprocess/conventions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::postprocess {
namespace {

struct TextCase {
  const char* what;
  std::string input;
  std::string expected;
};

TEST(Slug, MakesNamesSafeForFilesAndLinks) {
  const TextCase cases[] = {
      {"spaces and brackets", "Informe final (copia)", "Informe_final_copia"},
      {"accents kept, dash run is one separator", "A\u00f1o fiscal \u2013 versi\u00f3n",
       "A\u00f1o_fiscal_versi\u00f3n"},
      {"hyphen is kept between separators", "a - b", "a_-_b"},
      {"inner dots stay", "a..b", "a..b"},
      {"hyphens at both ends stay", "-x-", "-x-"},
      {"underscores and dots stripped up to a hyphen", "_.-x-._", "-x-"},
      {"only underscores", "___", "doc"},
      {"only dots", "...", "doc"},
      {"only spaces", "   ", "doc"},
      {"mix of underscores, dots and spaces", " _. ._", "doc"},
      {"empty name", "", "doc"},
      {"leading spaces and dot", "  .hidden", "hidden"},
      {"no-break space is a separator", "a\u00a0b", "a_b"},
      {"tabs and line breaks are separators", "a\tb\nc", "a_b_c"},
      {"a run of several separators becomes one underscore", "a  ,;  b", "a_b"},
      {"underscore is a word character, not part of the run", "a _ b", "a___b"},
      {"symbols collapse", "C++ notas", "C_notas"},
      {"emoji at the start is stripped", "\U0001F4C4 Informe", "Informe"},
      {"other scripts and digits kept", "\u5831\u544a 2024", "\u5831\u544a_2024"},
      {"Greek kept", "\u0394\u03bf\u03ba\u03b9\u03bc\u03ae", "\u0394\u03bf\u03ba\u03b9\u03bc\u03ae"},
      {"superscript digit is a number", "m\u00b2", "m\u00b2"},
      {"decomposed accent becomes a separator", "Jose\u0301 Luis", "Jose_Luis"},
      {"decomposed accent inside a word", "e\u0301xito", "e_xito"},
      {"composed accent is a letter", "\u00e9xito", "\u00e9xito"},
      {"already a slug", "Informe_final", "Informe_final"},
      {"doc stays doc", "doc", "doc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string once = slug(c.input);
    EXPECT_EQ(once, c.expected);
    // The prefix is slugged again by the Word converter; that must not change it.
    EXPECT_EQ(slug(once), once);
  }
}

TEST(EscaparGuionesBajos, EscapesOnlyUnderscoresThatCouldOpenEmphasis) {
  const TextCase cases[] = {
      {"empty text", "", ""},
      {"no underscore", "texto normal", "texto normal"},
      {"single underscore inside a word", "snake_case", "snake_case"},
      {"single underscore at a word's edge", "_inicio", "_inicio"},
      {"single underscore at the end", "final_", "final_"},
      {"single underscore before digits", "Update_15082026", "Update_15082026"},
      {"two underscores inside a word", "a_b_c", "a_b_c"},
      {"technical name with digits", "Code_Table_22", "Code_Table_22"},
      {"both edges", "_x_", "\\_x\\_"},
      {"adjacent underscores see each other", "a__b", "a\\_\\_b"},
      {"dunder name", "__init__", "\\_\\_init\\_\\_"},
      {"only the edge one", "a_b c_", "a_b c\\_"},
      {"edges around a space", "a_ _b", "a\\_ \\_b"},
      {"next to emphasis marks", "*_a_*", "*\\_a\\_*"},
      {"Greek letters", "\u03b1\u03b2_\u03b3\u03b4_\u03b5", "\u03b1\u03b2_\u03b3\u03b4_\u03b5"},
      {"ideographs", "\u540d\u524d_\u5024_\u578b", "\u540d\u524d_\u5024_\u578b"},
      {"digits", "12_34_56", "12_34_56"},
      {"superscript digit counts as a number", "x\u00b2_y_z", "x\u00b2_y_z"},
      {"accented letters", "a\u00f1o_fiscal_versi\u00f3n", "a\u00f1o_fiscal_versi\u00f3n"},
      // Neighbours are read from the input: the backslash escaped earlier by
      // the converter is not alphanumeric, so the underscore after it is escaped.
      {"underscore after a backslash", "a\\_b_c", "a\\\\_b_c"},
      {"underscore before a dot", "f_a_.txt", "f_a\\_.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(escapar_guiones_bajos(c.input), c.expected);
    EXPECT_EQ(escape_underscores(c.input), c.expected);
  }
}

TEST(ComentarioAdvertencia, WrapsTheTextUnchanged) {
  const TextCase cases[] = {
      {"plain sentence", "una imagen ven\u00eda vac\u00eda",
       "<!-- ADVERTENCIA: una imagen ven\u00eda vac\u00eda -->"},
      {"nothing is escaped", "hoja \u00abA_b\u00bb <x> & --> *y*",
       "<!-- ADVERTENCIA: hoja \u00abA_b\u00bb <x> & --> *y* -->"},
      {"empty text", "", "<!-- ADVERTENCIA:  -->"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(comentario_advertencia(c.input), c.expected);
  }
}

TEST(NombreImagen, PadsTheNumberToTwoDigits) {
  struct Case {
    std::string prefijo;
    unsigned numero;
    std::string ext;
    std::string expected;
  };
  const Case cases[] = {
      {"Informe_final", 1, ".png", "Informe_final_img01.png"},
      {"Informe_final", 9, ".png", "Informe_final_img09.png"},
      {"Informe_final", 10, ".jpg", "Informe_final_img10.jpg"},
      {"doc", 99, ".gif", "doc_img99.gif"},
      {"doc", 100, ".png", "doc_img100.png"},
      {"doc", 1234, ".svg", "doc_img1234.svg"},
      {"A\u00f1o", 2, ".emf", "A\u00f1o_img02.emf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(nombre_imagen(c.prefijo, c.numero, c.ext), c.expected);
  }
}

TEST(TablaMarkdown, HeaderSeparatorThenRows) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> filas;
    std::string expected;
  };
  const Case cases[] = {
      {"three columns",
       {{"A", "B", "C"}, {"1", "2", "3"}, {"x", "y", "z"}},
       "| A | B | C |\n| --- | --- | --- |\n| 1 | 2 | 3 |\n| x | y | z |"},
      {"header only", {{"Nombre", "Valor"}}, "| Nombre | Valor |\n| --- | --- |"},
      {"one column", {{"H"}, {"v"}}, "| H |\n| --- |\n| v |"},
      {"cell shown as one space gives three spaces between bars",
       {{"A", " ", "C"}},
       "| A |   | C |\n| --- | --- | --- |"},
      {"empty cell text", {{"A", "", "C"}, {"", "", ""}},
       "| A |  | C |\n| --- | --- | --- |\n|  |  |  |"},
      {"cell texts are written as given", {{"a\\|b", "N/A"}, {"snake_case", "<br>"}},
       "| a\\|b | N/A |\n| --- | --- |\n| snake_case | <br> |"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tabla_markdown(c.filas), c.expected);
  }
}

}  // namespace
}  // namespace tolvane::postprocess
