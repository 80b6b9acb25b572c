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

const std::string kStyles = styles(
    R"(<w:style w:type="character" w:styleId="Cod"><w:name w:val="Código fuente"/></w:style>)"
    R"(<w:style w:type="character" w:styleId="HtmlCode"><w:name w:val="HTML  Code"/></w:style>)"
    R"(<w:style w:type="character" w:styleId="Fija"><w:name w:val="Fija"/><w:rPr><w:rFonts w:ascii="Courier New"/></w:rPr></w:style>)"
    R"(<w:style w:type="character" w:styleId="Fuerte"><w:name w:val="Strong"/><w:rPr><w:b/></w:rPr></w:style>)");

const std::string kRels = rels(rel("rIdWeb", "https://example.com/a_b?x=1") +
                               rel("rIdVacio", "", R"( TargetMode="External")") +
                               rel("rIdExt", "http://img/x.png", R"( TargetMode="External")"));

const std::string kNotes =
    notes("footnotes",
          R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)"
          R"(<w:footnote w:id="0"><w:p><w:r><w:t></w:t></w:r></w:p></w:footnote>)"
          R"(<w:footnote w:id="1"><w:p><w:r><w:t>Nota *al* pie_de_</w:t></w:r></w:p></w:footnote>)"
          R"(<w:footnote w:id="2"><w:p><w:r><w:t>sec</w:t></w:r><w:r><w:t>tion</w:t></w:r></w:p>)"
          R"(<w:p><w:r><w:t>  segundo   párrafo </w:t></w:r></w:p></w:footnote>)");
const std::string kFinal =
    notes("endnotes", R"(<w:endnote w:id="1"><w:p><w:r><w:t>Nota final</w:t></w:r></w:p></w:endnote>)");

struct Case {
  const char* name;
  std::string paragraph;  // the inside of one w:p
  std::string expected;
};

class Inline : public ::testing::TestWithParam<Case> {};

TEST_P(Inline, ComposesTheParagraph) {
  TempFolder c;
  auto r = convert(c, "<w:p>" + GetParam().paragraph + "</w:p>",
                     {{"word/styles.xml", kStyles},
                      {"word/_rels/document.xml.rels", kRels},
                      {"word/footnotes.xml", kNotes},
                      {"word/endnotes.xml", kFinal}});
  EXPECT_EQ(r.text, GetParam().expected);
  EXPECT_TRUE(r.avisos.empty());
}

std::string b(const std::string& val) { return "<w:b w:val=\"" + val + "\"/>"; }

