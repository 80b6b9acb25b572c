// Outlook messages: headers, the three kinds of body, attachments, and
// files that are not messages or lie about themselves.
#include <gtest/gtest.h>

#include <string>

#include "../../support/msg_writer.hpp"
#include "../reading.hpp"
#include "io/disk.hpp"

using tolvane::testing::MsgObject;
using tolvane::testing::MsgWriter;
using tolvane::testing::read_failure;
using tolvane::testing::read_path;
using tolvane::testing::ScratchDir;

namespace {

// Builds Outlook messages property by property with MsgWriter, writes them to a scratch folder and
// compares the Markdown read from them. The numbers below are the property tags under which the
// writer stores each value, and the reader has to find them again. Plain, HTML and compressed-RTF
// bodies are set in separate tests, so each shows how one kind is read. The later tests announce
// wrong sizes, pass off other files as messages, or damage a real message, and expect a sound
// result or a clear failure.
constexpr std::uint16_t kSubject = 0x0037, kSubmitTime = 0x0039, kSenderName = 0x0C1A,
                        kSenderSmtp = 0x5D01, kDisplayTo = 0x0E04, kDisplayCc = 0x0E03, kBody = 0x1000,
                        kHtml = 0x1013, kRtf = 0x1009, kDisplayName = 0x3001, kAttachData = 0x3701,
                        kLongFilename = 0x3707, kAttachSize = 0x0E20, kRecipientType = 0x0C15,
                        kMessageCodepage = 0x3FFD;

// 2024-01-05T14:30:00Z
constexpr std::uint64_t kFiletime = 133489386000000000ull;

// Lowest byte first, as compound files and the compressed-RTF header store numbers: 300 gives 2C
// 01 00 00.
std::string le32(std::uint32_t v) {
  std::string s;
  for (int k = 0; k < 4; ++k) s += static_cast<char>(v >> (8 * k) & 0xFF);
  return s;
}

// A compressed-RTF stream made only of literals and the end marker: valid
// for any reader, without needing a compressor in the tests.
std::string lzfu(std::string_view rtf) {
  std::string body;
  std::size_t i = 0;
  for (;;) {
    // The stream goes in groups of up to eight tokens, each group led by a byte whose bits, lowest
    // first, tell literals (0) from references (1). A full group of literals is led by a zero
    // byte. When the length is a multiple of eight, a last round with n = 0 still writes the end
    // marker.
    const std::size_t n = std::min<std::size_t>(8, rtf.size() - i);
    std::string run(rtf.substr(i, n));
    i += n;
    if (n == 8) {
      body += '\0';
      body += run;
      continue;
    }
    // With three literals left this is 1 << 3 = 8: bits 0 to 2 are literals and bit 3 is the
    // reference.
    body += static_cast<char>(1 << n);  // the token after the literals is the end reference
    body += run;
    // A reference to the current write position ends the stream. Writing starts at 207, after the
    // dictionary's preset text, and wraps at 4096. After 10 characters the position is 217 =
    // 0x0D9, stored as 0D 90: twelve bits of position, then four of length, left at zero.
    const unsigned end = (207 + i) & 0xFFF;
    body += static_cast<char>(end >> 4);
    body += static_cast<char>((end & 0xF) << 4);
    break;
  }
  // The first number counts what comes after itself: the 12 bytes of the three other header
  // fields, and the body. The second is the length of the text once unpacked.
  return le32(static_cast<std::uint32_t>(body.size() + 12)) + le32(static_cast<std::uint32_t>(rtf.size())) +
         "LZFu" + le32(0) + body;
}

// A message with its headers set and no body, so each test can add the kind of body it is about.
MsgWriter headers() {
  MsgWriter w;
  w.message()
      .text(kSubject, "Informe semanal")
      .text(kSenderName, "Ana Pérez")
      .text(kSenderSmtp, "ana@example.com")
      .text(kDisplayTo, "Luis Gómez; Marta Ruiz")
      .text(kDisplayCc, "Jefe")
      .time(kSubmitTime, kFiletime);
  return w;
}

}  // namespace

