// Headings, list items, plain paragraphs, tables and how the blocks are
// joined into the document's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package_builder.hpp"

using namespace docx_test;

namespace {

std::string paragraph_style(const std::string& id, const std::string& name, const std::string& ppr = "") {
  return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" +
         (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "</w:style>";
}
std::string styled(const std::string& text, const std::string& id, const std::string& more = "") {
  return p(text, "<w:pStyle w:val=\"" + id + "\"/>" + more);
}
std::string outline(int n) { return "<w:outlineLvl w:val=\"" + std::to_string(n) + "\"/>"; }

const std::string kStyles = styles(
    paragraph_style("H2en", "heading 2") + paragraph_style("H2pegado", "Heading2") +
    paragraph_style("H2may", "HEADING 2") + paragraph_style("T2", "Título 2") + paragraph_style("t2", "titulo 2") +
    paragraph_style("TIT2", "TÍTULO 2") + paragraph_style("E2", " Encabezado 2 ") + paragraph_style("Title", "Title") +
    paragraph_style("Titulo", "Título") + paragraph_style("H7", "heading 7") +
    paragraph_style("H7conNivel", "heading 7", outline(3)) + paragraph_style("Propio", "Mi estilo", outline(0)) +
    paragraph_style("Nivel9", "Otro", outline(9)) + paragraph_style("H3", "heading 3") +
    paragraph_style("Subtitulo", "Subtitle") + paragraph_style("Lista", "List Paragraph"));

struct Case {
  const char* name;
  std::string body;
  std::string expected;
};

class Blocks : public ::testing::TestWithParam<Case> {};

TEST_P(Blocks, GiveTheirMarkdown) {
  TempFolder c;
  auto r = convert(c, GetParam().body, {{"word/styles.xml", kStyles}});
  EXPECT_EQ(r.text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Headings, Blocks,
    ::testing::Values(
        Case{"heading_2", styled("x", "H2en"), "## x"}, Case{"Heading2", styled("x", "H2pegado"), "## x"},
        Case{"HEADING_2", styled("x", "H2may"), "## x"}, Case{"Titulo_2", styled("x", "T2"), "## x"},
        Case{"titulo_2", styled("x", "t2"), "## x"}, Case{"TITULO_2", styled("x", "TIT2"), "## x"},
        Case{"Encabezado_2_con_espacios", styled("x", "E2"), "## x"},
        Case{"Title", styled("x", "Title"), "# x"}, Case{"Titulo", styled("x", "Titulo"), "# x"},
        Case{"Subtitle_no", styled("x", "Subtitulo"), "x"},
        Case{"heading_7_no", styled("x", "H7"), "x"},
        Case{"heading_7_con_nivel_de_esquema", styled("x", "H7conNivel"), "#### x"},
        Case{"heading_7_y_nivel_propio", styled("x", "H7", outline(1)), "## x"},
        Case{"estilo_propio_nivel_0", styled("x", "Propio"), "# x"},
        Case{"estilo_inexistente_y_nivel_2", styled("x", "Nada", outline(2)), "### x"},
        Case{"el_estilo_manda", styled("x", "H3", outline(0)), "### x"},
        Case{"nivel_9_no", styled("x", "Nivel9"), "x"}, Case{"nivel_propio_6_no", p("x", outline(6)), "x"},
        Case{"nivel_propio_ilegible", p("x", "<w:outlineLvl w:val=\"uno\"/>"), "x"},
        Case{"negrita_se_queda",
             "<w:p><w:pPr><w:pStyle w:val=\"H2en\"/></w:pPr>" + r("Todo ", "<w:b/>") + r("negrita", "<w:b/>") + "</w:p>",
             "## **Todo negrita**"},
        Case{"una_sola_linea", "<w:p><w:pPr><w:pStyle w:val=\"H2en\"/></w:pPr><w:r><w:t>a</w:t><w:br/><w:t> b</w:t></w:r></w:p>",
             "## a b"},
        Case{"titulo_vacio_no_da_bloque", styled(" ", "H2en") + p("x"), "x"},
        Case{"titulo_numerado_no_cuenta",
             item("a", "1") + styled("T", "H2en", "<w:numPr><w:numId w:val=\"1\"/></w:numPr>") + item("b", "1"),
             "1. a\n\n## T\n\n2. b"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Lists, Blocks,
    ::testing::Values(
        Case{"interrumpida_sigue", item("a", "3") + item("b", "3") + item("c", "3") + p("medio") + item("d", "3"),
             "1. a\n2. b\n3. c\n\nmedio\n\n4. d"},
        Case{"sigue_tras_parrafo_tabla_y_otra_lista",
             item("a", "3") + item("b", "3") + p("x") + item("otra", "4") +
                 "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>t</w:t></w:r></w:p></w:tc><w:tc/></w:tr></w:tbl>" + item("c", "3"),
             "1. a\n2. b\n\nx\n\n1. otra\n\n| t |   |\n| --- | --- |\n\n3. c"},
        Case{"ids_distintos_se_separan", item("a", "1") + item("b", "2"), "1. a\n\n1. b"},
        Case{"sangria_por_nivel", item("a", "1", 0) + item("b", "1", 2), "1. a\n    1. b"},
        Case{"nivel_negativo_sin_sangria", item("a", "1", -1), "1. a"},
        Case{"nivel_enorme_acotado", item("a", "1") + item("b", "1", 1000000), "1. a\n" + std::string(16, ' ') + "1. b"},
        Case{"numid_0_es_parrafo", item("a", "0"), "a"},
        Case{"sin_numid_es_parrafo", p("a", "<w:numPr><w:ilvl w:val=\"1\"/></w:numPr>"), "a"},
        Case{"sin_ilvl_es_nivel_0", p("a", "<w:numPr><w:numId w:val=\"4\"/></w:numPr>"), "1. a"},
        Case{"item_vacio_no_cuenta", item("a", "1") + item("  ", "1") + item("b", "1"), "1. a\n2. b"},
        Case{"estilo_de_lista_no_numera", styled("a", "Lista"), "a"},
        Case{"espacios_del_item", item(" a   b ", "1"), "1. a b"},
        Case{"item_no_se_protege", item("# a", "1"), "1. # a"}),
    [](const auto& info) { return std::string(info.param.name); });

std::string with_breaks(const std::vector<std::string>& lines) {
  std::string s = "<w:p><w:r>";
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k) s += "<w:br/>";
    s += "<w:t xml:space=\"preserve\">" + lines[k] + "</w:t>";
  }
  return s + "</w:r></w:p>";
}

INSTANTIATE_TEST_SUITE_P(
    Paragraphs, Blocks,
    ::testing::Values(
        Case{"almohadilla_protegida", p("# no es título"), "\\# no es título"},
        Case{"cita_protegida", p("> no es cita"), "\\> no es cita"},
        Case{"sangrada_protegida", p("  ## x"), "\\## x"},
        Case{"seis_almohadillas", p("###### x"), "\\###### x"},
        Case{"lone_hash_protected", p("#"), "\\#"},
        Case{"hashes_ending_a_line_protected", with_breaks({"a", "##", "b"}), "a\n\\##\nb"},
        Case{"etiqueta_no", p("#tag"), "#tag"}, Case{"siete_almohadillas_no", p("####### x"), "####### x"},
        Case{"lista_no", p("1. x"), "1. x"}, Case{"guion_no", p("- x"), "- x"},
        Case{"segunda_linea_protegida", with_breaks({"a", "## b"}), "a\n\\## b"},
        Case{"lineas_recortadas", with_breaks({"a  ", "  b"}), "a\nb"},
        Case{"dos_saltos_dos_parrafos", with_breaks({"a", "", "b"}), "a\n\nb"},
        Case{"tres_saltos_igual", with_breaks({"a", "", "", "b"}), "a\n\nb"},
        Case{"solo_espacios_nada", p("   ") + p("x"), "x"},
        Case{"control_de_contenido_en_el_cuerpo",
             "<w:sdt><w:sdtPr/><w:sdtContent>" + p("uno") + p("dos") + "</w:sdtContent></w:sdt>", "uno\n\ndos"},
        Case{"otros_hijos_se_ignoran", "<w:bookmarkStart w:id=\"0\"/>" + p("x") + "<w:sectPr/>", "x"},
        Case{"cuerpo_vacio", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

std::string tc(const std::string& content, const std::string& tcpr = "") {
  return "<w:tc>" + (tcpr.empty() ? "" : "<w:tcPr>" + tcpr + "</w:tcPr>") + content + "</w:tc>";
}
std::string tr(const std::string& cells) { return "<w:tr>" + cells + "</w:tr>"; }
std::string tbl(const std::string& rows) { return "<w:tbl><w:tblPr/><w:tblGrid/>" + rows + "</w:tbl>"; }

const std::string kMergedWarning =
    "<!-- ADVERTENCIA: tabla con celdas combinadas: se repartieron en columnas sueltas, revisa el original si el "
    "reparto importa -->\n";

INSTANTIATE_TEST_SUITE_P(
    Tables, Blocks,
    ::testing::Values(
        Case{"tres_por_dos",
             tbl(tr(tc(p("A")) + tc(p("B"))) + tr(tc(p("1")) + tc(p("2"))) + tr(tc(p("3")) + tc(p("4")))),
             "| A | B |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |"},
        Case{"fila_corta_se_rellena", tbl(tr(tc(p("A")) + tc(p("B")) + tc(p("C"))) + tr(tc(p("1")))),
             "| A | B | C |\n| --- | --- | --- |\n| 1 |   |   |"},
        Case{"fila_vacia_se_quita", tbl(tr(tc(p("A")) + tc(p("B"))) + tr(tc(p(" ")) + tc("")) + tr(tc(p("1")) + tc(p("2")))),
             "| A | B |\n| --- | --- |\n| 1 | 2 |"},
        Case{"toda_vacia_nada", p("a") + tbl(tr(tc(p("")) + tc(p("")))) + p("b"), "a\n\nb"},
        Case{"una_columna_parrafos",
             tbl(tr(tc(p("uno"), "<w:gridSpan w:val=\"1\"/><w:vMerge/>")) + tr(tc(p(" "))) + tr(tc(p("dos")))),
             "uno\n\ndos"},
        Case{"celda_de_dos_parrafos", tbl(tr(tc(p("a") + p("b")) + tc(p("c")))), "| a <br> b | c |\n| --- | --- |"},
        Case{"salto_en_celda", tbl(tr(tc(with_breaks({"a ", " b"})) + tc(p("c")))), "| a <br> b | c |\n| --- | --- |"},
        Case{"barra_en_celda", tbl(tr(tc(p("x|y")) + tc(p("z")))), "| x\\|y | z |\n| --- | --- |"},
        Case{"lista_en_celda_cuenta",
             item("a", "5") + tbl(tr(tc(item("b", "5") + item("c", "5")) + tc(p("z")))) + item("d", "5"),
             "1. a\n\n| 2. b <br> 3. c | z |\n| --- | --- |\n\n4. d"},
        Case{"titulo_en_celda", tbl(tr(tc(styled("T", "H2en")) + tc(p("z")))), "| ## T | z |\n| --- | --- |"},
        Case{"celdas_combinadas_a_lo_ancho",
             tbl(tr(tc(p("A"), "<w:gridSpan w:val=\"2\"/>") + tc(p("C"))) + tr(tc(p("1")) + tc(p("2")) + tc(p("3")))),
             kMergedWarning + "| A |   | C |\n| --- | --- | --- |\n| 1 | 2 | 3 |"},
        Case{"combinacion_vertical",
             tbl(tr(tc(p("A"), "<w:vMerge w:val=\"restart\"/>") + tc(p("B"))) +
                 tr(tc(p(""), "<w:vMerge/>") + tc(p("2")))),
             kMergedWarning + "| A | B |\n| --- | --- |\n|   | 2 |"},
        Case{"solo_restart_no_avisa", tbl(tr(tc(p("A"), "<w:vMerge w:val=\"restart\"/>") + tc(p("B")))),
             "| A | B |\n| --- | --- |"},
        Case{"tabla_entre_items_corta_la_lista",
             item("a", "1") + tbl(tr(tc(p("x")) + tc(p("y")))) + item("b", "1"),
             "1. a\n\n| x | y |\n| --- | --- |\n\n2. b"},
        Case{"tabla_en_control_de_contenido",
             "<w:sdt><w:sdtContent>" + tbl(tr(tc(p("x")) + tc(p("y")))) + "</w:sdtContent></w:sdt>",
             "| x | y |\n| --- | --- |"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tables, ANestedTableIsFlattenedWithAWarningInTheListOnly) {
  TempFolder c;
  const std::string nested = tbl(tr(tc(p("x")) + tc(p("y"))) + tr(tc(p("z")) + tc(p(""))));
  auto r = convert(c, tbl(tr(tc(p("p") + nested) + tc(p("q")))));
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
    auto res = convert(c, tbl(tr(tc("<w:p>" + r("a ") + sep + r(" b") + "</w:p>") + tc(p("c")))));
    EXPECT_EQ(res.text, "| a <br> b | c |\n| --- | --- |") << sep;
  }
  // Whitespace without a break stays as it is.
  TempFolder c;
  auto res = convert(c, tbl(tr(tc(p("a\t b")) + tc(p("c")))));
  EXPECT_EQ(res.text, "| a\t b | c |\n| --- | --- |");
}

TEST(Tables, TheSameWarningIsListedOnceAndShownEachTime) {
  TempFolder c;
  const std::string t = tbl(tr(tc(p("A"), "<w:gridSpan w:val=\"2\"/>")) + tr(tc(p("1")) + tc(p("2"))));
  auto r = convert(c, t + p("x") + t + t);
  const std::string one = kMergedWarning + "| A |   |\n| --- | --- |\n| 1 | 2 |";
  EXPECT_EQ(r.text, one + "\n\nx\n\n" + one + "\n\n" + one);
  EXPECT_EQ(r.avisos, std::vector<std::string>{"tabla con celdas combinadas: se repartieron en columnas sueltas, "
                                               "revisa el original si el reparto importa"});
}

TEST(Tables, AHugeSpanIsBounded) {
  TempFolder c;
  auto res = convert(c, tbl(tr(tc(p("A"), "<w:gridSpan w:val=\"2000000000\"/>") + tc(p("B")))));
  std::size_t columns = 0;
  for (std::size_t k = res.text.find(" --- "); k != std::string::npos; k = res.text.find(" --- ", k + 1)) ++columns;
  EXPECT_EQ(columns, 1001u);
}

}  // namespace
