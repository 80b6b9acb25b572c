/*
 * Runs split_drop_list over a table of texts, one test for each row, and compares the items, their
 * number and their order.
 */
#include "app/drops.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct SplitCase {
  const char* text;
  std::vector<std::string> items;
};

// GoogleTest finds this by the argument's type and prints the text in place of the struct's raw
// bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SplitDropList : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitDropList, SplitsAsTheListSyntaxSays) {
  EXPECT_EQ(tolvane::app::split_drop_list(GetParam().text), GetParam().items);
}

// Only the outer braces are removed, an unclosed one takes the rest, and braces inside a word are
// kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitDropList,
    ::testing::Values(
        SplitCase{"{C:/Mis documentos/a.docx} C:/b.pdf", {"C:/Mis documentos/a.docx", "C:/b.pdf"}},
        SplitCase{"", {}},
        SplitCase{" \t\n ", {}},
        SplitCase{"/a/b.txt\n/c/d.txt", {"/a/b.txt", "/c/d.txt"}},
        // Non-breaking and ideographic spaces separate as any other space.
        SplitCase{"a\u00a0b\u3000c", {"a", "b", "c"}},
        SplitCase{"{a {b} c} d", {"a {b} c", "d"}},
        SplitCase{"{} x", {"", "x"}},
        SplitCase{"{sin cerrar y más", {"sin cerrar y más"}},
        SplitCase{"ruta}con{llaves", {"ruta}con{llaves"}},
        SplitCase{"{ñandú 日本}", {"ñandú 日本"}}));

}  // namespace
