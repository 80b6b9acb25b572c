// Runs, emphasis, escaping, symbols, hyperlinks, notes and the other inline
// content of a paragraph.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/docx/state.hpp"
#include "package_builder.hpp"

namespace d = tolvane::converters::docx;
using namespace docx_test;

namespace {

// Converts one paragraph at a time and compares its inline Markdown. The styles, relationships and
// notes defined here go into every package, and the cases refer to them by id, so changing an
// entry can alter cases in several suites. The tables move from formatting flags to joined spans,
// escapes, special content and links. The last two tests leave the tables because one expects an
// exception and the other calls the joining step directly, without a package.
const std::string kStyles = styles(
    R"(<w:style w:type="character" w:styleId="Cod"><w:name w:val="Código fuente"/></w:style>)"
    R"(<w:style w:type="character" w:styleId="HtmlCode"><w:name w:val="HTML  Code"/></w:style>)"
    R"(<w:style w:type="character" w:styleId="Fija"><w:name w:val="Fija"/><w:rPr><w:rFonts w:ascii="Courier New"/></w:rPr></w:style>)"
    R"(<w:style w:type="character" w:styleId="Fuerte"><w:name w:val="Strong"/><w:rPr><w:b/></w:rPr></w:style>)");

// The relationship with an empty target exists but leads nowhere, which is different from an id
// that is absent, such as the rIdNada used below. The underscore in the first address shows that
// link targets are not escaped.
const std::string kRels = rels(rel("rIdWeb", "https://example.com/a_b?x=1") +
                               rel("rIdVacio", "", R"( TargetMode="External")") +
                               rel("rIdExt", "http://img/x.png", R"( TargetMode="External")"));

// Each id covers one situation: -1 is a separator, 0 has no text, 1 holds characters that would be
// escaped in a paragraph, and 2 is split over two runs and two paragraphs with uneven spaces.
const std::string kNotes =
    notes("footnotes",
          R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)"
          R"(<w:footnote w:id="0"><w:p><w:r><w:t></w:t></w:r></w:p></w:footnote>)"
          R"(<w:footnote w:id="1"><w:p><w:r><w:t>Nota *al* pie_de_</w:t></w:r></w:p></w:footnote>)"
          R"(<w:footnote w:id="2"><w:p><w:r><w:t>sec</w:t></w:r><w:r><w:t>tion</w:t></w:r></w:p>)"
          R"(<w:p><w:r><w:t>  segundo   párrafo </w:t></w:r></w:p></w:footnote>)");
// Shares id 1 with a footnote, so a lookup that mixed the two kinds of note would give the wrong
// text.
const std::string kFinal =
    notes("endnotes", R"(<w:endnote w:id="1"><w:p><w:r><w:t>Nota final</w:t></w:r></w:p></w:endnote>)");

// The name is used as the GoogleTest name, so it must be unique within its suite and free of
// spaces and punctuation.
struct Case {
  const char* name;
  std::string paragraph;  // the inside of one w:p
  std::string expected;
};

class Inline : public ::testing::TestWithParam<Case> {};

// Wraps the case in a single paragraph and supplies all the parts, even to cases that use none of
// them.
TEST_P(Inline, ComposesTheParagraph) {
  TempFolder c;
  auto r = convert(c, "<w:p>" + GetParam().paragraph + "</w:p>",
                     {{"word/styles.xml", kStyles},
                      {"word/_rels/document.xml.rels", kRels},
                      {"word/footnotes.xml", kNotes},
                      {"word/endnotes.xml", kFinal}});
  EXPECT_EQ(r.text, GetParam().expected);
  // Unknown styles, absent notes and links without a target are part of these cases, and all of
  // them must be passed over without a warning.
  EXPECT_TRUE(r.avisos.empty());
}

// Writes the bold element with an explicit value, including an empty one, which is not the same
// markup as leaving the attribute out.
std::string b(const std::string& val) { return "<w:b w:val=\"" + val + "\"/>"; }

