// Headings, list items, plain paragraphs, tables and how the blocks are
// joined into the document's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package_builder.hpp"

using namespace docx_test;

namespace {

// Builds small WordprocessingML bodies, converts each through a real package and compares the
// whole resulting text exactly. The helpers nest from paragraph up to table and feed tables of
// cases, and one parameterized test runs them all with a shared style table. That test looks at
// the text alone; the standalone tests at the end are for what one expected string cannot show,
// such as the separate warning list in avisos or the width of a very wide table. Text in the
// helpers is spliced in as raw XML, so a case must escape markup characters itself.
std::string paragraph_style(const std::string& id, const std::string& name, const std::string& ppr = "") {
  return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" +
         (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "</w:style>";
}
// The extra properties follow the style reference in the same string, so a case can set a style
// against a direct outline level or numbering on one paragraph.
std::string styled(const std::string& text, const std::string& id, const std::string& more = "") {
  return p(text, "<w:pStyle w:val=\"" + id + "\"/>" + more);
}
// Levels count from zero, so a level n that is accepted shows as n + 1 hashes: 0 gives "#" and 3
// gives "####".
std::string outline(int n) { return "<w:outlineLvl w:val=\"" + std::to_string(n) + "\"/>"; }

// The ids differ from the names in nearly every entry, so a heading has to be found through the
// style's name or outline level. The level 2 names vary in case, accent, inner space and outer
// spaces, and all must lead to the same "##". "heading 7" appears twice, without and with an
// outline level, to show when the level is used.
const std::string kStyles = styles(
    paragraph_style("H2en", "heading 2") + paragraph_style("H2pegado", "Heading2") +
    paragraph_style("H2may", "HEADING 2") + paragraph_style("T2", "Título 2") + paragraph_style("t2", "titulo 2") +
    paragraph_style("TIT2", "TÍTULO 2") + paragraph_style("E2", " Encabezado 2 ") + paragraph_style("Title", "Title") +
    paragraph_style("Titulo", "Título") + paragraph_style("H7", "heading 7") +
    paragraph_style("H7conNivel", "heading 7", outline(3)) + paragraph_style("Propio", "Mi estilo", outline(0)) +
    paragraph_style("Nivel9", "Otro", outline(9)) + paragraph_style("H3", "heading 3") +
    paragraph_style("Subtitulo", "Subtitle") + paragraph_style("Lista", "List Paragraph"));

// One row of a table. GoogleTest builds the test's name from the first field, so it must be unique
// within its suite and hold nothing but letters, digits and underscores.
struct Case {
  const char* name;
  // Goes inside the document's body, so it may hold several blocks or none at all.
  std::string body;
  // The complete text of the document, including the blank lines between blocks and any warning
  // comment shown above a table.
  std::string expected;
};

class Blocks : public ::testing::TestWithParam<Case> {};

// Shared by the four suites below, each of which adds its own prefix to the test names. A new case
// needs just a row in one of them.
TEST_P(Blocks, GiveTheirMarkdown) {
  TempFolder c;
  auto r = convert(c, GetParam().body, {{"word/styles.xml", kStyles}});
  // Equality of the whole text also catches a stray blank line or a newline left at the end, which
  // a search for a fragment would miss.
  EXPECT_EQ(r.text, GetParam().expected);
}

// The style's name is tried first: "heading 3" with an own level of 0 stays "###". A name that
// gives no usable level, such as "heading 7", falls back to an outline level from the style or the
// paragraph. Levels 6 and 9 and the unreadable "uno" leave a plain paragraph, since Markdown stops
// at six hashes. A heading that carries numbering does not advance the list: a is 1, the heading
// is skipped and b is 2. A line break inside a heading becomes a space, because a heading must fit
// on one line.
INSTANTIATE_TEST_SUITE_P(
    Headings, Blocks,
    ::testing::Values(
        Case{"heading_2", styled("x", "H2en"), "## x"}, Case{"Heading2", styled("x", "H2pegado"), "## x"},
        Case{"HEADING_2", styled("x", "H2may"), "## x"}, Case{"Spanish_Title_2", styled("x", "T2"), "## x"},
        Case{"spanish_title_2_unaccented", styled("x", "t2"), "## x"}, Case{"SPANISH_TITLE_2", styled("x", "TIT2"), "## x"},
        Case{"Spanish_Heading_2_with_spaces", styled("x", "E2"), "## x"},
        Case{"Title", styled("x", "Title"), "# x"}, Case{"Spanish_Title", styled("x", "Titulo"), "# x"},
        Case{"Subtitle_no", styled("x", "Subtitulo"), "x"},
        Case{"heading_7_no", styled("x", "H7"), "x"},
        Case{"heading_7_with_outline_level", styled("x", "H7conNivel"), "#### x"},
        Case{"heading_7_and_own_outline_level", styled("x", "H7", outline(1)), "## x"},
        Case{"custom_style_level_0", styled("x", "Propio"), "# x"},
        Case{"missing_style_and_level_2", styled("x", "Nada", outline(2)), "### x"},
        Case{"the_style_wins", styled("x", "H3", outline(0)), "### x"},
        Case{"level_9_no", styled("x", "Nivel9"), "x"}, Case{"own_level_6_no", p("x", outline(6)), "x"},
        Case{"own_level_unreadable", p("x", "<w:outlineLvl w:val=\"uno\"/>"), "x"},
        Case{"bold_kept",
             "<w:p><w:pPr><w:pStyle w:val=\"H2en\"/></w:pPr>" + r("Todo ", "<w:b/>") + r("negrita", "<w:b/>") + "</w:p>",
             "## **Todo negrita**"},
        Case{"single_line", "<w:p><w:pPr><w:pStyle w:val=\"H2en\"/></w:pPr><w:r><w:t>a</w:t><w:br/><w:t> b</w:t></w:r></w:p>",
             "## a b"},
        Case{"empty_heading_gives_no_block", styled(" ", "H2en") + p("x"), "x"},
        Case{"numbered_heading_not_counted",
             item("a", "1") + styled("T", "H2en", "<w:numPr><w:numId w:val=\"1\"/></w:numPr>") + item("b", "1"),
             "1. a\n\n## T\n\n2. b"}),
    [](const auto& info) { return std::string(info.param.name); });

// The count belongs to the numId and lasts for the whole document, so a, b and c take 1 to 3 and d
// takes 4 after a paragraph between them. Neighbouring items of one list are joined by a single
// newline, while a change of id puts a blank line and restarts at 1. Each level indents two
// spaces: level 2 gives four. The indent stops at 16 spaces, so a level of 1000000 cannot swell
// the output, and a negative level counts as none. Blank items use up no number.
INSTANTIATE_TEST_SUITE_P(
    Lists, Blocks,
    ::testing::Values(
        Case{"interrupted_continues", item("a", "3") + item("b", "3") + item("c", "3") + p("medio") + item("d", "3"),
             "1. a\n2. b\n3. c\n\nmedio\n\n4. d"},
        Case{"continues_after_paragraph_table_and_other_list",
             item("a", "3") + item("b", "3") + p("x") + item("otra", "4") +
                 "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>t</w:t></w:r></w:p></w:tc><w:tc/></w:tr></w:tbl>" + item("c", "3"),
             "1. a\n2. b\n\nx\n\n1. otra\n\n| t |   |\n| --- | --- |\n\n3. c"},
        Case{"different_ids_separate", item("a", "1") + item("b", "2"), "1. a\n\n1. b"},
        Case{"indent_per_level", item("a", "1", 0) + item("b", "1", 2), "1. a\n    1. b"},
        Case{"negative_level_no_indent", item("a", "1", -1), "1. a"},
        Case{"huge_level_bounded", item("a", "1") + item("b", "1", 1000000), "1. a\n" + std::string(16, ' ') + "1. b"},
        Case{"numid_0_is_paragraph", item("a", "0"), "a"},
        Case{"no_numid_is_paragraph", p("a", "<w:numPr><w:ilvl w:val=\"1\"/></w:numPr>"), "a"},
        Case{"no_ilvl_is_level_0", p("a", "<w:numPr><w:numId w:val=\"4\"/></w:numPr>"), "1. a"},
        Case{"empty_item_not_counted", item("a", "1") + item("  ", "1") + item("b", "1"), "1. a\n2. b"},
        Case{"list_style_does_not_number", styled("a", "Lista"), "a"},
        Case{"item_spaces", item(" a   b ", "1"), "1. a b"},
        Case{"item_not_protected", item("# a", "1"), "1. # a"}),
    [](const auto& info) { return std::string(info.param.name); });

// Makes one paragraph with a single run, so the breaks are the sole thing that separates the
// lines. An empty string in the middle gives two breaks in a row: {"a", "", "b"} is a, break,
// break, b.
std::string with_breaks(const std::vector<std::string>& lines) {
  std::string s = "<w:p><w:r>";
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // The break goes before every line but the first, so the paragraph neither starts nor ends
    // with one.
    if (k) s += "<w:br/>";
    // Without the preserve attribute the edge spaces would not count as text, and the trimming
    // case would prove nothing.
    s += "<w:t xml:space=\"preserve\">" + lines[k] + "</w:t>";
  }
  return s + "</w:r></w:p>";
}

// A backslash goes before one to six hashes followed by a space or the end of the line, and before
// a quote mark, since Markdown would read those as structure. "#tag" and seven hashes are no
// heading and stay as they are. The check is made on every line of the paragraph, after trimming,
// so "  ## x" also needs it. Typed list markers are left alone on purpose. One break stays a
// newline, while two or more become a single blank line: "a", "", "", "b" reads the same as with
// one empty line.
INSTANTIATE_TEST_SUITE_P(
    Paragraphs, Blocks,
    ::testing::Values(
        Case{"hash_protected", p("# no es título"), "\\# no es título"},
        Case{"quote_protected", p("> no es cita"), "\\> no es cita"},
        Case{"indented_protected", p("  ## x"), "\\## x"},
        Case{"six_hashes", p("###### x"), "\\###### x"},
        Case{"lone_hash_protected", p("#"), "\\#"},
        Case{"hashes_ending_a_line_protected", with_breaks({"a", "##", "b"}), "a\n\\##\nb"},
        Case{"tag_not_protected", p("#tag"), "#tag"}, Case{"seven_hashes_not_protected", p("####### x"), "####### x"},
        Case{"list_not_protected", p("1. x"), "1. x"}, Case{"dash_not_protected", p("- x"), "- x"},
        Case{"second_line_protected", with_breaks({"a", "## b"}), "a\n\\## b"},
        Case{"lines_trimmed", with_breaks({"a  ", "  b"}), "a\nb"},
        Case{"two_breaks_two_paragraphs", with_breaks({"a", "", "b"}), "a\n\nb"},
        Case{"three_breaks_same", with_breaks({"a", "", "", "b"}), "a\n\nb"},
        Case{"only_spaces_nothing", p("   ") + p("x"), "x"},
        Case{"content_control_in_body",
             "<w:sdt><w:sdtPr/><w:sdtContent>" + p("uno") + p("dos") + "</w:sdtContent></w:sdt>", "uno\n\ndos"},
        Case{"other_children_ignored", "<w:bookmarkStart w:id=\"0\"/>" + p("x") + "<w:sectPr/>", "x"},
        Case{"empty_body", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The properties element is written just when there is something to put in it, and before the
// content. Empty content gives a cell with no paragraph at all, which the dropped-row case relies
// on.
std::string tc(const std::string& content, const std::string& tcpr = "") {
  return "<w:tc>" + (tcpr.empty() ? "" : "<w:tcPr>" + tcpr + "</w:tcPr>") + content + "</w:tc>";
}
std::string tr(const std::string& cells) { return "<w:tr>" + cells + "</w:tr>"; }
// The grid is left empty, so the number of columns in the expected tables has to come from the
// cells and their spans.
std::string tbl(const std::string& rows) { return "<w:tbl><w:tblPr/><w:tblGrid/>" + rows + "</w:tbl>"; }

// The newline at the end puts the table on the very next line, with no blank line between. The
// wording after the prefix is the same as the entry expected in the warning list, so the two must
// change together.
const std::string kMergedWarning =
    "<!-- ADVERTENCIA: tabla con celdas combinadas: se repartieron en columnas sueltas, revisa el original si el "
    "reparto importa -->\n";

// The first row becomes the header, and shorter rows are filled with empty cells. Rows with no
// text vanish, and a table of one column turns into plain paragraphs. Cell content must fit on one
// line, so paragraphs and breaks become "<br>" and a pipe gets a backslash. List counts run
// through cells: a is 1, b and c in the cell are 2 and 3, and d is 4. A span of 2 leaves an empty
// cell after its text. A vertical merge warns when a cell continues it; a restart with nothing
// below does not.
INSTANTIATE_TEST_SUITE_P(
    Tables, Blocks,
    ::testing::Values(
        Case{"three_by_two",
             tbl(tr(tc(p("A")) + tc(p("B"))) + tr(tc(p("1")) + tc(p("2"))) + tr(tc(p("3")) + tc(p("4")))),
             "| A | B |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |"},
        Case{"short_row_padded", tbl(tr(tc(p("A")) + tc(p("B")) + tc(p("C"))) + tr(tc(p("1")))),
             "| A | B | C |\n| --- | --- | --- |\n| 1 |   |   |"},
        Case{"empty_row_dropped", tbl(tr(tc(p("A")) + tc(p("B"))) + tr(tc(p(" ")) + tc("")) + tr(tc(p("1")) + tc(p("2")))),
             "| A | B |\n| --- | --- |\n| 1 | 2 |"},
        Case{"all_empty_nothing", p("a") + tbl(tr(tc(p("")) + tc(p("")))) + p("b"), "a\n\nb"},
        Case{"one_column_paragraphs",
             tbl(tr(tc(p("uno"), "<w:gridSpan w:val=\"1\"/><w:vMerge/>")) + tr(tc(p(" "))) + tr(tc(p("dos")))),
             "uno\n\ndos"},
        Case{"cell_of_two_paragraphs", tbl(tr(tc(p("a") + p("b")) + tc(p("c")))), "| a <br> b | c |\n| --- | --- |"},
        Case{"break_in_cell", tbl(tr(tc(with_breaks({"a ", " b"})) + tc(p("c")))), "| a <br> b | c |\n| --- | --- |"},
        Case{"pipe_in_cell", tbl(tr(tc(p("x|y")) + tc(p("z")))), "| x\\|y | z |\n| --- | --- |"},
        Case{"list_in_cell_counts",
             item("a", "5") + tbl(tr(tc(item("b", "5") + item("c", "5")) + tc(p("z")))) + item("d", "5"),
             "1. a\n\n| 2. b <br> 3. c | z |\n| --- | --- |\n\n4. d"},
        Case{"heading_in_cell", tbl(tr(tc(styled("T", "H2en")) + tc(p("z")))), "| ## T | z |\n| --- | --- |"},
        Case{"cells_merged_across",
             tbl(tr(tc(p("A"), "<w:gridSpan w:val=\"2\"/>") + tc(p("C"))) + tr(tc(p("1")) + tc(p("2")) + tc(p("3")))),
             kMergedWarning + "| A |   | C |\n| --- | --- | --- |\n| 1 | 2 | 3 |"},
        Case{"vertical_merge",
             tbl(tr(tc(p("A"), "<w:vMerge w:val=\"restart\"/>") + tc(p("B"))) +
                 tr(tc(p(""), "<w:vMerge/>") + tc(p("2")))),
             kMergedWarning + "| A | B |\n| --- | --- |\n|   | 2 |"},
        Case{"restart_alone_no_warning", tbl(tr(tc(p("A"), "<w:vMerge w:val=\"restart\"/>") + tc(p("B")))),
             "| A | B |\n| --- | --- |"},
        Case{"table_between_items_breaks_the_list",
             item("a", "1") + tbl(tr(tc(p("x")) + tc(p("y")))) + item("b", "1"),
             "1. a\n\n| x | y |\n| --- | --- |\n\n2. b"},
        Case{"table_in_content_control",
             "<w:sdt><w:sdtContent>" + tbl(tr(tc(p("x")) + tc(p("y")))) + "</w:sdtContent></w:sdt>",
             "| x | y |\n| --- | --- |"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tables, ANestedTableIsFlattenedWithAWarningInTheListOnly) {
  TempFolder c;
  // The last cell is empty on purpose: its row must give "z" alone, with no dash hanging after it.
  const std::string nested = tbl(tr(tc(p("x")) + tc(p("y"))) + tr(tc(p("z")) + tc(p(""))));
  auto r = convert(c, tbl(tr(tc(p("p") + nested) + tc(p("q")))));
  // Cells of the inner table are joined with a dash and its rows with "<br>", after the cell's own
  // paragraph. No warning comment appears in the text.
  EXPECT_EQ(r.text, "| p <br> x — y <br> z | q |\n| --- | --- |");
  EXPECT_EQ(r.avisos, std::vector<std::string>{"tabla anidada dentro de una celda: aplanada a texto"});
}

TEST(Tables, EveryLineSeparatorInACellBecomesABreak) {
  // Separators the cleaner would cut a line at must not stay in a row. Those
  // that XML 1.0 text cannot hold arrive through symbols.
  const std::vector<std::string> separators = {
      r("&#13;"), r("&#x85;"), r("\u2028"), r("\u2029"),
      R"(<w:r><w:sym w:char="000B"/></w:r>)", R"(<w:r><w:sym w:char="000C"/></w:r>)",
      R"(<w:r><w:sym w:char="001C"/></w:r>)", R"(<w:r><w:sym w:char="001E"/></w:r>)"};
  for (const std::string& sep : separators) {
    TempFolder c;
    // The spaces on both sides of the separator must shrink to exactly one around "<br>",
    // whichever separator stands between them.
    auto res = convert(c, tbl(tr(tc("<w:p>" + r("a ") + sep + r(" b") + "</w:p>") + tc(p("c")))));
    // Many of these separators give identical text on failure, so the markup is printed to tell
    // which one broke.
    EXPECT_EQ(res.text, "| a <br> b | c |\n| --- | --- |") << sep;
  }
  // Whitespace without a break stays as it is.
  TempFolder c;
  // A tab followed by a space checks that whitespace is neither collapsed nor taken for a break.
  auto res = convert(c, tbl(tr(tc(p("a\t b")) + tc(p("c")))));
  EXPECT_EQ(res.text, "| a\t b | c |\n| --- | --- |");
}

TEST(Tables, TheSameWarningIsListedOnceAndShownEachTime) {
  TempFolder c;
  // The first row has one cell spanning two columns and the second has two cells, so the width is
  // 2 and the warning is due.
  const std::string t = tbl(tr(tc(p("A"), "<w:gridSpan w:val=\"2\"/>")) + tr(tc(p("1")) + tc(p("2"))));
  // The last two tables touch, which also shows that neighbouring tables stay separate blocks,
  // each with its own warning.
  auto r = convert(c, t + p("x") + t + t);
  const std::string one = kMergedWarning + "| A |   |\n| --- | --- |\n| 1 | 2 |";
  EXPECT_EQ(r.text, one + "\n\nx\n\n" + one + "\n\n" + one);
  EXPECT_EQ(r.avisos, std::vector<std::string>{"tabla con celdas combinadas: se repartieron en columnas sueltas, "
                                               "revisa el original si el reparto importa"});
}

// A span is a number read from the document, and every column costs output in every row. The value
// fits in 32 bits, so it is the bound that has to stop it, not a failed conversion.
TEST(Tables, AHugeSpanIsBounded) {
  TempFolder c;
  auto res = convert(c, tbl(tr(tc(p("A"), "<w:gridSpan w:val=\"2000000000\"/>") + tc(p("B")))));
  std::size_t columns = 0;
  // Each column adds one " --- " to the separator row and the other rows hold none. The pipes keep
  // matches from overlapping, so the count is the width.
  for (std::size_t k = res.text.find(" --- "); k != std::string::npos; k = res.text.find(" --- ", k + 1)) ++columns;
  // The span is cut to 1000 columns and the cell B after it adds one more.
  EXPECT_EQ(columns, 1001u);
}

}  // namespace