TEST(MsgReader, WritesHeadersPlainBodyAndAttachments) {
  ScratchDir dir;
  MsgWriter w = headers();
  // The line ends become plain newlines, and the last one does not add to the blank line before
  // the attachments. The underscores stay unescaped.
  w.message().text(kBody, "Hola equipo,\r\n\r\nel valor de max_retry_count sube a 5.\r\n");
  // 2048 bytes are shown as «2,0 KB», with a decimal comma. The ten bytes of the next attachment
  // are given as a plain count.
  w.add_attachment().text(kLongFilename, "informe.pdf").binary(kAttachData, std::string(2048, 'x'));
  w.add_attachment().text(kLongFilename, "nota.txt").binary(kAttachData, "0123456789");
  w.write(dir / "m.msg");
  const auto r = read_path(dir / "m.msg");
  EXPECT_EQ(r.text,
            "# Informe semanal\n\n"
            "- **De:** Ana Pérez <ana@example.com>\n"
            "- **Para:** Luis Gómez; Marta Ruiz\n"
            "- **CC:** Jefe\n"
            "- **Fecha:** 2024-01-05T14:30:00Z\n\n"
            "Hola equipo,\n\nel valor de max_retry_count sube a 5.\n\n"
            "## Adjuntos\n\n"
            "- informe.pdf (2,0 KB)\n"
            "- nota.txt (10 bytes)");
  EXPECT_TRUE(r.avisos.empty());
}

TEST(MsgReader, TakesRecipientsFromTheirObjectsWhenTheDisplayLinesAreMissing) {
  ScratchDir dir;
  MsgWriter w;
  // No sender and no time are set, so their lines must be left out and not shown empty.
  w.message().text(kSubject, "Sin listas").text(kBody, "cuerpo");
  // Type 1 goes to «Para» and type 2 to «CC». «Uno» and «Tres» are joined in the order they were
  // added, although «Dos» stands between them.
  w.add_recipient().text(kDisplayName, "Uno").long_value(kRecipientType, 1);
  w.add_recipient().text(kDisplayName, "Dos").long_value(kRecipientType, 2);
  w.add_recipient().text(kDisplayName, "Tres").long_value(kRecipientType, 1);
  w.write(dir / "m.msg");
  EXPECT_EQ(read_path(dir / "m.msg").text,
            "# Sin listas\n\n- **Para:** Uno; Tres\n- **CC:** Dos\n\ncuerpo");
}

TEST(MsgReader, ReadsEightBitTextInTheMessageCodePage) {
  ScratchDir dir;
  MsgWriter w;
  // text8 stores one byte a letter, which means nothing without a code page. The message names
  // 1251, and under another one the same bytes would give other letters.
  w.message().long_value(kMessageCodepage, 1251).text8(kSubject, "\xcf\xf0\xe8\xe2\xe5\xf2").text8(kBody, "\xe4\xe0");
  w.write(dir / "m.msg");
  EXPECT_EQ(read_path(dir / "m.msg").text, "# Привет\n\nда");
}

TEST(MsgReader, FallsBackToTheHtmlBody) {
  ScratchDir dir;
  MsgWriter w = headers();
  // The byte \xe1 is á in code page 1252. It would not be valid UTF-8 in this place.
  w.message().binary(kHtml, "<html><body><p>Hola <b>mundo</b></p><p>segundo p\xe1rrafo</p></body></html>")
      .long_value(0x3FDE, 1252);
  w.write(dir / "m.msg");
  const std::string md = read_path(dir / "m.msg").text;
  EXPECT_NE(md.find("- **Fecha:** 2024-01-05T14:30:00Z\n\nHola"), std::string::npos) << md;
  EXPECT_NE(md.find("Hola **mundo**\n\nsegundo párrafo"), std::string::npos) << md;
}

