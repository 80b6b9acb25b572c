// HTML to Markdown: each construct, the escaping rules, encodings, and
// input that is malformed or absurdly deep.
#include "general/html/html.hpp"

#include <gtest/gtest.h>

#include <string>

#include "general/html/html_nesting.hpp"
#include "../reading.hpp"

using tolvane::general::declared_html_encoding;
using tolvane::general::html_bytes_to_markdown;
using tolvane::general::html_to_markdown;
using tolvane::general::HtmlImage;
using tolvane::general::HtmlOptions;
using tolvane::general::kMaxAttributes;
using tolvane::general::limit_html_nesting;
using tolvane::testing::read_bytes;
using tolvane::testing::ScratchDir;

namespace {

// One conversion: what is printed when it fails, the input, and the complete expected output. The
// output is compared whole, so a stray blank line or a trailing newline counts as a failure.
struct Case {
  const char* what;
  const char* html;
  const char* markdown;
};

// Blocks are expected one blank line apart, with no newline at the end. Several inputs leave out
// end tags or nest them wrongly on purpose, because the result then depends on the parser's
// repairs.
const Case kConstructs[] = {
    {"head, scripts, styles, noscript and templates dropped",
     "<html><head><title>T</title><style>p{}</style></head><body><script>x()</script>"
     "<noscript>n</noscript><template><p>t</p></template><p>Texto</p></body></html>",
     "Texto"},
    {"headings as ATX headings, on one line",
     "<h1>Uno</h1><h3>Tres\n partes</h3><h6>Seis</h6>", "# Uno\n\n### Tres partes\n\n###### Seis"},
    {"a heading ending in # keeps it", "<h2>Canal #</h2>", "## Canal \\#"},
    {"paragraphs, white space collapsed as browsers do",
     "<p>  Uno\n\t dos   tres </p>\n\n<p>cuatro</p>", "Uno dos tres\n\ncuatro"},
    {"a no-break space is not collapsed", "<p>a&nbsp;&nbsp;b</p><p>&nbsp;</p><p>c</p>",
     "a\u00a0\u00a0b\n\nc"},
    {"divisions on lines of their own, paragraphs apart",
     "<div>uno</div><div>dos<br></div><div><br></div><div>tres<p>cuatro</p></div><div>cinco</div>",
     "uno\ndos\n\ntres\n\ncuatro\n\ncinco"},
    {"line breaks as line breaks", "<p>uno<br>dos <br/> tres<br><br>cuatro</p>",
     "uno\ndos\ntres\n\ncuatro"},
    {"emphasis, strong and strikethrough",
     "<p><em>a</em> <i>b</i> <strong>c</strong> <b>d</b> <del>e</del> <s>f</s></p>",
     "*a* *b* **c** **d** ~~e~~ ~~f~~"},
    {"blanks inside emphasis move outside it", "<p>x<b> negrita </b>y</p>", "x **negrita** y"},
    {"no-break spaces too, or the marker would not open",
     "<p>GUI<i>&nbsp;<b>Oxyd</b></i></p>", "GUI\u00a0***Oxyd***"},
    {"emphasis inside itself is not doubled", "<p><b>a <strong>b</strong></b></p>", "**a b**"},
    {"empty emphasis leaves nothing", "<p>a<b> </b>b</p>", "a b"},
    {"inline code as written, fenced past its backticks",
     "<p>Usa <code>max_retry_count * 2</code> o <code>a`b</code> o <kbd>`x</kbd></p>",
     "Usa `max_retry_count * 2` o ``a`b`` o `` `x ``"},
    {"pre as fenced code with the language of its class",
     "<pre><code class=\"hl language-python\">def f(a_b):\n    return *a_b\n</code></pre>",
     "```python\ndef f(a_b):\n    return *a_b\n```"},
    {"pre without a language, line breaks from br",
     "<pre>uno<br>  dos</pre>", "```\nuno\n  dos\n```"},
    {"unordered and ordered lists with start numbers, nested and indented",
     "<ul><li>uno<ul><li>uno.a</li><li>uno.b</li></ul></li><li>dos</li></ul>"
     "<ol start=\"7\"><li>siete</li><li>ocho<ol><li>x</li></ol></li></ol>",
     "- uno\n  - uno.a\n  - uno.b\n- dos\n\n7. siete\n8. ocho\n   1. x"},
    {"an item's value sets its number", "<ol><li>a<li value=10>b<li>c</ol>", "1. a\n10. b\n11. c"},
    {"a list item of several paragraphs", "<ul><li><p>a</p><p>b</p></li><li>c</li></ul>",
     "- a\n\n  b\n- c"},
    {"block quotes, nested", "<blockquote><p>uno</p><blockquote>dos</blockquote></blockquote>",
     "> uno\n>\n> > dos"},
    {"horizontal rules", "<p>a</p><hr><p>b</p>", "a\n\n---\n\nb"},
    {"links with their targets as written",
     "<p>Ver <a href=\"https://example.com/a_b?x=1&amp;y=2\">la guía</a> y "
     "<a href=\"docs/manual de uso.html\">manual</a> y <a name=\"ancla\">ancla</a>.</p>",
     "Ver [la guía](https://example.com/a_b?x=1&y=2) y [manual](<docs/manual de uso.html>) y ancla."},
    {"brackets in a link's text are escaped unless paired",
     "<a href=\"x\">[1] nota</a> <a href=\"y\">a] b</a>", "[[1] nota](x) [a\\] b](y)"},
    {"images with their alt text, sources as they are",
     "<p><img src=\"fig/a.png\" alt=\"Figura [1]\"> <img src=\"data:image/png;base64,iVBO Rw0K\" "
     "alt=\"x\"></p>",
     "![Figura \\[1\\]](fig/a.png) ![x](data:image/png;base64,iVBORw0K)"},
    {"tables: the first row is the header, | escaped, breaks as <br>",
     "<table><tr><th>Nombre</th><th>Valor</th></tr>"
     "<tr><td>a|b</td><td>uno<br>dos</td></tr><tr><td>solo</td></tr></table>",
     "| Nombre | Valor |\n| --- | --- |\n| a\\|b | uno <br> dos |\n| solo |   |"},
    {"tables: thead first, colspans and rowspans expanded with empty cells",
     "<table><thead><tr><td>a</td><td>b</td><td>c</td></tr></thead>"
     "<tbody><tr><td colspan=\"2\">ancha</td><td rowspan=\"2\">alta</td></tr>"
     "<tr><td>x</td><td>y</td></tr></tbody></table>",
     "| a | b | c |\n| --- | --- | --- |\n| ancha |   | alta |\n| x | y |   |"},
    {"a table holding a table is layout: its cells read as blocks",
     "<table><tr><td><p>Hola</p></td><td><table><tr><td>k</td><td>v</td></tr></table></td></tr></table>",
     "Hola\n\n| k | v |\n| --- | --- |"},
    {"definition lists as bold term and indented definition",
     "<dl><dt>Clave</dt><dd>Lo que abre</dd><dt>Valor</dt><dd>Lo que vale</dd></dl>",
     "**Clave**\n  Lo que abre\n\n**Valor**\n  Lo que vale"},
    {"unclosed and misnested tags mended as a browser would",
     "<p>uno<p>dos <b>tres <i>cuatro</b> cinco</i>", "uno\n\ndos **tres *cuatro*** *cinco*"},
};

TEST(HtmlToMarkdown, EachConstruct) {
  // A failed EXPECT does not stop the loop, so one run reports all the broken cases, told apart by
  // their description.
  for (const Case& c : kConstructs) EXPECT_EQ(html_to_markdown(c.html), c.markdown) << c.what;
}

// Escaping depends on position as well as on the character. "- no" at the start of a line would
// become a list item and gets a backslash, while "c - d" inside a line, or "-x" without a space,
// stays as it is. A new case should cover both sides of its rule, since too many backslashes are
// as much a failure as too few.
const Case kEscapes[] = {
    {"markers that start a line",
     "<p># no</p><p>&gt; no</p><p>- no</p><p>+ no</p><p>1. no</p><p>12) no</p><p>---</p>",
     "\\# no\n\n\\> no\n\n\\- no\n\n\\+ no\n\n1\\. no\n\n12\\) no\n\n\\---"},
    {"the same characters elsewhere stay bare",
     "<p>a # b &gt; c - d + e 1. f #hashtag -x 2024.</p>",
     "a # b > c - d + e 1. f #hashtag -x 2024."},
    {"after a line break the line starts again", "<p>a<br>- b</p>", "a\n\\- b"},
    {"asterisks and backticks everywhere", "<p>2*3 y `x`</p>", "2\\*3 y \\`x\\`"},
    {"underscores by the selective rule",
     "<p>max_retry_count y _privado_ y una_sola</p><p>_solo</p>",
     "max_retry_count y \\_privado\\_ y una_sola\n\n_solo"},
    {"backslashes only before punctuation", "<p>C:\\Datos\\x y \\*</p>", "C:\\Datos\\x y \\\\\\*"},
    {"what would read as a tag or a reference", "<p>&lt;div&gt; a &lt; b &amp;amp; &amp; c</p>",
     "\\<div> a < b \\&amp; & c"},
};

TEST(HtmlToMarkdown, EscapesOnlyWhatMarkdownWouldMisread) {
  for (const Case& c : kEscapes) EXPECT_EQ(html_to_markdown(c.html), c.markdown) << c.what;
}

TEST(HtmlToMarkdown, ImagesResolvedByTheCallerOrLeftOut) {
  HtmlOptions options;
  // The callback stands in for a caller that can find some images. The bytes it returns are
  // embedded as a data URI, and the three bytes GIF become R0lG in base64. For nullopt the source
  // stays as written, as b.png shows.
  options.resolve_image = [](std::string_view src) -> std::optional<HtmlImage> {
    if (src == "img/a.gif") return HtmlImage{"", "GIF"};
    return std::nullopt;
  };
  EXPECT_EQ(html_to_markdown("<img src='img/a.gif' alt='a'><img src='b.png'>", options),
            "![a](data:image/gif;base64,R0lG)![](b.png)");
  // The resolver is still set and knows this image, yet neither the image nor its alt text comes
  // out: leaving images out takes precedence over resolving them.
  options.keep_images = false;
  EXPECT_EQ(html_to_markdown("<p>x<img src='img/a.gif' alt='a'></p>", options), "x");
}

TEST(HtmlToMarkdown, EncodingFromMarkMetaOrDetection) {
  // The label is mapped, not copied: web pages marked ISO-8859-1 are by standard read as
  // Windows-1252. The cases below also show names coming back in lower case, and an empty string
  // when nothing is declared.
  EXPECT_EQ(declared_html_encoding("<meta charset=\"ISO-8859-1\">"), "windows-1252");
  EXPECT_EQ(declared_html_encoding("<meta http-equiv=Content-Type content='text/html; charset=koi8-r'>"),
            "koi8-r");
  EXPECT_EQ(declared_html_encoding("<?xml version='1.0' encoding='Shift_JIS'?><p>"), "shift_jis");
  EXPECT_EQ(declared_html_encoding("<p>sin declarar</p>"), "");
  // "ñandú" in Windows-1252, declared.
  EXPECT_EQ(html_bytes_to_markdown("<meta charset=windows-1252><p>\xF1" "and\xFA</p>"), "ñandú");
  // Undeclared, or declared UTF-8 but not: found by detection.
  const std::string utf8 = "El niño pequeño cantó una canción en la montaña, año tras año; "
                           "¿qué más podía pedir el corazón?";
  // The literal is split after some escapes because a hex escape takes in all the hex digits that
  // follow it. Unsplit, \xF1 followed by the letter a would be read as one longer number.
  const std::string latin = "El ni\xF1o peque\xF1o cant\xF3 una canci\xF3n en la monta\xF1" "a, a\xF1o tras a\xF1o; "
                            "\xBFqu\xE9 m\xE1s pod\xED" "a pedir el coraz\xF3n?";
  EXPECT_EQ(html_bytes_to_markdown("<p>" + latin + "</p>"), utf8);
  // The F1 byte followed by a plain letter cannot be UTF-8, so the declaration is disproved by the
  // content and the result must match the undeclared page above.
  EXPECT_EQ(html_bytes_to_markdown("<meta charset=utf-8><p>" + latin + "</p>"), utf8);
  // A declared encoding reads bytes that are not UTF-8; bytes that are
  // stay UTF-8 whatever the page says (a page saved again).
  EXPECT_EQ(html_bytes_to_markdown("<meta charset=gb2312><p>\xD6\xD0\xCE\xC4</p>"), "中文");
  EXPECT_EQ(html_bytes_to_markdown("<meta charset=gb2312><p>中文</p>"), "中文");
  // The byte-order mark wins over the declaration.
  EXPECT_EQ(html_bytes_to_markdown("\xEF\xBB\xBF<meta charset=koi8-r><p>ñandú</p>"), "ñandú");
  // UTF-16 little endian with its mark: two bytes of mark and four characters of two bytes make
  // 10. The length has to be given, because a string built from the bare literal would stop at the
  // first zero byte.
  EXPECT_EQ(html_bytes_to_markdown(std::string("\xFF\xFE<\0p\0>\0\xF1\0", 10)), "ñ");
}

TEST(HtmlToMarkdown, XhtmlShorthandsDoNotSwallowThePage) {
  // An HTML parser ignores the slash in <title/> and <script/> and would take what follows as
  // their text, up to an end tag that never comes. The body text must survive that.
  EXPECT_EQ(html_to_markdown("<?xml version='1.0'?><html><head><title/><script src='a.js'/></head>"
                             "<body><p>Texto</p></body></html>"),
            "Texto");
}

TEST(HtmlToMarkdown, DeepNestingConvertsInLinearTime) {
  // 100,000 levels: no stack exhaustion and no quadratic parse; the text
  // inside survives.
  for (const char* tag : {"div", "b", "blockquote", "ul", "span", "table"}) {
    // No end tag is written, so the whole depth is still open when the text arrives. Only the
    // presence of the text is checked, since the Markdown around it differs from tag to tag.
    std::string html;
    for (int i = 0; i < 100000; ++i) html += std::string("<") + tag + ">";
    html += "fondo";
    const std::string md = html_to_markdown(html);
    EXPECT_NE(md.find("fondo"), std::string::npos) << tag;
  }
}

TEST(HtmlToMarkdown, TablesStopAtTheirCellBoundWithAWarning) {
  // Every cell spans 256 columns: 8,000 rows of a few bytes each would be
  // two million cells and more. The rows before the bound stay, with the
  // text after the table, and the warning names the first row left out.
  std::string html = "<table>";
  for (int i = 0; i < 8000; ++i) html += "<tr><td colspan=256>f" + std::to_string(i) + "</td></tr>";
  html += "</table><p>después</p>";
  tolvane::postprocess::Warnings avisos;
  HtmlOptions options;
  options.avisos = &avisos;
  const std::string md = html_to_markdown(html, options);
  // Labels start at f0, so f7812 is row 7,813. The 7,812 rows before it hold 7,812 x 256 =
  // 1,999,872 cells, still under two million, so this row is kept although it brings the total to
  // 2,000,128. The next one, f7813, is the first left out, and the warning counts it from one as
  // 7814.
  EXPECT_NE(md.find("| f7812 |"), std::string::npos);
  EXPECT_EQ(md.find("| f7813 |"), std::string::npos);
  EXPECT_NE(md.find("después"), std::string::npos);
  EXPECT_EQ(avisos, (tolvane::postprocess::Warnings{
                        "una tabla tiene más de 2 millones de celdas; se omitieron sus filas a partir de la 7814"}));

  // options still points at avisos, so the earlier warning has to go first. Taken literally, the
  // rowspan would mean 65,534 rows of 256 cells, over 16 million. No warning may appear, because a
  // span reaching past the last real row must not count as cells.
  avisos.clear();
  html_to_markdown("<table><tr><td colspan=256>a</td></tr><tr><td rowspan=65534>b</td></tr></table>", options);
  EXPECT_TRUE(avisos.empty());
}

TEST(HtmlToMarkdown, DeepQuotesAndListsStopRepeatingTheirPrefixes) {
  std::string html;
  for (int i = 0; i < 200; ++i) html += "<blockquote>";
  html += "<p>a</p><p>b</p>";
  const std::string md = html_to_markdown(html);
  // Of the 200 quotes only 32 levels are written, a prefix of 64 characters. Without such a cap,
  // each line would grow with the depth of the input.
  const std::string prefix = [] {
    std::string p;
    for (int i = 0; i < 32; ++i) p += "> ";
    return p;
  }();
  // The blank line between the two paragraphs carries the prefix without its last space, 63
  // characters, so that no line ends in white space.
  EXPECT_EQ(md, prefix + "a\n" + prefix.substr(0, prefix.size() - 1) + "\n" + prefix + "b");
}

TEST(HtmlNesting, DropsOnlyWhatIsTooDeepWithItsEndTags) {
  std::string storage;
  // With a limit of 2 the third div goes, together with one end tag, so the remaining pairs still
  // match. The paragraph comes after both have closed and is not affected.
  EXPECT_EQ(limit_html_nesting("<div><div><div>a</div></div></div><p>b", storage, 2),
            "<div><div>a</div></div><p>b");
  // Elements that close themselves or hold nothing do not count.
  const std::string flat = "<p>a<p>b<li>c<br><img src=x><td>d";
  EXPECT_EQ(limit_html_nesting(flat, storage, 1), flat);
  // Formatting left open beyond eight is dropped with its end tags, but
  // links left open close one another.
  std::string bold, anchors;
  // None of the 20 b elements is closed, so they pile up across paragraphs. Ids 0 to 7 are the
  // eight that are kept, and id 8 is the first to be dropped.
  for (int i = 0; i < 20; ++i) {
    bold += "<b id=" + std::to_string(i) + "><p>x";
    anchors += "<a name=" + std::to_string(i) + "><p>x";
  }
  EXPECT_EQ(limit_html_nesting(bold, storage).find("<b id=8>"), std::string_view::npos);
  EXPECT_NE(limit_html_nesting(bold, storage).find("<b id=7>"), std::string_view::npos);
  EXPECT_EQ(limit_html_nesting(anchors, storage), anchors);
  // A dropped start tag takes only an end tag of its own name with it.
  EXPECT_EQ(limit_html_nesting("<div><div><span>x</div></div>", storage, 2), "<div><div>x</div></div>");
  // Tags inside scripts, comments and quoted attributes are not tags.
  const std::string quoted = "<div title='<div>'><script>'<div>'</script><!-- <div> --></div>";
  // The outer div uses up the limit of 1, so taking any of the three other <div> texts for a tag
  // would drop it and change the string.
  EXPECT_EQ(limit_html_nesting(quoted, storage, 1), quoted);
}

// The parser takes quadratic time in a tag's attributes: those beyond the
// bound are dropped, the tag and its content kept.
TEST(HtmlNesting, DropsAttributesBeyondTheBound) {
  std::string storage;
  // Builds a start tag with n attributes, cycling through the three ways to write one: n = 3 gives
  // a0="x>y", b1=v and c2. The quoted value holds a > so that a scan ending the tag at the first >
  // would fail.
  const auto tag_of = [](std::size_t n, const char* close) {
    std::string t = "<td";
    for (std::size_t k = 0; k < n; ++k) t += k % 3 == 0 ? " a" + std::to_string(k) + "=\"x>y\"" :
                                             k % 3 == 1 ? " b" + std::to_string(k) + "=v" : " c" + std::to_string(k);
    return t + close;
  };
  const std::string within = tag_of(kMaxAttributes, ">x</td>");
  EXPECT_EQ(limit_html_nesting(within, storage), within);
  // Five attributes too many leave exactly the tag built with the maximum, so it is the last ones
  // that go and the order of the rest is kept. The next check does the same for a tag ending in
  // />, whose slash must stay.
  EXPECT_EQ(limit_html_nesting(tag_of(kMaxAttributes + 5, ">x</td>"), storage), within);
  EXPECT_EQ(limit_html_nesting(tag_of(kMaxAttributes + 1, "/>"), storage), tag_of(kMaxAttributes, "/>"));
  std::string many = "<p";
  // This goes through the whole conversion, not just the limiter, so it would become very slow if
  // the attributes reached the parser.
  for (int k = 0; k < 200000; ++k) many += " a" + std::to_string(k);
  many += ">texto</p>";
  EXPECT_EQ(tolvane::general::html_to_markdown(many), "texto");
}

TEST(HtmlNesting, CutsLongPagesOnlyBetweenBlocksInPlainBoxes) {
  std::string storage;
  std::vector<std::size_t> cuts;
  // The paragraphs inside the list item, the quote and the table cell must not give cuts: a piece
  // starting there would lose the marker or the row it belongs to. Blocks directly inside the div
  // or the section may start a piece.
  const std::string html =
      "<html><body><div><p>uno</p><ul><li><p>dos</p></ul><blockquote><p>tres</p></blockquote><table><tr><td><p>x</table>"
      "<section><h2>cuatro</h2></section></div>";
  limit_html_nesting(html, storage, 256, &cuts, 1);
  std::vector<std::string> starts;
  // A cut is an offset into the page. Four characters are enough to tell the starts apart: "<p>u"
  // is the paragraph uno, whereas dos would give "<p>d".
  for (const std::size_t c : cuts) starts.push_back(html.substr(c, 4));
  EXPECT_EQ(starts, (std::vector<std::string>{"<div", "<p>u", "<ul>", "<blo", "<tab", "<sec", "<h2>"}));
}

TEST(HtmlToMarkdown, LongPagesReadTheSameInPieces) {
  std::string html = "<html><head><title>t</title></head><body><div>";
  std::string expected;
  for (int i = 0; i < 30000; ++i) {
    // Each list starts at 3 again, so numbering carried over from one piece to the next would show
    // up in the comparison, as would a lost or doubled blank line where two pieces meet.
    html += "<p>Párrafo <b>" + std::to_string(i) + "</b> con texto de relleno.</p><ol start=3><li>x</ol>";
    if (i > 0) expected += "\n\n";
    expected += "Párrafo **" + std::to_string(i) + "** con texto de relleno.\n\n3. x";
  }
  // Guards the test itself: if the filler text were shortened, the page could fall below 2 MiB
  // (2,097,152 bytes) and no longer count as long.
  ASSERT_GT(html.size(), 2u << 20);
  EXPECT_EQ(html_to_markdown(html), expected);
}

TEST(HtmlReader, ReadsHtmlAndHtmFiles) {
  ScratchDir dir;
  // The ED byte is not UTF-8 here, so reading from a file must go through the same detection of
  // encodings as the byte conversion above.
  EXPECT_EQ(read_bytes(dir, "a.html", "<h1>T\xEDtulo</h1><p>uno</p>").text, "# Título\n\nuno");
  // Covers two edges at once: an extension in capitals is accepted, and an empty file gives empty
  // text instead of an error.
  EXPECT_EQ(read_bytes(dir, "b.HTM", "").text, "");
}

}  // namespace