// Formatting is on unless the value is 0, false or off in either case, so an empty or unknown
// value still means bold. The complex-script variants count as well. Code wins over bold, since
// markers inside backticks would show as plain asterisks. A run is code through its ascii font or
// through its character style, by the style's name or font; with Arial in ascii, a Courier in
// hAnsi changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Bold, Inline,
    ::testing::Values(Case{"no_value", r("x", "<w:b/>"), "**x**"}, Case{"one", r("x", b("1")), "**x**"},
                      Case{"true", r("x", b("true")), "**x**"}, Case{"on", r("x", b("on")), "**x**"},
                      Case{"empty", r("x", b("")), "**x**"}, Case{"other_value", r("x", b("quizá")), "**x**"},
                      Case{"zero", r("x", b("0")), "x"}, Case{"false", r("x", b("false")), "x"},
                      Case{"off", r("x", b("off")), "x"}, Case{"OFF", r("x", b("OFF")), "x"},
                      Case{"bCs", r("x", "<w:bCs/>"), "**x**"}, Case{"iCs", r("x", "<w:iCs/>"), "*x*"},
                      Case{"bold_and_italic", r("x", "<w:b/><w:i/>"), "***x***"},
                      Case{"mono_and_bold", r("x", R"(<w:b/><w:rFonts w:ascii="Consolas"/>)"), "`x`"},
                      Case{"font_not_mono", r("x", R"(<w:rFonts w:ascii="Arial" w:hAnsi="Courier"/>)"), "x"},
                      Case{"code_style_by_name", r("f()", R"(<w:rStyle w:val="Cod"/>)"), "`f()`"},
                      Case{"html_code_style", r("f()", R"(<w:rStyle w:val="HtmlCode"/>)"), "`f()`"},
                      Case{"mono_font_style", r("f()", R"(<w:rStyle w:val="Fija"/>)"), "`f()`"},
                      // A character style's own bold does not count.
                      Case{"style_with_bold", r("x", R"(<w:rStyle w:val="Fuerte"/>)"), "x"},
                      Case{"missing_style", r("x", R"(<w:rStyle w:val="Nada"/>)"), "x"}),
    [](const auto& info) { return std::string(info.param.name); });

// Neighbouring runs of the same format are joined first; otherwise "Hel" and "lo" would give
// "**Hel****lo**". Spaces at the edges are moved outside the markers, because Markdown does not
// take "**Hello **" as bold, and a bold run of nothing but spaces loses its markers. Inside code,
// backslashes and asterisks stay as typed and a backtick is dropped, as it would close the span. A
// picture ends the span, while an empty run does not.
INSTANTIATE_TEST_SUITE_P(
    Spans, Inline,
    ::testing::Values(Case{"adjacent_runs_join", r("Hel", "<w:b/>") + r("lo", "<w:b/>"), "**Hello**"},
                      Case{"leading_space_outside", r("Hello", "<w:b/>") + r(" world"), "**Hello** world"},
                      Case{"trailing_space_outside", r("Hello ", "<w:b/>") + r("world"), "**Hello** world"},
                      Case{"plain_space_between_bolds", r("a", "<w:b/>") + r(" ") + r("b", "<w:b/>"),
                           "**a** **b**"},
                      Case{"bold_only_spaces", r("a") + r("   ", "<w:b/>") + r("b"), "a   b"},
                      Case{"backtick_in_code", r("a`b", R"(<w:rFonts w:ascii="Fira  Code"/>)"), "`ab`"},
                      Case{"code_without_escapes", r("a*b\\c_d_", R"(<w:rFonts w:ascii="JetBrains Mono"/>)"),
                           "`a*b\\c_d_`"},
                      Case{"picture_splits_the_bold",
                           r("antes", "<w:b/>") + drawing("rIdExt") + r("después", "<w:b/>"),
                           "**antes**![Imagen](http://img/x.png)**después**"},
                      Case{"empty_text_does_not_split", r("a", "<w:b/>") + r("") + r("b", "<w:b/>"), "**ab**"}),
    [](const auto& info) { return std::string(info.param.name); });