TEST(MsgReader, ShowsPicturesTheHtmlBodyTakesFromAttachments) {
  ScratchDir dir;
  MsgWriter w;
  // The picture's cid: address has to match the identifier on the attachment, which is stored
  // there in angle brackets.
  w.message().text(kSubject, "Logo").binary(kHtml, "<p>Antes <img src=\"cid:logo@x\" alt=\"logo\"> despu\xc3\xa9s</p>");
  w.add_attachment()
      .text(kLongFilename, "logo.png")
      .text(0x3712, "<logo@x>")
      .text(0x370E, "image/png")
      .binary(kAttachData, "PNGDATA");
  w.write(dir / "m.msg");
  const std::string md = read_path(dir / "m.msg").text;
  // The attachment's seven bytes appear in base64 inside the image link, with the type it
  // declares. The file is listed among the attachments all the same.
  EXPECT_NE(md.find("Antes ![logo](data:image/png;base64,UE5HREFUQQ==) después"), std::string::npos) << md;
  EXPECT_NE(md.find("## Adjuntos\n\n- logo.png (7 bytes)"), std::string::npos) << md;
}

TEST(MsgReader, FallsBackToTheRtfBodyAndItsWrappedHtml) {
  ScratchDir dir;
  MsgWriter plain;
  // \'ed is í in code page 1252, and \par gives a single line break, not a new paragraph.
  plain.message().text(kSubject, "RTF").binary(
      kRtf, lzfu(R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}}\pard Primera l\'ednea\par Segunda\par})"));
  plain.write(dir / "rtf.msg");
  EXPECT_EQ(read_path(dir / "rtf.msg").text, "# RTF\n\nPrimera línea\nSegunda");

  MsgWriter html;
  // This RTF carries an HTML page: the htmltag groups hold the tags, and what stands between
  // \htmlrtf and \htmlrtf0 is meant for RTF readers alone. What is left is «Texto envuelto».
  html.message().text(kSubject, "HTML").binary(
      kRtf, lzfu(R"({\rtf1\ansi\ansicpg1252\fromhtml1 {\*\htmltag19 <html>}{\*\htmltag34 <body>})"
                 R"({\*\htmltag64 <p>}\htmlrtf {\htmlrtf0 Texto envuelto\htmlrtf }\htmlrtf0 {\*\htmltag72 </p>})"
                 R"({\*\htmltag27 </body>}{\*\htmltag27 </html>}})"));
  html.write(dir / "html.msg");
  EXPECT_EQ(read_path(dir / "html.msg").text, "# HTML\n\nTexto envuelto");

  MsgWriter broken;
  // A body that cannot be unpacked does not fail the message: the subject is still shown, with one
  // warning that mentions RTF.
  broken.message().text(kSubject, "Roto").binary(kRtf, "no es RTF comprimido");
  broken.write(dir / "roto.msg");
  const auto r = read_path(dir / "roto.msg");
  EXPECT_EQ(r.text, "# Roto");
  ASSERT_EQ(r.avisos.size(), 1u);
  EXPECT_NE(r.avisos[0].find("RTF"), std::string::npos);
}

TEST(MsgReader, BelievesTheStreamsRatherThanTheSizesTheEntriesAnnounce) {
  ScratchDir dir;
  MsgWriter w;
  // The last argument is the size the entry announces. The subject claims almost 4 GB and the body
  // 3 bytes, while each stream really holds 12 (six letters of two bytes), and both must come out
  // whole.
  w.message()
      .variable(kSubject, MsgObject::kUnicode, tolvane::testing::utf16le("Asunto"), 0xFFFFFFF0u)
      .variable(kBody, MsgObject::kUnicode, tolvane::testing::utf16le("Cuerpo"), 3);
  // An attachment without data is listed by its declared size.
  w.add_attachment().text(kLongFilename, "vacío.bin").long_value(kAttachSize, 5 * 1024 * 1024);
  // Without a long file name the display name is used, and with neither data nor a declared size
  // no size is shown.
  w.add_attachment().text(kDisplayName, "Solo nombre visible");
  w.write(dir / "m.msg");
  EXPECT_EQ(read_path(dir / "m.msg").text,
            "# Asunto\n\nCuerpo\n\n## Adjuntos\n\n- vacío.bin (5,0 MB)\n- Solo nombre visible");
}

