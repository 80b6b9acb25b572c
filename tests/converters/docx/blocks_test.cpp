// Headings, list items, plain paragraphs, tables and how the blocks are
// joined into the document's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package_builder.hpp"

using namespace docx_test;

namespace {

std::string estilo_parrafo(const std::string& id, const std::string& nombre, const std::string& ppr = "") {
  return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + nombre + "\"/>" +
         (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "</w:style>";
}
std::string con_estilo(const std::string& texto, const std::string& id, const std::string& mas = "") {
  return p(texto, "<w:pStyle w:val=\"" + id + "\"/>" + mas);
}
std::string outline(int n) { return "<w:outlineLvl w:val=\"" + std::to_string(n) + "\"/>"; }

const std::string kEstilos = estilos(
    estilo_parrafo("H2en", "heading 2") + estilo_parrafo("H2pegado", "Heading2") +
    estilo_parrafo("H2may", "HEADING 2") + estilo_parrafo("T2", "Título 2") + estilo_parrafo("t2", "titulo 2") +
    estilo_parrafo("TIT2", "TÍTULO 2") + estilo_parrafo("E2", " Encabezado 2 ") + estilo_parrafo("Title", "Title") +
    estilo_parrafo("Titulo", "Título") + estilo_parrafo("H7", "heading 7") +
    estilo_parrafo("H7conNivel", "heading 7", outline(3)) + estilo_parrafo("Propio", "Mi estilo", outline(0)) +
    estilo_parrafo("Nivel9", "Otro", outline(9)) + estilo_parrafo("H3", "heading 3") +
    estilo_parrafo("Subtitulo", "Subtitle") + estilo_parrafo("Lista", "List Paragraph"));

struct Caso {
  const char* nombre;
  std::string cuerpo;
  std::string esperado;
};

class Bloques : public ::testing::TestWithParam<Caso> {};

TEST_P(Bloques, GiveTheirMarkdown) {
  Carpeta c;
  auto r = convertir(c, GetParam().cuerpo, {{"word/styles.xml", kEstilos}});
  EXPECT_EQ(r.texto, GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Titulos, Bloques,
    ::testing::Values(
        Caso{"heading_2", con_estilo("x", "H2en"), "## x"}, Caso{"Heading2", con_estilo("x", "H2pegado"), "## x"},
        Caso{"HEADING_2", con_estilo("x", "H2may"), "## x"}, Caso{"Titulo_2", con_estilo("x", "T2"), "## x"},
        Caso{"titulo_2", con_estilo("x", "t2"), "## x"}, Caso{"TITULO_2", con_estilo("x", "TIT2"), "## x"},
        Caso{"Encabezado_2_con_espacios", con_estilo("x", "E2"), "## x"},
        Caso{"Title", con_estilo("x", "Title"), "# x"}, Caso{"Titulo", con_estilo("x", "Titulo"), "# x"},
        Caso{"Subtitle_no", con_estilo("x", "Subtitulo"), "x"},
        Caso{"heading_7_no", con_estilo("x", "H7"), "x"},
        Caso{"heading_7_con_nivel_de_esquema", con_estilo("x", "H7conNivel"), "#### x"},
        Caso{"heading_7_y_nivel_propio", con_estilo("x", "H7", outline(1)), "## x"},
        Caso{"estilo_propio_nivel_0", con_estilo("x", "Propio"), "# x"},
        Caso{"estilo_inexistente_y_nivel_2", con_estilo("x", "Nada", outline(2)), "### x"},
        Caso{"el_estilo_manda", con_estilo("x", "H3", outline(0)), "### x"},
        Caso{"nivel_9_no", con_estilo("x", "Nivel9"), "x"}, Caso{"nivel_propio_6_no", p("x", outline(6)), "x"},
        Caso{"nivel_propio_ilegible", p("x", "<w:outlineLvl w:val=\"uno\"/>"), "x"},
        Caso{"negrita_se_queda",
             "<w:p><w:pPr><w:pStyle w:val=\"H2en\"/></w:pPr>" + r("Todo ", "<w:b/>") + r("negrita", "<w:b/>") + "</w:p>",
             "## **Todo negrita**"},
        Caso{"una_sola_linea", "<w:p><w:pPr><w:pStyle w:val=\"H2en\"/></w:pPr><w:r><w:t>a</w:t><w:br/><w:t> b</w:t></w:r></w:p>",
             "## a b"},
        Caso{"titulo_vacio_no_da_bloque", con_estilo(" ", "H2en") + p("x"), "x"},
        Caso{"titulo_numerado_no_cuenta",
             item("a", "1") + con_estilo("T", "H2en", "<w:numPr><w:numId w:val=\"1\"/></w:numPr>") + item("b", "1"),
             "1. a\n\n## T\n\n2. b"}),
    [](const auto& info) { return std::string(info.param.nombre); });

INSTANTIATE_TEST_SUITE_P(
    Listas, Bloques,
    ::testing::Values(
        Caso{"interrumpida_sigue", item("a", "3") + item("b", "3") + item("c", "3") + p("medio") + item("d", "3"),
             "1. a\n2. b\n3. c\n\nmedio\n\n4. d"},
        Caso{"sigue_tras_parrafo_tabla_y_otra_lista",
             item("a", "3") + item("b", "3") + p("x") + item("otra", "4") +
                 "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>t</w:t></w:r></w:p></w:tc><w:tc/></w:tr></w:tbl>" + item("c", "3"),
             "1. a\n2. b\n\nx\n\n1. otra\n\n| t |   |\n| --- | --- |\n\n3. c"},
        Caso{"ids_distintos_se_separan", item("a", "1") + item("b", "2"), "1. a\n\n1. b"},
        Caso{"sangria_por_nivel", item("a", "1", 0) + item("b", "1", 2), "1. a\n    1. b"},
        Caso{"nivel_negativo_sin_sangria", item("a", "1", -1), "1. a"},
        Caso{"nivel_enorme_acotado", item("a", "1") + item("b", "1", 1000000), "1. a\n" + std::string(16, ' ') + "1. b"},
        Caso{"numid_0_es_parrafo", item("a", "0"), "a"},
        Caso{"sin_numid_es_parrafo", p("a", "<w:numPr><w:ilvl w:val=\"1\"/></w:numPr>"), "a"},
        Caso{"sin_ilvl_es_nivel_0", p("a", "<w:numPr><w:numId w:val=\"4\"/></w:numPr>"), "1. a"},
        Caso{"item_vacio_no_cuenta", item("a", "1") + item("  ", "1") + item("b", "1"), "1. a\n2. b"},
        Caso{"estilo_de_lista_no_numera", con_estilo("a", "Lista"), "a"},
        Caso{"espacios_del_item", item(" a   b ", "1"), "1. a b"},
        Caso{"item_no_se_protege", item("# a", "1"), "1. # a"}),
    [](const auto& info) { return std::string(info.param.nombre); });

std::string con_saltos(const std::vector<std::string>& lineas) {
  std::string s = "<w:p><w:r>";
  for (std::size_t k = 0; k < lineas.size(); ++k) {
    if (k) s += "<w:br/>";
    s += "<w:t xml:space=\"preserve\">" + lineas[k] + "</w:t>";
  }
  return s + "</w:r></w:p>";
}

INSTANTIATE_TEST_SUITE_P(
    Parrafos, Bloques,
    ::testing::Values(
        Caso{"almohadilla_protegida", p("# no es título"), "\\# no es título"},
        Caso{"cita_protegida", p("> no es cita"), "\\> no es cita"},
        Caso{"sangrada_protegida", p("  ## x"), "\\## x"},
        Caso{"seis_almohadillas", p("###### x"), "\\###### x"},
        Caso{"etiqueta_no", p("#tag"), "#tag"}, Caso{"siete_almohadillas_no", p("####### x"), "####### x"},
        Caso{"lista_no", p("1. x"), "1. x"}, Caso{"guion_no", p("- x"), "- x"},
        Caso{"segunda_linea_protegida", con_saltos({"a", "## b"}), "a\n\\## b"},
        Caso{"lineas_recortadas", con_saltos({"a  ", "  b"}), "a\nb"},
        Caso{"dos_saltos_dos_parrafos", con_saltos({"a", "", "b"}), "a\n\nb"},
        Caso{"tres_saltos_igual", con_saltos({"a", "", "", "b"}), "a\n\nb"},
        Caso{"solo_espacios_nada", p("   ") + p("x"), "x"},
        Caso{"control_de_contenido_en_el_cuerpo",
             "<w:sdt><w:sdtPr/><w:sdtContent>" + p("uno") + p("dos") + "</w:sdtContent></w:sdt>", "uno\n\ndos"},
        Caso{"otros_hijos_se_ignoran", "<w:bookmarkStart w:id=\"0\"/>" + p("x") + "<w:sectPr/>", "x"},
        Caso{"cuerpo_vacio", "", ""}),
    [](const auto& info) { return std::string(info.param.nombre); });

std::string tc(const std::string& contenido, const std::string& tcpr = "") {
  return "<w:tc>" + (tcpr.empty() ? "" : "<w:tcPr>" + tcpr + "</w:tcPr>") + contenido + "</w:tc>";
}
std::string tr(const std::string& celdas) { return "<w:tr>" + celdas + "</w:tr>"; }
std::string tbl(const std::string& filas) { return "<w:tbl><w:tblPr/><w:tblGrid/>" + filas + "</w:tbl>"; }

const std::string kCombinadas =
    "<!-- ADVERTENCIA: tabla con celdas combinadas: se repartieron en columnas sueltas, revisa el original si el "
    "reparto importa -->\n";

INSTANTIATE_TEST_SUITE_P(
    Tablas, Bloques,
    ::testing::Values(
        Caso{"tres_por_dos",
             tbl(tr(tc(p("A")) + tc(p("B"))) + tr(tc(p("1")) + tc(p("2"))) + tr(tc(p("3")) + tc(p("4")))),
             "| A | B |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |"},
        Caso{"fila_corta_se_rellena", tbl(tr(tc(p("A")) + tc(p("B")) + tc(p("C"))) + tr(tc(p("1")))),
             "| A | B | C |\n| --- | --- | --- |\n| 1 |   |   |"},
        Caso{"fila_vacia_se_quita", tbl(tr(tc(p("A")) + tc(p("B"))) + tr(tc(p(" ")) + tc("")) + tr(tc(p("1")) + tc(p("2")))),
             "| A | B |\n| --- | --- |\n| 1 | 2 |"},
        Caso{"toda_vacia_nada", p("a") + tbl(tr(tc(p("")) + tc(p("")))) + p("b"), "a\n\nb"},
        Caso{"una_columna_parrafos",
             tbl(tr(tc(p("uno"), "<w:gridSpan w:val=\"1\"/><w:vMerge/>")) + tr(tc(p(" "))) + tr(tc(p("dos")))),
             "uno\n\ndos"},
        Caso{"celda_de_dos_parrafos", tbl(tr(tc(p("a") + p("b")) + tc(p("c")))), "| a <br> b | c |\n| --- | --- |"},
        Caso{"salto_en_celda", tbl(tr(tc(con_saltos({"a ", " b"})) + tc(p("c")))), "| a <br> b | c |\n| --- | --- |"},
        Caso{"barra_en_celda", tbl(tr(tc(p("x|y")) + tc(p("z")))), "| x\\|y | z |\n| --- | --- |"},
        Caso{"lista_en_celda_cuenta",
             item("a", "5") + tbl(tr(tc(item("b", "5") + item("c", "5")) + tc(p("z")))) + item("d", "5"),
             "1. a\n\n| 2. b <br> 3. c | z |\n| --- | --- |\n\n4. d"},
        Caso{"titulo_en_celda", tbl(tr(tc(con_estilo("T", "H2en")) + tc(p("z")))), "| ## T | z |\n| --- | --- |"},
        Caso{"celdas_combinadas_a_lo_ancho",
             tbl(tr(tc(p("A"), "<w:gridSpan w:val=\"2\"/>") + tc(p("C"))) + tr(tc(p("1")) + tc(p("2")) + tc(p("3")))),
             kCombinadas + "| A |   | C |\n| --- | --- | --- |\n| 1 | 2 | 3 |"},
        Caso{"combinacion_vertical",
             tbl(tr(tc(p("A"), "<w:vMerge w:val=\"restart\"/>") + tc(p("B"))) +
                 tr(tc(p(""), "<w:vMerge/>") + tc(p("2")))),
             kCombinadas + "| A | B |\n| --- | --- |\n|   | 2 |"},
        Caso{"solo_restart_no_avisa", tbl(tr(tc(p("A"), "<w:vMerge w:val=\"restart\"/>") + tc(p("B")))),
             "| A | B |\n| --- | --- |"},
        Caso{"tabla_entre_items_corta_la_lista",
             item("a", "1") + tbl(tr(tc(p("x")) + tc(p("y")))) + item("b", "1"),
             "1. a\n\n| x | y |\n| --- | --- |\n\n2. b"},
        Caso{"tabla_en_control_de_contenido",
             "<w:sdt><w:sdtContent>" + tbl(tr(tc(p("x")) + tc(p("y")))) + "</w:sdtContent></w:sdt>",
             "| x | y |\n| --- | --- |"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(Tablas, ANestedTableIsFlattenedWithAWarningInTheListOnly) {
  Carpeta c;
  const std::string anidada = tbl(tr(tc(p("x")) + tc(p("y"))) + tr(tc(p("z")) + tc(p(""))));
  auto r = convertir(c, tbl(tr(tc(p("p") + anidada) + tc(p("q")))));
  EXPECT_EQ(r.texto, "| p <br> x — y <br> z | q |\n| --- | --- |");
  EXPECT_EQ(r.avisos, std::vector<std::string>{"tabla anidada dentro de una celda: aplanada a texto"});
}

TEST(Tablas, EveryLineSeparatorInACellBecomesABreak) {
  // Separators the cleaner would cut a line at must not stay in a row. Those
  // that XML 1.0 text cannot hold arrive through symbols.
  const std::vector<std::string> separadores = {
      r("&#13;"), r("&#x85;"), r("\u2028"), r("\u2029"),
      R"(<w:r><w:sym w:char="000B"/></w:r>)", R"(<w:r><w:sym w:char="000C"/></w:r>)",
      R"(<w:r><w:sym w:char="001C"/></w:r>)", R"(<w:r><w:sym w:char="001E"/></w:r>)"};
  for (const std::string& sep : separadores) {
    Carpeta c;
    auto res = convertir(c, tbl(tr(tc("<w:p>" + r("a ") + sep + r(" b") + "</w:p>") + tc(p("c")))));
    EXPECT_EQ(res.texto, "| a <br> b | c |\n| --- | --- |") << sep;
  }
  // Whitespace without a break stays as it is.
  Carpeta c;
  auto res = convertir(c, tbl(tr(tc(p("a\t b")) + tc(p("c")))));
  EXPECT_EQ(res.texto, "| a\t b | c |\n| --- | --- |");
}

TEST(Tablas, TheSameWarningIsListedOnceAndShownEachTime) {
  Carpeta c;
  const std::string t = tbl(tr(tc(p("A"), "<w:gridSpan w:val=\"2\"/>")) + tr(tc(p("1")) + tc(p("2"))));
  auto r = convertir(c, t + p("x") + t + t);
  const std::string una = kCombinadas + "| A |   |\n| --- | --- |\n| 1 | 2 |";
  EXPECT_EQ(r.texto, una + "\n\nx\n\n" + una + "\n\n" + una);
  EXPECT_EQ(r.avisos, std::vector<std::string>{"tabla con celdas combinadas: se repartieron en columnas sueltas, "
                                               "revisa el original si el reparto importa"});
}

TEST(Tablas, AHugeSpanIsBounded) {
  Carpeta c;
  auto res = convertir(c, tbl(tr(tc(p("A"), "<w:gridSpan w:val=\"2000000000\"/>") + tc(p("B")))));
  std::size_t columnas = 0;
  for (std::size_t k = res.texto.find(" --- "); k != std::string::npos; k = res.texto.find(" --- ", k + 1)) ++columnas;
  EXPECT_EQ(columnas, 1001u);
}

}  // namespace
