// Word equations: Office Math fragments as LaTeX, and equations in the
// paragraphs, lists and tables of a converted document.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "converters/docx/omml.hpp"
#include "package_builder.hpp"
#include "io/xml.hpp"

namespace d = tolvane::converters::docx;
using namespace docx_test;

namespace {

constexpr const char* kMathNs = "http://schemas.openxmlformats.org/officeDocument/2006/math";
// The leading space lets this be spliced straight after an element name, as latex and
// convert_with_math do.
const std::string kNsMath = std::string(R"( xmlns:m=")") + kMathNs + "\"";

// Word's own markup for a run of math: the font on w:rPr, the text in m:t.
std::string mr(const std::string& t, const std::string& mrpr = "") {
  // The text is pasted in unescaped, so a case that needs an ampersand has to pass it as an
  // entity. The math properties, when given, come before the font properties, which are present in
  // each run and must leave no trace in the LaTeX.
  return "<m:r>" + (mrpr.empty() ? "" : "<m:rPr>" + mrpr + "</m:rPr>") +
         R"(<w:rPr><w:rFonts w:ascii="Cambria Math" w:hAnsi="Cambria Math"/></w:rPr><m:t>)" + t + "</m:t></m:r>";
}
// The same upright style gives different LaTeX depending on the text: \mathrm{dx} for letters, a
// bare 2 for digits, \text for words with spaces and \max for a known function name.
std::string upright(const std::string& t) { return mr(t, R"(<m:sty m:val="p"/>)"); }
std::string el(const std::string& name, const std::string& inner) {
  return "<m:" + name + ">" + inner + "</m:" + name + ">";
}
std::string e(const std::string& inner) { return el("e", inner); }
// The control properties with their italic mark are added even when inner is empty, so cases using
// this also check that formatting data inside a property block does not reach the output.
std::string pr(const std::string& name, const std::string& inner) {
  return el(name + "Pr", inner + R"(<m:ctrlPr><w:rPr><w:i/></w:rPr></m:ctrlPr>)");
}
std::string val(const std::string& prop, const std::string& v) { return "<m:" + prop + " m:val=\"" + v + "\"/>"; }
// Without a type the property block is left out entirely, which must read as an ordinary fraction
// with a bar.
std::string frac(const std::string& num, const std::string& den, const std::string& type = "") {
  return el("f", (type.empty() ? "" : pr("f", val("type", type))) + el("num", num) + el("den", den));
}
// The property block is written even without props; with no delimiter characters in it the result
// is a pair of parentheses. The caller wraps each element in e, and several elements are joined by
// a separator.
std::string delim(const std::string& inner, const std::string& props = "") {
  return el("d", pr("d", props) + inner);
}
// No namespaces are declared here, so the result is only usable inside a document that declares
// them; latex writes its own root instead.
std::string oMath(const std::string& inner) { return "<m:oMath>" + inner + "</m:oMath>"; }

// The math namespace is a parameter so that one test can swap in the strict one. The w namespace
// is declared in any case because the runs built by mr carry w elements.
d::Formula latex(const std::string& fragment, const std::string& ns = kNsMath) {
  const std::string xml = "<m:oMath" + ns +
                          R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)" + fragment +
                          "</m:oMath>";
  auto doc = tolvane::io::XmlDocument::parse(xml, "prueba");
  return d::omml_to_latex(doc.root());
}

