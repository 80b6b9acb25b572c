// Tables: the row layout, and the text of one cell kept on its row's line.
#include "markdown/table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::markdown {
namespace {

TEST(Table, HeaderSeparatorThenRows) {
  struct Case {
    const char* what;
    // The first inner vector is the header, and the separator line is written right after it.
    // Lines are joined by line feeds with none after the last, so a header alone gives two lines.
    std::vector<std::vector<std::string>> rows;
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
    EXPECT_EQ(table(c.rows), c.expected);
  }
}

// Without a header there is nothing to separate, so the result is an empty string, not a bare
// separator line.
TEST(Table, NoRowsNoTable) { EXPECT_EQ(table({}), ""); }

TEST(Cell, TrimmedEscapedAndOnOneLine) {
  struct Case {
    const char* what;
    std::string input;
    // The two kinds differ only in the backslash: a literal cell doubles it, a Markdown cell keeps
    // it as an escape already written. Bars are escaped in both, since a bare one would start a
    // new column.
    std::string literal, markdown;
  };
  const Case cases[] = {
      {"trimmed, bars and backslashes", "  a|b\\c  ", "a\\|b\\\\c", "a\\|b\\c"},
      {"empty cell is one space", "", " ", " "},
      {"blank cell is one space", "  \n ", " ", " "},
      {"line break with the white space around it", "uno\r\n  dos", "uno <br> dos", "uno <br> dos"},
      {"line separator", "a \u2028 b", "a <br> b", "a <br> b"},
      {"information separator splits lines too", "x\x1cy", "x <br> y", "x <br> y"},
      {"white space without a break stays", "a  b\u00a0c", "a  b\u00a0c", "a  b\u00a0c"},
      {"single space before an escaped character", "a b|c", "a b\\|c", "a b\\|c"},
      {"single space before a backslash", "a \\c", "a \\\\c", "a \\c"},
      {"space before the end", "a b ", "a b", "a b"},
      {"non-ASCII text", "a\u00f1o \u5831\u544a", "a\u00f1o \u5831\u544a", "a\u00f1o \u5831\u544a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting from a bar shows that the cell is appended to what is there, and that append_cell
    // adds no padding of its own around the text; the row layout supplies those spaces.
    std::string out = "|";
    append_cell(out, c.input, kLiteralCell);
    EXPECT_EQ(out, "|" + c.literal);
    out = "|";
    append_cell(out, c.input, kMarkdownCell);
    EXPECT_EQ(out, "|" + c.markdown);
  }
}

TEST(Cell, TextAloneIsNeitherTrimmedNorEscaped) {
  std::string out;
  append_cell_text<kUnescapedCell>(out, " a|\\\nb ");
  // The outer spaces, the bar and the backslash all survive, but the line feed still becomes "
  // <br> ": a raw one would end the table row.
  EXPECT_EQ(out, " a|\\ <br> b ");
}

// Only bars gain a backslash; the one that ends the input stays single.
TEST(Cell, Bars) { EXPECT_EQ(escape_bars("a|b||\\"), "a\\|b\\|\\|\\"); }

TEST(TableWriter, PadsShortRowsAndDropsExtraCells) {
  std::string out = "antes\n";
  // The writer appends to the caller's string, so the string must outlive it. With three columns,
  // the missing third cell of the first row becomes one space, and the "4" of the second is
  // dropped.
  TableWriter writer(out, 3);
  writer.row(std::vector<std::string>{"A", "B"});
  writer.row(std::vector<std::string>{"1", "2|", "3", "4"});
  // The separator line is not counted: two calls to row give 2, although three lines were written.
  EXPECT_EQ(writer.rows(), 2u);
  EXPECT_EQ(out, "antes\n| A | B |   |\n| --- | --- | --- |\n| 1 | 2\\| | 3 |");
}

TEST(TableWriter, SparseRowsFillTheGaps) {
  std::string out;
  TableWriter writer(out, 4, TableWriter::Cells::kWritten);
  // A row can also be built in steps: start_row, then cells by column index from 0 in rising
  // order, then finish_row. Columns that were skipped, before or after the cells given, come out
  // as one space each.
  writer.start_row();
  writer.cell(1, "B");
  writer.cell(3, "D");
  writer.finish_row();
  // A row with no cells at all still gets its four blank columns, so the table keeps its shape.
  writer.start_row();
  writer.finish_row();
  writer.start_row();
  writer.cell(0, "1");
  writer.finish_row();
  EXPECT_EQ(out,
            "|   | B |   | D |\n| --- | --- | --- | --- |\n"
            "|   |   |   |   |\n"
            "| 1 |   |   |   |");
}

TEST(TableWriter, CellKinds) {
  const std::vector<std::string> row{" *a*|b ", "x\\y"};
  const struct {
    TableWriter::Cells cells;
    // The outer spaces and the bar of the first cell tell the kinds apart. kLiteral and kMarkdown
    // trim and escape it, while kWritten copies it, so its own spaces add to the padding and give
    // two on each side.
    const char* expected;
  } cases[] = {
      {TableWriter::Cells::kLiteral, "| *a*\\|b | x\\\\y |"},
      {TableWriter::Cells::kMarkdown, "| *a*\\|b | x\\y |"},
      {TableWriter::Cells::kWritten, "|  *a*|b  | x\\y |"},
  };
  for (const auto& c : cases) {
    std::string out;
    TableWriter writer(out, 2, c.cells);
    writer.row(row);
    // The single row written is the header, hence the separator after it, with two columns to
    // match the writer's width.
    EXPECT_EQ(out, std::string(c.expected) + "\n| --- | --- |");
  }
}

}  // namespace
}  // namespace tolvane::markdown
