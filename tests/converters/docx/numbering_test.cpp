#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/docx/numbering.hpp"
#include "package_builder.hpp"
#include "text/xml.hpp"

namespace d = tolvane::converters::docx;
using docx_test::numeracion;

namespace {

std::string abstracto(const std::string& id, const std::string& niveles) {
  return "<w:abstractNum w:abstractNumId=\"" + id + "\">" + niveles + "</w:abstractNum>";
}
std::string nivel(int ilvl, const std::string& fmt, const std::string& start = "") {
  return "<w:lvl w:ilvl=\"" + std::to_string(ilvl) + "\">" +
         (start.empty() ? "" : "<w:start w:val=\"" + start + "\"/>") + "<w:numFmt w:val=\"" + fmt +
         "\"/></w:lvl>";
}
std::string num(const std::string& id, const std::string& abs, const std::string& overrides = "") {
  return "<w:num w:numId=\"" + id + "\"><w:abstractNumId w:val=\"" + abs + "\"/>" + overrides + "</w:num>";
}

// The markers handed out for (numId, ilvl) items in order.
std::vector<std::string> marcas(d::Numeracion& n, const std::vector<std::pair<std::string, int>>& items) {
  std::vector<std::string> out;
  for (const auto& [id, ilvl] : items) out.push_back(n.siguiente(id, ilvl));
  return out;
}

const std::string kDecimal = abstracto("0", nivel(0, "decimal") + nivel(1, "decimal") + nivel(2, "decimal"));

TEST(Numeracion, AdvancingALevelForgetsTheDeeperOnes) {
  d::Numeracion n(numeracion(kDecimal + num("1", "0")));
  EXPECT_EQ(marcas(n, {{"1", 0}, {"1", 0}, {"1", 1}, {"1", 1}, {"1", 0}, {"1", 1}}),
            (std::vector<std::string>{"1. ", "2. ", "1. ", "2. ", "3. ", "1. "}));
}

TEST(Numeracion, ADeeperLevelNeverResetsAShallowerOne) {
  d::Numeracion n(numeracion(kDecimal + num("1", "0")));
  EXPECT_EQ(marcas(n, {{"1", 0}, {"1", 1}, {"1", 1}, {"1", 2}, {"1", 1}}),
            (std::vector<std::string>{"1. ", "1. ", "2. ", "1. ", "3. "}));
}

TEST(Numeracion, InstancesOfOneDefinitionCountApart) {
  d::Numeracion n(numeracion(kDecimal + num("1", "0") + num("2", "0")));
  EXPECT_EQ(marcas(n, {{"1", 0}, {"2", 0}, {"1", 0}, {"2", 0}, {"1", 0}, {"2", 0}}),
            (std::vector<std::string>{"1. ", "1. ", "2. ", "2. ", "3. ", "3. "}));
}

TEST(Numeracion, BulletsNeitherAdvanceNorReset) {
  d::Numeracion n(numeracion(abstracto("0", nivel(0, "bullet") + nivel(1, "decimal")) + num("1", "0")));
  EXPECT_EQ(marcas(n, {{"1", 0}, {"1", 1}, {"1", 1}, {"1", 0}, {"1", 1}}),
            (std::vector<std::string>{"- ", "1. ", "2. ", "- ", "3. "}));
}

TEST(Numeracion, FormatNamesAreComparedExactly) {
  d::Numeracion n(numeracion(abstracto("0", nivel(0, "Bullet") + nivel(1, "none") + nivel(2, "upperRoman")) +
                             num("1", "0")));
  EXPECT_EQ(marcas(n, {{"1", 0}, {"1", 1}, {"1", 2}, {"1", 2}}),
            (std::vector<std::string>{"1. ", "- ", "1. ", "2. "}));
}

struct CasoInicio {
  const char* nombre;
  std::string xml;
  std::string primera;
};

class InicioDeNivel : public ::testing::TestWithParam<CasoInicio> {};

TEST_P(InicioDeNivel, FirstItemTakesTheStartInForce) {
  d::Numeracion n(numeracion(GetParam().xml));
  EXPECT_EQ(n.siguiente("1", 0), GetParam().primera);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, InicioDeNivel,
    ::testing::Values(
        CasoInicio{"start_cero", abstracto("0", nivel(0, "decimal", "0")) + num("1", "0"), "0. "},
        CasoInicio{"start_malformado", abstracto("0", nivel(0, "decimal", "x1")) + num("1", "0"), "1. "},
        CasoInicio{"start_override",
                   abstracto("0", nivel(0, "decimal", "3")) +
                       num("1", "0", R"(<w:lvlOverride w:ilvl="0"><w:startOverride w:val="5"/></w:lvlOverride>)"),
                   "5. "},
        // A full level in the override has no start element: its start is 1,
        // which replaces the start override's 5.
        CasoInicio{"override_con_nivel_completo",
                   abstracto("0", nivel(0, "decimal", "3")) +
                       num("1", "0",
                           R"(<w:lvlOverride w:ilvl="0"><w:startOverride w:val="5"/>)"
                           R"(<w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl></w:lvlOverride>)"),
                   "1. "},
        CasoInicio{"override_a_vinetas",
                   abstracto("0", nivel(0, "decimal")) +
                       num("1", "0",
                           R"(<w:lvlOverride w:ilvl="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/>)"
                           R"(</w:lvl></w:lvlOverride>)"),
                   "- "},
        CasoInicio{"instancia_sin_definicion", num("1", "9"), "1. "},
        CasoInicio{"sin_instancia", kDecimal, "1. "},
        CasoInicio{"referencia_sin_valor",
                   abstracto("", nivel(0, "bullet")) + R"(<w:num w:numId="1"><w:abstractNumId/></w:num>)", "1. "},
        CasoInicio{"sin_referencia", abstracto("", nivel(0, "bullet")) + R"(<w:num w:numId="1"/>)", "- "},
        CasoInicio{"ultima_definicion_gana",
                   abstracto("0", nivel(0, "bullet")) + abstracto("0", nivel(0, "decimal", "4")) + num("1", "0"),
                   "4. "}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(Numeracion, NoPartMeansDecimalFromOne) {
  d::Numeracion sin_parte;
  d::Numeracion vacia(std::string{});
  EXPECT_EQ(marcas(sin_parte, {{"7", 0}, {"7", 0}, {"7", 3}}), (std::vector<std::string>{"1. ", "2. ", "1. "}));
  EXPECT_EQ(vacia.siguiente("7", 0), "1. ");
}

TEST(Numeracion, ALevelNumberThatIsNoIntegerFailsTheDocument) {
  EXPECT_THROW(d::Numeracion(numeracion(abstracto("0", R"(<w:lvl w:ilvl="x"/>)"))), d::NumberingError);
  EXPECT_THROW(d::Numeracion(numeracion(num("1", "0", R"(<w:lvlOverride w:ilvl="1.5"/>)"))), d::NumberingError);
  EXPECT_THROW(d::Numeracion(std::string("<w:numbering")), tolvane::text::XmlError);
  try {
    d::Numeracion(numeracion(abstracto("0", R"(<w:lvl w:ilvl="x"/>)")));
  } catch (const d::NumberingError& e) {
    EXPECT_STREQ(e.what(), "la numeración del .docx tiene un nivel de lista que no es un número entero («x»)");
  }
  // An absent level number is level 0, and spaces around one are fine.
  d::Numeracion n(numeracion(abstracto("0", R"(<w:lvl><w:numFmt w:val="bullet"/></w:lvl>)" +
                                                std::string(R"(<w:lvl w:ilvl=" 1 "><w:start w:val="7"/></w:lvl>)")) +
                             num("1", "0")));
  EXPECT_EQ(marcas(n, {{"1", 0}, {"1", 1}}), (std::vector<std::string>{"- ", "7. "}));
}

TEST(Entero, ReadsSignedAsciiIntegersWithSpacesAround) {
  struct Caso {
    std::optional<std::string> valor;
    std::int64_t esperado;
  };
  const std::vector<Caso> casos = {
      {"12", 12},      {" 12\t", 12},   {"+3", 3},       {"-4", -4},         {"007", 7},
      {std::nullopt, -9}, {"", -9},     {"  ", -9},      {"-", -9},          {"1.5", -9},
      {"1_000", -9},   {"0x10", -9},    {"1 2", -9},     {"٣", -9} /* Arabic-Indic three */,
      {"+-1", -9},     {"99999999999999999999999", 999'999'999'999'999'999},
      {"-99999999999999999999999", -999'999'999'999'999'999},
  };
  for (const auto& c : casos) EXPECT_EQ(d::entero(c.valor, -9), c.esperado) << c.valor.value_or("(ausente)");
}

}  // namespace
