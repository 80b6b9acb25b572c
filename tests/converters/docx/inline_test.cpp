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

const std::string kEstilos = estilos(
    R"(<w:style w:type="character" w:styleId="Cod"><w:name w:val="Código fuente"/></w:style>)"
    R"(<w:style w:type="character" w:styleId="HtmlCode"><w:name w:val="HTML  Code"/></w:style>)"
    R"(<w:style w:type="character" w:styleId="Fija"><w:name w:val="Fija"/><w:rPr><w:rFonts w:ascii="Courier New"/></w:rPr></w:style>)"
    R"(<w:style w:type="character" w:styleId="Fuerte"><w:name w:val="Strong"/><w:rPr><w:b/></w:rPr></w:style>)");

const std::string kRels = rels(rel("rIdWeb", "https://example.com/a_b?x=1") +
                               rel("rIdVacio", "", R"( TargetMode="External")") +
                               rel("rIdExt", "http://img/x.png", R"( TargetMode="External")"));

const std::string kNotas =
    notas("footnotes",
          R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)"
          R"(<w:footnote w:id="0"><w:p><w:r><w:t></w:t></w:r></w:p></w:footnote>)"
          R"(<w:footnote w:id="1"><w:p><w:r><w:t>Nota *al* pie_de_</w:t></w:r></w:p></w:footnote>)"
          R"(<w:footnote w:id="2"><w:p><w:r><w:t>sec</w:t></w:r><w:r><w:t>tion</w:t></w:r></w:p>)"
          R"(<w:p><w:r><w:t>  segundo   párrafo </w:t></w:r></w:p></w:footnote>)");
const std::string kFinales =
    notas("endnotes", R"(<w:endnote w:id="1"><w:p><w:r><w:t>Nota final</w:t></w:r></w:p></w:endnote>)");

struct Caso {
  const char* nombre;
  std::string parrafo;  // the inside of one w:p
  std::string esperado;
};

class EnLinea : public ::testing::TestWithParam<Caso> {};

TEST_P(EnLinea, ComposesTheParagraph) {
  Carpeta c;
  auto r = convertir(c, "<w:p>" + GetParam().parrafo + "</w:p>",
                     {{"word/styles.xml", kEstilos},
                      {"word/_rels/document.xml.rels", kRels},
                      {"word/footnotes.xml", kNotas},
                      {"word/endnotes.xml", kFinales}});
  EXPECT_EQ(r.texto, GetParam().esperado);
  EXPECT_TRUE(r.avisos.empty());
}

std::string b(const std::string& val) { return "<w:b w:val=\"" + val + "\"/>"; }

INSTANTIATE_TEST_SUITE_P(
    Negrita, EnLinea,
    ::testing::Values(Caso{"sin_valor", r("x", "<w:b/>"), "**x**"}, Caso{"uno", r("x", b("1")), "**x**"},
                      Caso{"true", r("x", b("true")), "**x**"}, Caso{"on", r("x", b("on")), "**x**"},
                      Caso{"vacio", r("x", b("")), "**x**"}, Caso{"otro_valor", r("x", b("quizá")), "**x**"},
                      Caso{"cero", r("x", b("0")), "x"}, Caso{"false", r("x", b("false")), "x"},
                      Caso{"off", r("x", b("off")), "x"}, Caso{"OFF", r("x", b("OFF")), "x"},
                      Caso{"bCs", r("x", "<w:bCs/>"), "**x**"}, Caso{"iCs", r("x", "<w:iCs/>"), "*x*"},
                      Caso{"negrita_y_cursiva", r("x", "<w:b/><w:i/>"), "***x***"},
                      Caso{"mono_y_negrita", r("x", R"(<w:b/><w:rFonts w:ascii="Consolas"/>)"), "`x`"},
                      Caso{"fuente_no_mono", r("x", R"(<w:rFonts w:ascii="Arial" w:hAnsi="Courier"/>)"), "x"},
                      Caso{"estilo_codigo_por_nombre", r("f()", R"(<w:rStyle w:val="Cod"/>)"), "`f()`"},
                      Caso{"estilo_html_code", r("f()", R"(<w:rStyle w:val="HtmlCode"/>)"), "`f()`"},
                      Caso{"estilo_de_fuente_mono", r("f()", R"(<w:rStyle w:val="Fija"/>)"), "`f()`"},
                      // A character style's own bold does not count.
                      Caso{"estilo_con_negrita", r("x", R"(<w:rStyle w:val="Fuerte"/>)"), "x"},
                      Caso{"estilo_inexistente", r("x", R"(<w:rStyle w:val="Nada"/>)"), "x"}),
    [](const auto& info) { return std::string(info.param.nombre); });