// Asterisks, backslashes and backticks always get a backslash here. Underscores get one when the
// span has more than one and they stand at the edge of a word: "_x_" is escaped, but "a_b_c" and
// "snake_case" are not. Brackets, angle brackets and pipes are left as they are in a paragraph.
INSTANTIATE_TEST_SUITE_P(
    Escapes, Inline,
    ::testing::Values(Case{"asterisk", r("2*3"), "2\\*3"}, Case{"windows_path", r("C:\\dir\\a"), "C:\\\\dir\\\\a"},
                      Case{"backtick", r("a`b"), "a\\`b"}, Case{"one_underscore", r("snake_case"), "snake_case"},
                      Case{"underscores_inside", r("a_b_c"), "a_b_c"}, Case{"underscores_at_edges", r("_x_"), "\\_x\\_"},
                      Case{"nothing_else", r("[a] &lt;b&gt; | + 1. #"), "[a] <b> | + 1. #"},
                      // The count of underscores is taken per span.
                      Case{"counted_per_span", r("_a", "<w:i/>") + r(" b_"), "*_a* b_"}),
    [](const auto& info) { return std::string(info.param.name); });

// The code is passed as text, so cases can give malformed or missing-looking values as well as
// hexadecimal ones.
std::string sym(const std::string& code) { return "<w:r><w:sym w:font=\"Symbol\" w:char=\"" + code + "\"/></w:r>"; }

// A private use symbol such as F0B7 becomes a dash, while an unreadable code or a surrogate is
// dropped and the rest of the paragraph stays. Deleted text goes and inserted text stays. A field
// keeps its result and not its instruction: PAGE disappears and 7 remains. Notes go inline after a
// space, with their runs and paragraphs joined by single spaces, so "sec" and "tion" come out as
// "sec tion", and their text is not escaped.
INSTANTIATE_TEST_SUITE_P(
    Content, Inline,
    ::testing::Values(
        Case{"tab", "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>", "a b"},
        Case{"page_break", R"(<w:r><w:t>a</w:t><w:br w:type="page"/><w:t>b</w:t></w:r>)", "a\nb"},
        Case{"carriage_return", "<w:r><w:t>a</w:t><w:cr/><w:t>b</w:t></w:r>", "a\nb"},
        Case{"non_breaking_hyphen", "<w:r><w:t>a</w:t><w:noBreakHyphen/><w:t>b</w:t></w:r>", "a-b"},
        Case{"private_use_symbol", sym("F0B7"), "-"}, Case{"symbol_e_acute", sym("00E9"), "é"},
        Case{"symbol_0x_prefix", sym("0x41"), "A"}, Case{"symbol_unreadable", r("a") + sym("zz"), "a"},
        Case{"symbol_without_code", r("a") + "<w:r><w:sym/></w:r>", "a"},
        Case{"symbol_surrogate", r("a") + sym("D800"), "a"},
        Case{"deletion_left_out", r("a") + "<w:del>" + r("X") + "</w:del>" + r("b"), "ab"},
        Case{"insertion_kept", r("a") + "<w:ins>" + r("X") + "</w:ins>" + r("b"), "aXb"},
        Case{"content_control", "<w:sdt><w:sdtPr/><w:sdtContent>" + r("dentro") + "</w:sdtContent></w:sdt>",
             "dentro"},
        Case{"control_without_content", r("a") + "<w:sdt><w:sdtPr/></w:sdt>", "a"},
        Case{"wrappers", "<w:smartTag>" + r("a") + "</w:smartTag><w:fldSimple>" + r("b") +
                               "</w:fldSimple><w:bdo>" + r("c") + "</w:bdo><w:dir>" + r("d") + "</w:dir>",
             "abcd"},
        Case{"field_gives_its_result",
             R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>)"
             R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>7</w:t></w:r>)"
             R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)",
             "7"},
        Case{"footnote", r("palabra") + R"(<w:r><w:footnoteReference w:id="1"/></w:r>)",
             "palabra ^[Nota *al* pie_de_]"},
        Case{"note_split_across_runs", r("x") + R"(<w:r><w:footnoteReference w:id="2"/></w:r>)",
             "x ^[sec tion segundo párrafo]"},
        Case{"endnote_same_id", r("x") + R"(<w:r><w:endnoteReference w:id="1"/></w:r>)", "x ^[Nota final]"},
        Case{"separator_note_gives_nothing", r("x") + R"(<w:r><w:footnoteReference w:id="-1"/></w:r>)", "x"},
        Case{"empty_note_gives_nothing", r("x") + R"(<w:r><w:footnoteReference w:id="0"/></w:r>)", "x"},
        Case{"missing_note", r("x") + R"(<w:r><w:footnoteReference w:id="9"/></w:r>)", "x"}),
    [](const auto& info) { return std::string(info.param.name); });

