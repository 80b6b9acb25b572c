// The warning comment, written one way wherever a producer needs it.
#include "markdown/warning.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::markdown {
namespace {

struct TextCase {
  const char* what;
  std::string input;
  std::string expected;
};

// The text goes between fixed ends, each with its own space, so an empty text leaves two spaces in
// a row.
TEST(WarningComment, WrapsTheTextUnchanged) {
  const TextCase cases[] = {
      {"plain sentence", "una imagen ven\u00eda vac\u00eda",
       "<!-- ADVERTENCIA: una imagen ven\u00eda vac\u00eda -->"},
      {"nothing is escaped", "hoja \u00abA_b\u00bb <x> & --> *y*",
       "<!-- ADVERTENCIA: hoja \u00abA_b\u00bb <x> & --> *y* -->"},
      {"empty text", "", "<!-- ADVERTENCIA:  -->"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(warning_comment(c.input), c.expected);
    // Text already in the string must stay, and the comment follows it directly. The line feed
    // belongs to the caller: the function adds none before or after.
    std::string out = "antes\n";
    append_warning_comment(out, c.input);
    EXPECT_EQ(out, "antes\n" + c.expected);
  }
}

}  // namespace
}  // namespace tolvane::markdown