INSTANTIATE_TEST_SUITE_P(
    Tramos, EnLinea,
    ::testing::Values(Caso{"runs_contiguos_se_unen", r("Hel", "<w:b/>") + r("lo", "<w:b/>"), "**Hello**"},
                      Caso{"espacio_inicial_fuera", r("Hello", "<w:b/>") + r(" world"), "**Hello** world"},
                      Caso{"espacio_final_fuera", r("Hello ", "<w:b/>") + r("world"), "**Hello** world"},
                      Caso{"espacio_llano_entre_negritas", r("a", "<w:b/>") + r(" ") + r("b", "<w:b/>"),
                           "**a** **b**"},
                      Caso{"negrita_solo_espacios", r("a") + r("   ", "<w:b/>") + r("b"), "a   b"},
                      Caso{"comilla_invertida_en_codigo", r("a`b", R"(<w:rFonts w:ascii="Fira  Code"/>)"), "`ab`"},
                      Caso{"codigo_sin_escapes", r("a*b\\c_d_", R"(<w:rFonts w:ascii="JetBrains Mono"/>)"),
                           "`a*b\\c_d_`"},
                      Caso{"imagen_parte_la_negrita",
                           r("antes", "<w:b/>") + dibujo("rIdExt") + r("después", "<w:b/>"),
                           "**antes**![Imagen](http://img/x.png)**después**"},
                      Caso{"texto_vacio_no_corta", r("a", "<w:b/>") + r("") + r("b", "<w:b/>"), "**ab**"}),
    [](const auto& info) { return std::string(info.param.nombre); });

INSTANTIATE_TEST_SUITE_P(
    Escapes, EnLinea,
    ::testing::Values(Caso{"asterisco", r("2*3"), "2\\*3"}, Caso{"ruta_windows", r("C:\\dir\\a"), "C:\\\\dir\\\\a"},
                      Caso{"comilla_invertida", r("a`b"), "a\\`b"}, Caso{"un_guion_bajo", r("snake_case"), "snake_case"},
                      Caso{"guiones_dentro", r("a_b_c"), "a_b_c"}, Caso{"guiones_en_borde", r("_x_"), "\\_x\\_"},
                      Caso{"nada_mas", r("[a] &lt;b&gt; | + 1. #"), "[a] <b> | + 1. #"},
                      // The count of underscores is taken per span.
                      Caso{"cuenta_por_tramo", r("_a", "<w:i/>") + r(" b_"), "*_a* b_"}),
    [](const auto& info) { return std::string(info.param.nombre); });

std::string sym(const std::string& codigo) { return "<w:r><w:sym w:font=\"Symbol\" w:char=\"" + codigo + "\"/></w:r>"; }