// The relationship's target is preferred, and the anchor serves when that target is empty. With
// neither, the text stays without a link, and a link with blank text vanishes along with its
// spaces. The third case puts the bookmark after the link that uses it, yet its anchor still goes
// at the start of the paragraph. A link ends the bold span around it, so bold is closed before the
// bracket and opened again inside.
INSTANTIATE_TEST_SUITE_P(
    Hyperlinks, Inline,
    ::testing::Values(
        Case{"with_relationship", R"(<w:hyperlink r:id="rIdWeb">)" + r("la ", "<w:b/>") + r("web") + "</w:hyperlink>",
             "[**la** web](https://example.com/a_b?x=1)"},
        Case{"with_anchor",
             R"(<w:bookmarkStart w:id="1" w:name="_Toc123"/><w:hyperlink w:anchor="_Toc123">)" + r("índice") +
                 "</w:hyperlink>",
             "<a id=\"_Toc123\"></a>[índice](#_Toc123)"},
        Case{"empty_relationship_and_anchor",
             R"(<w:hyperlink r:id="rIdVacio" w:anchor="a">)" + r("x") + R"(</w:hyperlink><w:bookmarkStart w:name="a"/>)",
             "<a id=\"a\"></a>[x](#a)"},
        Case{"no_target", R"(<w:hyperlink r:id="rIdNada">)" + r(" solo texto ") + "</w:hyperlink>",
             "solo texto"},
        Case{"empty_text", r("a") + R"(<w:hyperlink r:id="rIdWeb">)" + r("  ") + "</w:hyperlink>" + r("b"), "ab"},
        Case{"splits_the_span", r("a", "<w:b/>") + R"(<w:hyperlink r:id="rIdWeb">)" + r("b", "<w:b/>") +
                                   "</w:hyperlink>" + r("c", "<w:b/>"),
             "**a**[**b**](https://example.com/a_b?x=1)**c**"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike "zz" or a surrogate, which are dropped, these codes read as numbers outside the Unicode
// range and stop the conversion. 110000 is one past the last code point, two are negative, and the
// long one does not fit in 32 bits, so it must not wrap round to a valid value.
TEST(Symbols, ACodeThatIsNoCodePointFailsTheDocument) {
  for (const char* code : {"-1", "110000", "-0x10", "FFFFFFFFFFFF"}) {
    TempFolder c;
    try {
      convert(c, "<w:p>" + sym(code) + "</w:p>");
      // Reached when the conversion returns normally, so a code that slips through fails the test
      // and is named.
      ADD_FAILURE() << code;
    } catch (const d::SymbolError& e) {
      // The message quotes the code exactly as the document wrote it, sign and prefix included.
      EXPECT_EQ(std::string(e.what()),
                std::string("un símbolo del .docx tiene un código que no es un carácter («") + code + "»)");
    }
  }
  TempFolder c;
  // The accepted side of the limit: a plus sign is allowed, so "+41" is A, and 10FFFF is the last
  // valid code point.
  EXPECT_EQ(convert(c, "<w:p>" + sym("+41") + sym("10FFFF") + "</w:p>").text, "A\U0010FFFF");
}

// Works on the pieces directly, so the leading space and the final newline that a converted
// paragraph would lose can be seen here.
TEST(Componer, RawPiecesEndTheSpanAndAreNeverEscaped) {
  using T = d::Piece;
  d::RunStyle bold{true, false, false};
  // The raw piece holds underscores that would be escaped as text, and it stands between two
  // pieces of the same style that would otherwise be joined.
  d::Pieces t{T{T::Kind::text, " a*", bold}, T{T::Kind::raw, "[_x_](u)", {}},
              T{T::Kind::text, "b\n", bold}};
  // The space of " a*" moves before the markers and its asterisk is escaped, the raw piece passes
  // unchanged, and the newline of "b\n" moves after the closing markers.
  EXPECT_EQ(d::componer(t), " **a\\***[_x_](u)**b**\n");
}

}  // namespace
