// XML: shown as written in a fenced block, except news feeds, which read
// as a page of items.
#include <gtest/gtest.h>

#include "../reading.hpp"

using tolvane::testing::read_bytes;
using tolvane::testing::ScratchDir;

namespace {

// Summaries go through the HTML conversion (emphasis kept, scripts
// dropped, Markdown escaped); titles keep only their text.
TEST(XmlReader, RssFeedReadsAsItsItems) {
  ScratchDir dir;
  // The raw string is broken off around "\xF3" because escapes mean nothing inside R"(...)". That
  // single byte is ó in ISO-8859-1 and would be malformed as UTF-8, so the title comes out right
  // only if the declared encoding is honoured.
  const char* rss = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/"><channel>
  <title>Noticias &amp; avisos</title>
  <description>Cambios del sistema</description>
  <item>
    <title>Nueva opci)" "\xF3" R"(n max_retry_count</title>
    <link>https://example.com/a</link>
    <pubDate>Mon, 06 Sep 2010 00:01:00 +0000</pubDate>
    <description>&lt;p&gt;Primer &lt;b&gt;p&#xE1;rrafo&lt;/b&gt;.&lt;/p&gt;&lt;p&gt;*Segundo*&lt;br/&gt;con salto&lt;/p&gt;&lt;script&gt;x()&lt;/script&gt;</description>
  </item>
  <item>
    <dc:date>2010-09-07</dc:date>
    <description><![CDATA[# no es un t&iacute;tulo]]></description>
  </item>
</channel></rss>)";
  // The second item has no title and no link: its heading becomes "Sin título" and the "Enlace:"
  // line is left out. Its CDATA hides &iacute; from the XML parser, so the í shows that the HTML
  // step decoded it.
  EXPECT_EQ(read_bytes(dir, "feed.xml", rss).text,
            "# Noticias & avisos\n\n"
            "Cambios del sistema\n\n"
            "## Nueva opción max_retry_count\n\n"
            "Fecha: Mon, 06 Sep 2010 00:01:00 +0000\n\n"
            "Enlace: https://example.com/a\n\n"
            "Primer **párrafo**.\n\n"
            "\\*Segundo\\*\ncon salto\n\n"
            "## Sin título\n\n"
            "Fecha: 2010-09-07\n\n"
            "\\# no es un título");
}

TEST(XmlReader, AtomFeedWithTextHtmlAndXhtmlContent) {
  ScratchDir dir;
  // The feed title is escaped twice: XML parsing turns "Bit&amp;aacute;cora" into
  // "Bit&aacute;cora", and because of type="html" a second decoding gives "Bitácora".
  const char* atom = R"(<feed xmlns="http://www.w3.org/2005/Atom">
  <title type="html">Bit&amp;aacute;cora</title>
  <entry>
    <title>_privado_ y público</title>
    <link rel="edit" href="https://example.com/edit/1"/>
    <link href="https://example.com/1"/>
    <published>2024-01-05T14:30:00Z</published>
    <content type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml"><p>Uno</p><p><strong>Dos</strong></p></div></content>
  </entry>
  <entry>
    <title>Segunda</title>
    <updated>2024-01-06T00:00:00Z</updated>
    <summary>Texto   llano</summary>
  </entry>
</feed>)";
  // The rel="edit" link comes first in the entry, yet the link without a rel is the one expected.
  // The date comes from <published> in one entry and from <updated> in the other, and the plain
  // summary keeps its three spaces.
  EXPECT_EQ(read_bytes(dir, "atom.xml", atom).text,
            "# Bitácora\n\n"
            "## \\_privado\\_ y público\n\n"
            "Fecha: 2024-01-05T14:30:00Z\n\n"
            "Enlace: https://example.com/1\n\n"
            "Uno\n\n**Dos**\n\n"
            "## Segunda\n\n"
            "Fecha: 2024-01-06T00:00:00Z\n\n"
            "Texto   llano");
}

TEST(XmlReader, AtomXhtmlWithSeveralElementsKeepsEachOnce) {
  ScratchDir dir;
  const char* atom = R"(<feed xmlns="http://www.w3.org/2005/Atom"><entry><title>Una</title>
  <summary type="xhtml"><p>Uno</p><p>Dos</p><ul><li>tres</li></ul></summary></entry></feed>)";
  // The feed has no title of its own, so the output starts directly at the entry's second-level
  // heading.
  EXPECT_EQ(read_bytes(dir, "atom.xml", atom).text, "## Una\n\nUno\n\nDos\n\n- tres");
}

TEST(XmlReader, OtherXmlAndBrokenXmlAreShownAsWritten) {
  ScratchDir dir;
  // The file's final newline is not doubled before the closing fence.
  EXPECT_EQ(read_bytes(dir, "a.xml", "<config><clave>v</clave></config>\n").text,
            "```xml\n<config><clave>v</clave></config>\n```");
  // An RSS root without a channel, and a feed that does not parse.
  EXPECT_EQ(read_bytes(dir, "b.xml", "<rss/>").text, "```xml\n<rss/>\n```");
  // <title> is closed by </channel>, so the whole text is shown raw rather than the part read up
  // to the error.
  EXPECT_EQ(read_bytes(dir, "c.xml", "<rss><channel><title>x</channel>").text,
            "```xml\n<rss><channel><title>x</channel>\n```");
  // An entity that would fetch a file is never expanded.
  const std::string xxe =
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><rss><channel><title>&x;</title>"
      "</channel></rss>";
  // "root:" normally begins /etc/passwd. Only its absence is checked, which leaves open how the
  // rest of the document is shown.
  EXPECT_EQ(read_bytes(dir, "d.xml", xxe).text.find("root:"), std::string::npos);
  // Empty input gives empty text, not an empty fenced block.
  EXPECT_EQ(read_bytes(dir, "e.xml", "").text, "");
}

}  // namespace