TEST(MsgReader, RefusesFilesThatAreNotMessages) {
  ScratchDir dir;
  const std::string legacy = TOLVANE_TEST_DATA "/general/legacy/";
  // An .xls workbook uses the same kind of container as a message, so opening the container is not
  // enough: what it holds has to be checked.
  std::filesystem::copy_file(legacy + "libro.xls", dir / "libro.msg");
  const auto text_file = dir.write("texto.msg", "esto no es un mensaje");
  const auto empty = dir.write("vacio.msg", "");
  for (const auto& p : {dir / "libro.msg", text_file, empty})
    EXPECT_NE(read_failure(p).find("no es un mensaje de Outlook"), std::string::npos) << p;
}

TEST(MsgReader, AFileThatCannotBeOpenedSaysWhyInSpanish) {
  ScratchDir dir;
  // The message gives the file's name without its folder, and the system's reason in Spanish.
  EXPECT_EQ(read_failure(dir / "no_existe.msg"),
            "no se pudo abrir «no_existe.msg»: no existe el archivo o la carpeta");
}

TEST(MsgReader, FailsCleanlyOnTruncatedFilesAndLoopingSectorChains) {
  ScratchDir dir;
  const std::string real = tolvane::io::read_file(TOLVANE_TEST_DATA "/general/legacy/testMSG.msg");
  // A compound file starts with a header of 512 bytes. The cuts fall inside it, right after it, a
  // little further on, and halfway through the file.
  for (const std::size_t size : {std::size_t{100}, std::size_t{512}, std::size_t{4096}, real.size() / 2}) {
    const auto p = dir.write("cortado.msg", real.substr(0, size));
    try {
      read_path(p);  // whatever survives the cut, or a clear failure
    } catch (const std::exception& e) {
      // Either outcome is accepted, but a failure must speak of the Outlook message and not let
      // some inner error through.
      EXPECT_NE(std::string(e.what()).find("mensaje de Outlook"), std::string::npos) << e.what();
    }
  }
  // The directory's sector points back at itself in the allocation table.
  std::string looped = real;
  // Byte 30 holds the sector size as a power of two: 9 means 512 bytes.
  const std::uint32_t shift = static_cast<unsigned char>(looped[30]);
  const std::size_t sector = std::size_t{1} << shift;
  // Each byte goes through unsigned char first. Where char is signed, one of 0x80 or more would
  // otherwise fill the higher bits with ones.
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(looped[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(looped[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(looped[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(looped[at + 3])) << 24;
  };
  // Two header fields: the directory's first sector, and the first sector of the allocation table.
  const std::uint32_t dir_start = u32(0x30), fat0 = u32(0x4C);
  // The header takes the place of one sector, so sector n starts at (n + 1) × the sector size, and
  // table entries take four bytes. With sectors of 512, table sector 0 and directory sector 1,
  // this gives 512 + 4 = 516. It holds while the directory's entry lies in the first table sector.
  const std::size_t entry = (fat0 + 1) * sector + dir_start * 4;
  looped.replace(entry, 4, le32(dir_start));
  const auto p = dir.write("bucle.msg", looped);
  // Any failure will do. What matters is that following the chain comes to an end.
  EXPECT_NE(read_failure(p), "(no failure)");
}

TEST(MsgReader, ReadsARealMessage) {
  const auto r = read_path(TOLVANE_TEST_DATA "/general/legacy/testMSG.msg");
  // Checks the shape and not the content: a heading, a sender and a date.
  EXPECT_TRUE(r.text.starts_with("# "));
  EXPECT_NE(r.text.find("- **De:**"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find("- **Fecha:**"), std::string::npos) << r.text;
}

TEST(MsgReader, KeepsRulesInAPlainBodyFromMakingHeadings) {
  ScratchDir dir;
  MsgWriter w;
  // In Markdown, a row of hyphens or equals signs under a line of text makes that line a heading.
  // A backslash before the row prevents it, after any leading spaces, which are kept.
  w.message().text(kSubject, "Reglas").text(kBody, "Resumen\r\n-------\r\n  ===\r\nfin");
  w.write(dir / "m.msg");
  EXPECT_EQ(read_path(dir / "m.msg").text, "# Reglas\n\nResumen\n\\-------\n  \\===\nfin");
}