INSTANTIATE_TEST_SUITE_P(
    Contenido, EnLinea,
    ::testing::Values(
        Caso{"tabulador", "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>", "a b"},
        Caso{"salto_de_pagina", R"(<w:r><w:t>a</w:t><w:br w:type="page"/><w:t>b</w:t></w:r>)", "a\nb"},
        Caso{"retorno", "<w:r><w:t>a</w:t><w:cr/><w:t>b</w:t></w:r>", "a\nb"},
        Caso{"guion_sin_corte", "<w:r><w:t>a</w:t><w:noBreakHyphen/><w:t>b</w:t></w:r>", "a-b"},
        Caso{"simbolo_privado", sym("F0B7"), "-"}, Caso{"simbolo_e_acento", sym("00E9"), "é"},
        Caso{"simbolo_prefijo_0x", sym("0x41"), "A"}, Caso{"simbolo_ilegible", r("a") + sym("zz"), "a"},
        Caso{"simbolo_sin_codigo", r("a") + "<w:r><w:sym/></w:r>", "a"},
        Caso{"simbolo_sustituto", r("a") + sym("D800"), "a"},
        Caso{"borrado_no_sale", r("a") + "<w:del>" + r("X") + "</w:del>" + r("b"), "ab"},
        Caso{"insertado_sale", r("a") + "<w:ins>" + r("X") + "</w:ins>" + r("b"), "aXb"},
        Caso{"control_de_contenido", "<w:sdt><w:sdtPr/><w:sdtContent>" + r("dentro") + "</w:sdtContent></w:sdt>",
             "dentro"},
        Caso{"control_sin_contenido", r("a") + "<w:sdt><w:sdtPr/></w:sdt>", "a"},
        Caso{"envolturas", "<w:smartTag>" + r("a") + "</w:smartTag><w:fldSimple>" + r("b") +
                               "</w:fldSimple><w:bdo>" + r("c") + "</w:bdo><w:dir>" + r("d") + "</w:dir>",
             "abcd"},
        Caso{"campo_da_su_resultado",
             R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>)"
             R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>7</w:t></w:r>)"
             R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)",
             "7"},
        Caso{"nota_al_pie", r("palabra") + R"(<w:r><w:footnoteReference w:id="1"/></w:r>)",
             "palabra ^[Nota *al* pie_de_]"},
        Caso{"nota_partida_en_runs", r("x") + R"(<w:r><w:footnoteReference w:id="2"/></w:r>)",
             "x ^[sec tion segundo párrafo]"},
        Caso{"nota_final_mismo_id", r("x") + R"(<w:r><w:endnoteReference w:id="1"/></w:r>)", "x ^[Nota final]"},
        Caso{"nota_separador_no_da_nada", r("x") + R"(<w:r><w:footnoteReference w:id="-1"/></w:r>)", "x"},
        Caso{"nota_vacia_no_da_nada", r("x") + R"(<w:r><w:footnoteReference w:id="0"/></w:r>)", "x"},
        Caso{"nota_inexistente", r("x") + R"(<w:r><w:footnoteReference w:id="9"/></w:r>)", "x"}),
    [](const auto& info) { return std::string(info.param.nombre); });

INSTANTIATE_TEST_SUITE_P(
    Hipervinculos, EnLinea,
    ::testing::Values(
        Caso{"con_relacion", R"(<w:hyperlink r:id="rIdWeb">)" + r("la ", "<w:b/>") + r("web") + "</w:hyperlink>",
             "[**la** web](https://example.com/a_b?x=1)"},
        Caso{"con_ancla", R"(<w:hyperlink w:anchor="_Toc123">)" + r("índice") + "</w:hyperlink>", "[índice](#_Toc123)"},
        Caso{"relacion_vacia_y_ancla", R"(<w:hyperlink r:id="rIdVacio" w:anchor="a">)" + r("x") + "</w:hyperlink>",
             "[x](#a)"},
        Caso{"sin_destino", R"(<w:hyperlink r:id="rIdNada">)" + r(" solo texto ") + "</w:hyperlink>",
             "solo texto"},
        Caso{"texto_vacio", r("a") + R"(<w:hyperlink r:id="rIdWeb">)" + r("  ") + "</w:hyperlink>" + r("b"), "ab"},
        Caso{"corta_el_tramo", r("a", "<w:b/>") + R"(<w:hyperlink r:id="rIdWeb">)" + r("b", "<w:b/>") +
                                   "</w:hyperlink>" + r("c", "<w:b/>"),
             "**a**[**b**](https://example.com/a_b?x=1)**c**"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(Simbolo, ACodeThatIsNoCodePointFailsTheDocument) {
  for (const char* codigo : {"-1", "110000", "-0x10", "FFFFFFFFFFFF"}) {
    Carpeta c;
    try {
      convertir(c, "<w:p>" + sym(codigo) + "</w:p>");
      ADD_FAILURE() << codigo;
    } catch (const d::SymbolError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("un símbolo del .docx tiene un código que no es un carácter («") + codigo + "»)");
    }
  }
  Carpeta c;
  EXPECT_EQ(convertir(c, "<w:p>" + sym("+41") + sym("10FFFF") + "</w:p>").texto, "A\U0010FFFF");
}

TEST(Componer, RawPiecesEndTheSpanAndAreNeverEscaped) {
  using T = d::Piece;
  d::RunStyle negrita{true, false, false};
  d::Pieces t{T{T::Kind::text, " a*", negrita}, T{T::Kind::raw, "[_x_](u)", {}},
              T{T::Kind::text, "b\n", negrita}};
  EXPECT_EQ(d::componer(t), " **a\\***[_x_](u)**b**\n");
}

}  // namespace