struct Case {
  const char* name;
  std::string omml;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name; without it a
// failing parameter would be shown as a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Omml : public ::testing::TestWithParam<Case> {};

TEST_P(Omml, WritesLatex) {
  const d::Formula f = latex(GetParam().omml);
  EXPECT_EQ(f.latex, GetParam().expected);
  // The right text is not enough: an unknown construct is also written out, as its bare text, and
  // only this flag tells the two apart.
  EXPECT_TRUE(f.recognized);
}

// A command is followed by a space only where a letter comes next, since the letter would
// otherwise join its name: \alpha x, but \leq\infty. A Greek capital shaped like a Latin one is
// written as the Latin letter, and a symbol with no command, like ⊻, stays as it is. Styled
// Unicode letters give the same commands as a style property, each letter wrapped on its own, as
// in \mathbb{A}\mathbb{R}.
INSTANTIATE_TEST_SUITE_P(
    Runs, Omml,
    ::testing::Values(
        Case{"text", mr("x+1=y"), "x+1=y"},
        Case{"spaces_dropped", mr("a = b + c"), "a=b+c"},
        Case{"greek_and_letter", mr("αx"), "\\alpha x"},
        Case{"operators", mr("x≤∞, y≠±z×w"), "x\\leq\\infty,y\\neq\\pm z\\times w"},
        Case{"greek_capital", mr("ΩΑ"), "\\Omega A"},
        Case{"no_command_stays", mr("x⊻y"), "x⊻y"},
        Case{"latex_special_characters", mr("5$ {a}_#%"), "5\\$\\{a\\}\\_\\#\\%"},
        Case{"invisibles_dropped", mr("f\u2061x\u2062y"), "fxy"},
        Case{"bold", mr("v", val("sty", "b")), "\\mathbf{v}"},
        Case{"bold_greek", mr("α", val("sty", "b")), "\\boldsymbol{\\alpha}"},
        Case{"bold_italic", mr("v", val("sty", "bi")), "\\boldsymbol{v}"},
        Case{"upright", upright("dx"), "\\mathrm{dx}"},
        Case{"upright_digits", upright("2"), "2"},
        Case{"upright_words", upright("en otro caso"), "\\text{en otro caso}"},
        Case{"upright_function_name", upright("max"), "\\max"},
        Case{"double_struck", mr("R", val("scr", "double-struck")), "\\mathbb{R}"},
        Case{"calligraphic", mr("L", val("scr", "script")), "\\mathcal{L}"},
        Case{"fraktur", mr("g", val("scr", "fraktur")), "\\mathfrak{g}"},
        Case{"sans", mr("A", val("scr", "sans-serif")), "\\mathsf{A}"},
        Case{"normal_text", mr("if x", "<m:nor/>"), "\\text{if x}"},
        Case{"normal_text_with_special_characters", mr("C:\\{a}", "<m:nor/>"), "\\text{C:\\textbackslash{}\\{a\\}}"},
        Case{"math_italic", mr("𝑥𝑦"), "xy"},
        Case{"math_bold", mr("𝐯"), "\\mathbf{v}"},
        Case{"double_struck_unicode", mr("𝔸ℝ"), "\\mathbb{A}\\mathbb{R}"},
        Case{"greek_italic_unicode", mr("𝛼"), "\\alpha"},
        Case{"planck_h", mr("ℎ"), "h"},
        Case{"primes", mr("f′"), "f'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Several cases leave properties out to fix the defaults: an n-ary operator is an integral, an
// accent is a hat, a bar lies below and a group character is a brace below. Delimiters get \left
// and \right only around tall content such as a fraction or matrix, and an empty closing one
// becomes \right. because LaTeX needs the pair. Parentheses around a lone fraction without a bar
// turn into \binom and are not written again. An ampersand aligns inside an equation array, giving
// aligned instead of gathered, and is escaped elsewhere. Inserted text is kept and deleted text
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Constructs, Omml,
    ::testing::Values(
        Case{"fraction", frac(mr("a"), mr("b")), "\\frac{a}{b}"},
        Case{"linear_fraction", frac(mr("i"), mr("2"), "lin"), "i/2"},
        Case{"linear_fraction_groups", frac(mr("a+b"), mr("c"), "lin"), "{a+b}/c"},
        Case{"skewed_fraction", frac(mr("a"), mr("b"), "skw"), "{}^{a}/{}_{b}"},
        Case{"fraction_without_bar", frac(mr("a"), mr("b"), "noBar"), "\\genfrac{}{}{0pt}{}{a}{b}"},
        Case{"subscript", el("sSub", pr("sSub", "") + e(mr("x")) + el("sub", mr("i"))), "x_{i}"},
        Case{"superscript", el("sSup", e(mr("x")) + el("sup", mr("2"))), "x^{2}"},
        Case{"long_base_grouped", el("sSup", e(mr("ab")) + el("sup", mr("2"))), "{ab}^{2}"},
        Case{"base_in_parentheses", el("sSup", e(delim(e(mr("x+y")))) + el("sup", mr("2"))), "(x+y)^{2}"},
        Case{"subscript_and_superscript", el("sSubSup", e(mr("x")) + el("sub", mr("i")) + el("sup", mr("2"))),
             "x_{i}^{2}"},
        Case{"prescripts", el("sPre", el("sub", mr("a")) + el("sup", mr("b")) + e(mr("X"))), "{}_{a}^{b}X"},
        Case{"root", el("rad", pr("rad", val("degHide", "1")) + el("deg", "") + e(mr("x"))), "\\sqrt{x}"},
        Case{"root_with_degree", el("rad", el("deg", mr("3")) + e(mr("x"))), "\\sqrt[3]{x}"},
        Case{"sum", el("nary", pr("nary", val("chr", "∑")) + el("sub", mr("k=1")) + el("sup", mr("n")) + e(mr("k"))),
             "\\sum_{k=1}^{n}k"},
        Case{"default_integral", el("nary", el("sub", mr("0")) + el("sup", mr("1")) + e(mr("f"))),
             "\\int_{0}^{1}f"},
        Case{"contour_integral",
             el("nary", pr("nary", val("chr", "∮") + val("supHide", "1")) + el("sub", mr("C")) + el("sup", "") +
                            e(mr("F"))),
             "\\oint_{C}F"},
        Case{"product", el("nary", pr("nary", val("chr", "∏")) + el("sub", mr("i")) + el("sup", "") + e(mr("x"))),
             "\\prod_{i}x"},
        Case{"union_intersection",
             el("nary", pr("nary", val("chr", "⋃")) + el("sub", mr("i")) + el("sup", "") + e(mr("A"))) +
                 el("nary", pr("nary", val("chr", "⋂")) + el("sub", mr("j")) + el("sup", "") + e(mr("B"))),
             "\\bigcup_{i}A\\bigcap_{j}B"},
        Case{"parentheses", delim(e(mr("x+y"))), "(x+y)"},
        Case{"brackets", delim(e(mr("x")), val("begChr", "[") + val("endChr", "]")), "[x]"},
        Case{"separators", delim(e(mr("a")) + e(mr("b"))), "(a|b)"},
        Case{"own_separator", delim(e(mr("a")) + e(mr("b")), val("sepChr", ",")), "(a,b)"},
        Case{"absolute_value", delim(e(mr("x")), val("begChr", "|") + val("endChr", "|")), "|x|"},
        Case{"angle_brackets", delim(e(mr("x")), val("begChr", "⟨") + val("endChr", "⟩")), "\\langle x\\rangle"},
        Case{"grow_with_fraction", delim(e(frac(mr("1"), mr("n")))), "\\left(\\frac{1}{n}\\right)"},
        Case{"binomial", delim(e(frac(mr("n"), mr("k"), "noBar"))), "\\binom{n}{k}"},
        Case{"accent", el("acc", e(mr("x"))), "\\hat{x}"},
        Case{"tilde", el("acc", pr("acc", val("chr", "\u0303")) + e(mr("x"))), "\\tilde{x}"},
        Case{"vector", el("acc", pr("acc", val("chr", "\u20D7")) + e(mr("v"))), "\\vec{v}"},
        Case{"dot", el("acc", pr("acc", val("chr", "\u0307")) + e(mr("x"))), "\\dot{x}"},
        Case{"wide_hat", el("acc", e(mr("AB"))), "\\widehat{AB}"},
        Case{"bar_below", el("bar", e(mr("x"))), "\\underline{x}"},
        Case{"bar_above", el("bar", pr("bar", val("pos", "top")) + e(mr("AB"))), "\\overline{AB}"},
        Case{"brace_below", el("groupChr", e(mr("a+b"))), "\\underbrace{a+b}"},
        Case{"brace_above", el("groupChr", pr("groupChr", val("chr", "⏞") + val("pos", "top")) + e(mr("a+b"))),
             "\\overbrace{a+b}"},
        Case{"brace_with_label", el("limLow", e(el("groupChr", e(mr("a+b")))) + el("lim", mr("n"))),
             "\\underbrace{a+b}_{n}"},
        Case{"border_box", el("borderBox", e(mr("E=m") + el("sSup", e(mr("c")) + el("sup", mr("2"))))),
             "\\boxed{E=mc^{2}}"},
        Case{"box", el("box", e(mr("dx"))), "dx"},
        Case{"hidden_phantom", el("phant", pr("phant", val("show", "0")) + e(mr("x"))), "\\phantom{x}"},
        Case{"visible_phantom", el("phant", e(mr("x"))), "x"},
        Case{"function", el("func", el("fName", upright("sin")) + e(mr("θ"))), "\\sin\\theta"},
        Case{"function_and_letter", el("func", el("fName", upright("cos")) + e(mr("ω"))) + mr("t"), "\\cos\\omega t"},
        Case{"function_without_command", el("func", el("fName", upright("arcsinh")) + e(mr("x"))),
             "\\operatorname{arcsinh}x"},
        Case{"function_with_parentheses", el("func", el("fName", upright("tan")) + e(delim(e(frac(mr("i"), mr("2"), "lin"))))),
             "\\tan(i/2)"},
        Case{"function_with_power",
             el("func", el("fName", el("sSup", e(upright("sin")) + el("sup", mr("2")))) + e(mr("x"))), "\\sin^{2}x"},
        Case{"limit",
             el("func", el("fName", el("limLow", e(upright("lim")) + el("lim", mr("n→∞")))) +
                            e(el("sSub", e(mr("a")) + el("sub", mr("n"))))),
             "\\lim_{n\\rightarrow\\infty}a_{n}"},
        Case{"limit_above", el("limUpp", e(mr("=")) + el("lim", mr("def"))), "\\overset{def}{=}"},
        Case{"matrix", el("m", el("mr", e(mr("a")) + e(mr("b"))) + el("mr", e(mr("c")) + e(mr("d")))),
             "\\begin{matrix}a&b\\\\c&d\\end{matrix}"},
        Case{"matrix_in_parentheses", delim(e(el("m", el("mr", e(mr("1")) + e(mr("0")))))),
             "\\left(\\begin{matrix}1&0\\end{matrix}\\right)"},
        Case{"aligned_equations", el("eqArr", e(mr("x&amp;=1")) + e(mr("y&amp;=2"))),
             "\\begin{aligned}x&=1\\\\y&=2\\end{aligned}"},
        Case{"cases",
             delim(e(el("eqArr", e(mr("1")) + e(mr("0")))), val("begChr", "{") + val("endChr", "")),
             "\\left\\{\\begin{gathered}1\\\\0\\end{gathered}\\right."},
        Case{"ampersand_outside_array", mr("a&amp;b"), "a\\&b"},
        Case{"nested", el("nary", pr("nary", val("chr", "∑")) + el("sub", mr("k=1")) + el("sup", mr("n")) +
                                       e(el("rad", pr("rad", val("degHide", "on")) + el("deg", "") +
                                                       e(frac(mr("1"), el("sSup", e(mr("k")) + el("sup", mr("2")))))))),
             "\\sum_{k=1}^{n}\\sqrt{\\frac{1}{k^{2}}}"},
        Case{"tracked_changes", mr("a") + "<w:ins w:id=\"1\">" + mr("+b") + "</w:ins><w:del w:id=\"2\">" + mr("+c") +
                                     "</w:del><w:bookmarkStart w:id=\"3\" w:name=\"x\"/>",
             "a+b"}),
    [](const auto& info) { return std::string(info.param.name); });

// What other producers write (LibreOffice, pandoc) and Word's own less
// common characters.
const std::string kFracAB = frac(mr("a"), mr("b"));
// Puts the mark in an upper limit instead of an accent element. An accent character there must
// still read as the accent, so "^" over x gives \hat{x} and over AB gives \widehat{AB}, while
// ordinary text such as def stays an \overset.
std::string over(const std::string& base, const std::string& mark) { return el("limUpp", e(mr(base)) + el("lim", mr(mark))); }
std::string under(const std::string& base, const std::string& mark) {
  return el("limLow", e(mr(base)) + el("lim", mr(mark)));
}

// Function names are recognised in plain runs too, but only as whole words: "sin x" becomes \sin
// x, while "using" keeps its letters although it contains sin. An unknown name becomes
// \operatorname when the invisible application sign U+2061 follows it, as with arcsinh. Styles are
// applied piece by piece, so upright "x≤1" wraps only the x and bold "v+w" leaves the plus
// outside. Look-alike bars and angle brackets from different code points end in the same commands,
// with \left and \right added around a fraction.
INSTANTIATE_TEST_SUITE_P(
    Producers, Omml,
    ::testing::Values(
        Case{"determinant_bars", delim(e(kFracAB), val("begChr", "∣") + val("endChr", "∣")),
             "\\left\\vert\\frac{a}{b}\\right\\vert"},
        Case{"norm", delim(e(mr("x")), val("begChr", "∥") + val("endChr", "∥")), "\\Vert x\\Vert"},
        Case{"tall_norm", delim(e(kFracAB), val("begChr", "‖") + val("endChr", "‖")),
             "\\left\\Vert\\frac{a}{b}\\right\\Vert"},
        Case{"word_angle_brackets", delim(e(kFracAB), val("begChr", "\u2329") + val("endChr", "\u232A")),
             "\\left\\langle\\frac{a}{b}\\right\\rangle"},
        Case{"word_angle_brackets_in_text", mr("\u2329x\u232A"), "\\langle x\\rangle"},
        Case{"hat_above", over("x", "^"), "\\hat{x}"},
        Case{"combining_hat_above", over("x", "\u0302"), "\\hat{x}"},
        Case{"dot_above", over("x", "˙"), "\\dot{x}"},
        Case{"tilde_above", over("x", "~"), "\\tilde{x}"},
        Case{"check_above", over("x", "ˇ"), "\\check{x}"},
        Case{"breve_above", over("x", "˘"), "\\breve{x}"},
        Case{"overline_character", over("x", "‾"), "\\bar{x}"},
        Case{"overline_wide", over("AB", "‾"), "\\overline{AB}"},
        Case{"wide_hat_above", over("AB", "^"), "\\widehat{AB}"},
        Case{"brace_below", under("a+b", "⏟"), "\\underbrace{a+b}"},
        Case{"underline", under("x", "_"), "\\underline{x}"},
        Case{"text_above_stays_text", over("=", "def"), "\\overset{def}{=}"},
        Case{"limit_in_a_plain_run", under("lim", "n→∞"), "\\lim_{n\\rightarrow\\infty}"},
        Case{"letters_below_stay_letters", under("x", "ab"), "\\underset{ab}{x}"},
        Case{"accent_check", el("acc", pr("acc", val("chr", "ˇ")) + e(mr("x"))), "\\check{x}"},
        Case{"accent_bar_wide", el("acc", pr("acc", val("chr", "\u0304")) + e(mr("AB"))), "\\overline{AB}"},
        Case{"function_in_plain_run", mr("sin x"), "\\sin x"},
        Case{"max_in_plain_run", mr("max") + el("sSub", e(mr("i")) + el("sub", mr("x"))), "\\max i_{x}"},
        Case{"modulo", mr("x mod n"), "x\\bmod n"},
        Case{"upright_modulo", upright("x mod n"), "\\mathrm{x}\\bmod\\mathrm{n}"},
        Case{"application_sign", mr("arcsinh\u2061") + mr("x"), "\\operatorname{arcsinh}x"},
        Case{"words_are_not_functions", mr("using"), "using"},
        Case{"upright_minus", upright("−"), "-"},
        Case{"upright_relation", upright("≤"), "\\leq"},
        Case{"upright_sum", upright("∑"), "\\sum"},
        Case{"upright_letters_only", upright("x≤1"), "\\mathrm{x}\\leq1"},
        Case{"bold_operator", mr("v+w", val("sty", "b")), "\\mathbf{v}+\\mathbf{w}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Omml, ALongRunOfLettersIsWrittenWhole) {
  const std::string letters(50000, 'a');
  // The run holds no word that could become a command, so its 50,000 letters must come back
  // unchanged.
  EXPECT_EQ(latex(mr(letters)).latex, letters);
  // Here the only addition is the space that ends \alpha before the first letter.
  EXPECT_EQ(latex(mr("α" + letters)).latex, "\\alpha " + letters);
}

TEST(Omml, AnUnknownConstructKeepsItsTextAndIsReported) {
  // The made-up element stands for any construct the converter does not know. Its children's text
  // is joined in document order, and the deletion is still honoured on this path, so the c must
  // not appear.
  const d::Formula f = latex(mr("x=") + el("novedad", el("e", mr("a")) + el("e", mr("b")) + "<w:del w:id=\"1\">" +
                                                         mr("c") + "</w:del>"));
  EXPECT_EQ(f.latex, "x=ab");
  // The text survives, but the flag has to turn false so that a document conversion can warn about
  // it.
  EXPECT_FALSE(f.recognized);
}

TEST(Omml, NestingBeyondAnyRealEquationIsWrittenAsText) {
  std::string inner = mr("x");
  // Each pass makes the previous result the base of a new superscript, so x ends up 100 levels
  // deep and the exponents follow it from the inside out.
  for (int k = 0; k < 100; ++k) inner = el("sSup", e(inner) + el("sup", mr("2")));
  const d::Formula f = latex(inner);
  EXPECT_FALSE(f.recognized);
  // In proper LaTeX x would be followed by ^{2}; "x22" can only arise where the innermost levels
  // were flattened to their text, x and then one 2 after another.
  EXPECT_NE(f.latex.find("x22"), std::string::npos);
  // Written out in full, a level adds about six characters, the braces and ^{2}, or some 600 for
  // 100 levels. The bound leaves room for that but would catch output that multiplies with depth.
  EXPECT_LT(f.latex.size(), 2000u);
}

TEST(Omml, TheStrictVocabularyReadsTheSame) {
  const d::Formula f =
      latex(frac(mr("a"), mr("b")), R"( xmlns:m="http://purl.oclc.org/ooxml/officeDocument/math")");
  EXPECT_EQ(f.latex, "\\frac{a}{b}");
}

// ---- Equations in a converted document ------------------------------------

tolvane::postprocess::ConversionResult convert_with_math(const TempFolder& c, const std::string& body,
                                                          const std::string& footnotes = "") {
  // The shared builder declares no math namespace, so it has to be added to the root before the
  // body's m elements can be parsed.
  std::string doc = document(body);
  // 11 is the length of the opening "<w:document", so the declaration lands right after the
  // element name. The search must succeed, which holds because document() begins with that text.
  doc.insert(doc.find("<w:document") + 11, kNsMath);
  const fs::path docx_path = c.dir() / "ecuaciones.docx";
  ZipMembers parts{{"word/document.xml", doc}};
  // A body that refers to notes needs this argument; with an empty one the package has no
  // footnotes part.
  if (!footnotes.empty()) {
    std::string n = notes("footnotes", footnotes);
    // The same splice for the notes root, whose opening text is 12 characters long. Each part is
    // parsed as XML of its own, so the declaration in the main document does not carry over.
    n.insert(n.find("<w:footnotes") + 12, kNsMath);
    parts.push_back({"word/footnotes.xml", n});
  }
  // The package must be on disk before the conversion, which takes a path. Both the file and the
  // output folder lie in the test's temporary folder, so c has to outlive this call.
  write_zip(docx_path, parts);
  return tolvane::converters::docx_to_markdown(docx_path, c.dir());
}

// Takes the DocCase rows of the package builder, whose body is the content of w:body and not a
// whole document.
class EquationsInWord : public ::testing::TestWithParam<DocCase> {};

TEST_P(EquationsInWord, KeepsTheMath) {
  TempFolder c;
  auto res = convert_with_math(c, GetParam().body);
  EXPECT_EQ(res.text, GetParam().expected);
  // Known constructs must convert without warnings; the warning for unknown ones has its own test
  // below.
  EXPECT_TRUE(res.avisos.empty());
}

const std::string kAlpha = oMath(mr("α"));
// Two sibling constructs and a run in one equation, which come out joined as e_{x}=e\cos\omega.
const std::string kOrbit = oMath(el("sSub", e(mr("e")) + el("sub", mr("x"))) + mr("=e") +
                                  el("func", el("fName", upright("cos")) + e(mr("ω"))));

// An equation amid text is written between single dollars, and one that is alone in its paragraph,
// blank runs aside, between double ones. Block equations that share a paragraph become separate
// blocks. List items and table cells stay inline even for a block equation, since a block would
// break the row or item. In a cell the bars of |x| are escaped as well, because a bare bar would
// end the cell. A literal dollar is escaped only where its paragraph also holds an equation:
// "Cuesta $5" alone is left as it is.
INSTANTIATE_TEST_SUITE_P(
    Document, EquationsInWord,
    ::testing::Values(
        // The bold run around the symbol closes its own span; no empty
        // markers are left where the equation stands.
        DocCase{"inline_with_emphasis",
                "<w:p>" + r("Sea ", "<w:b/>") + kAlpha + r(" la posición", "<w:b/>") + r(" en la órbita: ") +
                    kOrbit + r(".") + "</w:p>",
                "**Sea** $\\alpha$ **la posición** en la órbita: $e_{x}=e\\cos\\omega$."},
        DocCase{"run_holding_only_the_equation",
                "<w:p><w:r><w:rPr><w:i/></w:rPr>" + kAlpha + "</w:r>" + r(" is named position on orbit.") + "</w:p>",
                "$\\alpha$ is named position on orbit."},
        DocCase{"no_escapes_inside_and_dollar_outside",
                "<w:p>" + r("Cuesta $5 y a_b* ") + oMath(el("sSub", e(mr("a")) + el("sub", mr("b"))) + mr("*c")) +
                    "</w:p>",
                "Cuesta \\$5 y a_b\\* $a_{b}*c$"},
        DocCase{"dollar_without_equation_stays", p("Cuesta $5"), "Cuesta $5"},
        DocCase{"equation_paragraph",
                p("Antes") + "<w:p><m:oMathPara>" + pr("oMathPara", "") +
                    oMath(frac(mr("a"), mr("b")) + mr("=c")) + "</m:oMathPara></w:p>" + p("Después"),
                "Antes\n\n$$\\frac{a}{b}=c$$\n\nDespués"},
        DocCase{"paragraph_with_only_an_equation", "<w:p><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>" + kAlpha + "</w:p>",
                "$$\\alpha$$"},
        DocCase{"several_equations_in_one_block",
                "<w:p><m:oMathPara>" + oMath(mr("a=1")) + oMath(mr("b=2")) + "</m:oMathPara></w:p>",
                "$$a=1$$\n\n$$b=2$$"},
        DocCase{"text_and_block_in_one_paragraph",
                "<w:p>" + r("Donde:") + "<m:oMathPara>" + oMath(mr("a=1")) + "</m:oMathPara></w:p>",
                "Donde:\n$$a=1$$"},
        DocCase{"list_item",
                "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>" + r("raíz ") +
                    oMath(el("rad", el("deg", "") + e(mr("2")))) + "</w:p>",
                "1. raíz $\\sqrt{2}$"},
        DocCase{"list_with_block",
                "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><m:oMathPara>" +
                    oMath(mr("x")) + "</m:oMathPara></w:p>",
                "1. $x$"},
        DocCase{"table",
                "<w:tbl><w:tr><w:tc><w:p>" + r("f") + "</w:p></w:tc><w:tc><w:p>" + r("valor") +
                    "</w:p></w:tc></w:tr><w:tr><w:tc><w:p>" + r("módulo") + "</w:p></w:tc><w:tc><w:p><m:oMathPara>" +
                    oMath(delim(e(mr("x")), val("begChr", "|") + val("endChr", "|"))) +
                    "</m:oMathPara></w:p></w:tc></w:tr></w:tbl>",
                "| f | valor |\n| --- | --- |\n| módulo | $\\|x\\|$ |"},
        DocCase{"in_a_hyperlink",
                "<w:p><w:bookmarkStart w:name=\"eq\"/><w:hyperlink w:anchor=\"eq\">" + kAlpha + "</w:hyperlink></w:p>",
                "<a id=\"eq\"></a>[$\\alpha$](#eq)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EquationsInWord, AnUnknownConstructGivesOneWarning) {
  TempFolder c;
  // Used in two paragraphs below, so the document holds the unknown construct twice.
  const std::string odd = oMath(mr("x=") + el("novedad", mr("a")));
  auto res = convert_with_math(c, "<w:p>" + r("uno ") + odd + "</w:p><w:p>" + r("dos ") + odd + "</w:p>");
  // Both equations keep their text between dollars despite the unknown element, so nothing is lost
  // from the document.
  EXPECT_EQ(res.text, "uno $x=a$\n\ndos $x=a$");
  // Two faulty equations yield one warning, not one each. This is an ASSERT because the next line
  // reads the first element, which must exist.
  ASSERT_EQ(res.avisos.size(), 1u);
  EXPECT_EQ(res.avisos[0], "ecuación de Word con una construcción no reconocida: revisa el original");
}

// A "$" of a note's text is escaped when the note holds math, as in a
// paragraph, and left alone otherwise.
TEST(EquationsInWord, ANoteKeepsItsEquationsInline) {
  TempFolder c;
  // Two notes are referenced from one paragraph: the first holds a block equation between two runs
  // of text, the second only text with a dollar.
  auto res = convert_with_math(c, "<w:p>" + r("Texto") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>" +
                                      r(" y") + "<w:r><w:footnoteReference w:id=\"2\"/></w:r></w:p>",
                                "<w:footnote w:id=\"1\"><w:p>" + r("Con ") + "<m:oMathPara>" +
                                    oMath(el("sSup", e(mr("x")) + el("sup", mr("2")))) + "</m:oMathPara>" +
                                    r(" al cuadrado, $5") + "</w:p></w:footnote>" +
                                    "<w:footnote w:id=\"2\"><w:p>" + r("Cuesta $5") + "</w:p></w:footnote>");
  // The block equation is written with single dollars, since the note is placed inside the
  // sentence as ^[...]. Escaping is decided note by note: the second keeps its bare dollar
  // although the first, in the same part and the same output paragraph, has math.
  EXPECT_EQ(res.text, "Texto ^[Con $x^{2}$ al cuadrado, \\$5] y ^[Cuesta $5]");
}

}  // namespace