INSTANTIATE_TEST_SUITE_P(
    Bold, Inline,
    ::testing::Values(Case{"sin_valor", r("x", "<w:b/>"), "**x**"}, Case{"uno", r("x", b("1")), "**x**"},
                      Case{"true", r("x", b("true")), "**x**"}, Case{"on", r("x", b("on")), "**x**"},
                      Case{"vacio", r("x", b("")), "**x**"}, Case{"otro_valor", r("x", b("quizá")), "**x**"},
                      Case{"cero", r("x", b("0")), "x"}, Case{"false", r("x", b("false")), "x"},
                      Case{"off", r("x", b("off")), "x"}, Case{"OFF", r("x", b("OFF")), "x"},
                      Case{"bCs", r("x", "<w:bCs/>"), "**x**"}, Case{"iCs", r("x", "<w:iCs/>"), "*x*"},
                      Case{"negrita_y_cursiva", r("x", "<w:b/><w:i/>"), "***x***"},
                      Case{"mono_y_negrita", r("x", R"(<w:b/><w:rFonts w:ascii="Consolas"/>)"), "`x`"},
                      Case{"fuente_no_mono", r("x", R"(<w:rFonts w:ascii="Arial" w:hAnsi="Courier"/>)"), "x"},
                      Case{"estilo_codigo_por_nombre", r("f()", R"(<w:rStyle w:val="Cod"/>)"), "`f()`"},
                      Case{"estilo_html_code", r("f()", R"(<w:rStyle w:val="HtmlCode"/>)"), "`f()`"},
                      Case{"estilo_de_fuente_mono", r("f()", R"(<w:rStyle w:val="Fija"/>)"), "`f()`"},
                      // A character style's own bold does not count.
                      Case{"estilo_con_negrita", r("x", R"(<w:rStyle w:val="Fuerte"/>)"), "x"},
                      Case{"estilo_inexistente", r("x", R"(<w:rStyle w:val="Nada"/>)"), "x"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Spans, Inline,
    ::testing::Values(Case{"runs_contiguos_se_unen", r("Hel", "<w:b/>") + r("lo", "<w:b/>"), "**Hello**"},
                      Case{"espacio_inicial_fuera", r("Hello", "<w:b/>") + r(" world"), "**Hello** world"},
                      Case{"espacio_final_fuera", r("Hello ", "<w:b/>") + r("world"), "**Hello** world"},
                      Case{"espacio_llano_entre_negritas", r("a", "<w:b/>") + r(" ") + r("b", "<w:b/>"),
                           "**a** **b**"},
                      Case{"negrita_solo_espacios", r("a") + r("   ", "<w:b/>") + r("b"), "a   b"},
                      Case{"comilla_invertida_en_codigo", r("a`b", R"(<w:rFonts w:ascii="Fira  Code"/>)"), "`ab`"},
                      Case{"codigo_sin_escapes", r("a*b\\c_d_", R"(<w:rFonts w:ascii="JetBrains Mono"/>)"),
                           "`a*b\\c_d_`"},
                      Case{"imagen_parte_la_negrita",
                           r("antes", "<w:b/>") + drawing("rIdExt") + r("después", "<w:b/>"),
                           "**antes**![Imagen](http://img/x.png)**después**"},
                      Case{"texto_vacio_no_corta", r("a", "<w:b/>") + r("") + r("b", "<w:b/>"), "**ab**"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Escapes, Inline,
    ::testing::Values(Case{"asterisco", r("2*3"), "2\\*3"}, Case{"ruta_windows", r("C:\\dir\\a"), "C:\\\\dir\\\\a"},
                      Case{"comilla_invertida", r("a`b"), "a\\`b"}, Case{"un_guion_bajo", r("snake_case"), "snake_case"},
                      Case{"guiones_dentro", r("a_b_c"), "a_b_c"}, Case{"guiones_en_borde", r("_x_"), "\\_x\\_"},
                      Case{"nada_mas", r("[a] &lt;b&gt; | + 1. #"), "[a] <b> | + 1. #"},
                      // The count of underscores is taken per span.
                      Case{"cuenta_por_tramo", r("_a", "<w:i/>") + r(" b_"), "*_a* b_"}),
    [](const auto& info) { return std::string(info.param.name); });

std::string sym(const std::string& code) { return "<w:r><w:sym w:font=\"Symbol\" w:char=\"" + code + "\"/></w:r>"; }

INSTANTIATE_TEST_SUITE_P(
    Content, Inline,
    ::testing::Values(
        Case{"tabulador", "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>", "a b"},
        Case{"salto_de_pagina", R"(<w:r><w:t>a</w:t><w:br w:type="page"/><w:t>b</w:t></w:r>)", "a\nb"},
        Case{"retorno", "<w:r><w:t>a</w:t><w:cr/><w:t>b</w:t></w:r>", "a\nb"},
        Case{"guion_sin_corte", "<w:r><w:t>a</w:t><w:noBreakHyphen/><w:t>b</w:t></w:r>", "a-b"},
        Case{"simbolo_privado", sym("F0B7"), "-"}, Case{"simbolo_e_acento", sym("00E9"), "é"},
        Case{"simbolo_prefijo_0x", sym("0x41"), "A"}, Case{"simbolo_ilegible", r("a") + sym("zz"), "a"},
        Case{"simbolo_sin_codigo", r("a") + "<w:r><w:sym/></w:r>", "a"},
        Case{"simbolo_sustituto", r("a") + sym("D800"), "a"},
        Case{"borrado_no_sale", r("a") + "<w:del>" + r("X") + "</w:del>" + r("b"), "ab"},
        Case{"insertado_sale", r("a") + "<w:ins>" + r("X") + "</w:ins>" + r("b"), "aXb"},
        Case{"control_de_contenido", "<w:sdt><w:sdtPr/><w:sdtContent>" + r("dentro") + "</w:sdtContent></w:sdt>",
             "dentro"},
        Case{"control_sin_contenido", r("a") + "<w:sdt><w:sdtPr/></w:sdt>", "a"},
        Case{"envolturas", "<w:smartTag>" + r("a") + "</w:smartTag><w:fldSimple>" + r("b") +
                               "</w:fldSimple><w:bdo>" + r("c") + "</w:bdo><w:dir>" + r("d") + "</w:dir>",
             "abcd"},
        Case{"campo_da_su_resultado",
             R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>)"
             R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>7</w:t></w:r>)"
             R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)",
             "7"},
        Case{"nota_al_pie", r("palabra") + R"(<w:r><w:footnoteReference w:id="1"/></w:r>)",
             "palabra ^[Nota *al* pie_de_]"},
        Case{"nota_partida_en_runs", r("x") + R"(<w:r><w:footnoteReference w:id="2"/></w:r>)",
             "x ^[sec tion segundo párrafo]"},
        Case{"nota_final_mismo_id", r("x") + R"(<w:r><w:endnoteReference w:id="1"/></w:r>)", "x ^[Nota final]"},
        Case{"nota_separador_no_da_nada", r("x") + R"(<w:r><w:footnoteReference w:id="-1"/></w:r>)", "x"},
        Case{"nota_vacia_no_da_nada", r("x") + R"(<w:r><w:footnoteReference w:id="0"/></w:r>)", "x"},
        Case{"nota_inexistente", r("x") + R"(<w:r><w:footnoteReference w:id="9"/></w:r>)", "x"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Hyperlinks, Inline,
    ::testing::Values(
        Case{"con_relacion", R"(<w:hyperlink r:id="rIdWeb">)" + r("la ", "<w:b/>") + r("web") + "</w:hyperlink>",
             "[**la** web](https://example.com/a_b?x=1)"},
        Case{"con_ancla", R"(<w:hyperlink w:anchor="_Toc123">)" + r("índice") + "</w:hyperlink>", "[índice](#_Toc123)"},
        Case{"relacion_vacia_y_ancla", R"(<w:hyperlink r:id="rIdVacio" w:anchor="a">)" + r("x") + "</w:hyperlink>",
             "[x](#a)"},
        Case{"sin_destino", R"(<w:hyperlink r:id="rIdNada">)" + r(" solo texto ") + "</w:hyperlink>",
             "solo texto"},
        Case{"texto_vacio", r("a") + R"(<w:hyperlink r:id="rIdWeb">)" + r("  ") + "</w:hyperlink>" + r("b"), "ab"},
        Case{"corta_el_tramo", r("a", "<w:b/>") + R"(<w:hyperlink r:id="rIdWeb">)" + r("b", "<w:b/>") +
                                   "</w:hyperlink>" + r("c", "<w:b/>"),
             "**a**[**b**](https://example.com/a_b?x=1)**c**"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Symbols, ACodeThatIsNoCodePointFailsTheDocument) {
  for (const char* code : {"-1", "110000", "-0x10", "FFFFFFFFFFFF"}) {
    TempFolder c;
    try {
      convert(c, "<w:p>" + sym(code) + "</w:p>");
      ADD_FAILURE() << code;
    } catch (const d::SymbolError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("un símbolo del .docx tiene un código que no es un carácter («") + code + "»)");
    }
  }
  TempFolder c;
  EXPECT_EQ(convert(c, "<w:p>" + sym("+41") + sym("10FFFF") + "</w:p>").text, "A\U0010FFFF");
}

TEST(Componer, RawPiecesEndTheSpanAndAreNeverEscaped) {
  using T = d::Piece;
  d::RunStyle bold{true, false, false};
  d::Pieces t{T{T::Kind::text, " a*", bold}, T{T::Kind::raw, "[_x_](u)", {}},
              T{T::Kind::text, "b\n", bold}};
  EXPECT_EQ(d::componer(t), " **a\\***[_x_](u)**b**\n");
}

}  // namespace
