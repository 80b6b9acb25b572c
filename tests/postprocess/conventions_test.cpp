// Names shared by every producer: slugs and image file names.
#include "postprocess/conventions.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::postprocess {
namespace {

// Pins the exact spelling of slugs and image file names, which other code must be able to predict.
// Slug rows are checked twice, on the raw name and on the slug itself, while image names are built
// from a prefix, a number and an extension. The two functions are tested apart, but the prefixes
// in the second table already have slug form.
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

// Two digits are a minimum width, not a limit: 9 gives "09", 100 stays "100".
TEST(ImageName, PadsTheNumberToTwoDigits) {
  struct Case {
    std::string prefijo;
    unsigned number;
    // Holds its own dot; none is added between number and extension.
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
    EXPECT_EQ(image_name(c.prefijo, c.number, c.ext), c.expected);
  }
}

}  // namespace
}  // namespace tolvane::postprocess
