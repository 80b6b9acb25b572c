#include <gtest/gtest.h>

#include <string>

#include "../../support/encode.hpp"
#include "../reading.hpp"

using tolvane::testing::encode;
using tolvane::testing::read_bytes;
using tolvane::testing::ScratchDir;

namespace {

// A sheet saved by a spreadsheet set to Spanish: semicolons, decimal
// commas, a quoted cell with a line break and one with quotes inside.
const std::string kSpanishSheet =
    "Parámetro;Valor;Descripción\r\n"
    "max_retry_count;3,5;\"Reintentos antes de\r\nabandonar\"\r\n"
    "umbral_señal;N/A;\"El \"\"umbral\"\" de corrección\"\r\n";

const std::string kSpanishTable =
    "| Parámetro | Valor | Descripción |\n"
    "| --- | --- | --- |\n"
    "| max_retry_count | 3,5 | Reintentos antes de <br> abandonar |\n"
    "| umbral_señal | N/A | El \"umbral\" de corrección |";

TEST(CsvReader, SpanishSheetInEveryEncodingGivesTheSameTable) {
  ScratchDir dir;
  EXPECT_EQ(read_bytes(dir, "utf8.csv", kSpanishSheet).text, kSpanishTable);
  EXPECT_EQ(read_bytes(dir, "bom.csv", "\xEF\xBB\xBF" + kSpanishSheet).text, kSpanishTable);
  EXPECT_EQ(read_bytes(dir, "utf16.csv", "\xFF\xFE" + encode(kSpanishSheet, "UTF-16LE")).text,
            kSpanishTable);
  EXPECT_EQ(read_bytes(dir, "ansi.csv", encode(kSpanishSheet, "windows-1252")).text, kSpanishTable);
}

TEST(CsvReader, CellsAreLiteralAndRowsArePaddedToTheWidest) {
  ScratchDir dir;
  const auto r = read_bytes(dir, "a.csv",
                            "ruta,nota\n"
                            "C:\\datos\\x.txt,a|b\n"
                            "solo\n"
                            ",,,\n"
                            "\n"
                            "  con espacios  ,\"dos\n\n  párrafos\",*no*,_énfasis_\n");
  EXPECT_EQ(r.text,
            "| ruta | nota |   |   |\n"
            "| --- | --- | --- | --- |\n"
            "| C:\\\\datos\\\\x.txt | a\\|b |   |   |\n"
            "| solo |   |   |   |\n"
            "|   |   |   |   |\n"
            "| con espacios | dos <br> párrafos | *no* | _énfasis_ |");
  EXPECT_TRUE(r.avisos.empty());
}

TEST(CsvReader, DelimiterIsTheOneThatSplitsTheFirstRecordsConsistently) {
  ScratchDir dir;
  struct Case {
    const char* content;
    const char* first_row;
  };
  const Case cases[] = {
      {"a,b,c\n1,2,3\n", "| a | b | c |"},
      {"a;b\n1,5;2,5\n3;4\n", "| a | b |"},
      {"a\tb\n1\t2\n", "| a | b |"},
      {"a|b|c\n1|2|3\n", "| a | b | c |"},
      // Commas inside quoted fields do not count.
      {"\"x,y\";\"z\"\n\"1,2\";\"3\"\n", "| x,y | z |"},
      // Nothing splits: one column.
      {"uno\ndos\n", "| uno |"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string md = read_bytes(dir, "c" + std::to_string(n++) + ".csv", c.content).text;
    EXPECT_EQ(md.substr(0, md.find('\n')), c.first_row) << c.content;
  }
}

TEST(CsvReader, TsvSplitsAtTabsOnly) {
  ScratchDir dir;
  EXPECT_EQ(read_bytes(dir, "a.tsv", "a,b\tc\n1,2\t3\n").text,
            "| a,b | c |\n| --- | --- |\n| 1,2 | 3 |");
}

TEST(CsvReader, LineEndsOfEveryKindAndAStrayQuote) {
  ScratchDir dir;
  // Old Mac files end records with a lone CR.
  EXPECT_EQ(read_bytes(dir, "mac.csv", "a,b\r1,\"x\ry\"\r").text,
            "| a | b |\n| --- | --- |\n| 1 | x <br> y |");
  // A quote that is never closed is an ordinary character, not the start of
  // a cell that swallows the rest of the file.
  EXPECT_EQ(read_bytes(dir, "stray.csv", "a,b\n\"abierta,2\n3,4\n").text,
            "| a | b |\n| --- | --- |\n| \"abierta | 2 |\n| 3 | 4 |");
  // Text after a closing quote is kept as written.
  EXPECT_EQ(read_bytes(dir, "after.csv", "a,b\n\"x\"y,2\n").text,
            "| a | b |\n| --- | --- |\n| xy | 2 |");
}

TEST(CsvReader, EmptyFilesGiveEmptyText) {
  ScratchDir dir;
  EXPECT_EQ(read_bytes(dir, "vacio.csv", "").text, "");
  EXPECT_EQ(read_bytes(dir, "blancos.csv", "\n\r\n  \n").text, "");
  EXPECT_EQ(read_bytes(dir, "bom.tsv", "\xEF\xBB\xBF").text, "");
}

}  // namespace
