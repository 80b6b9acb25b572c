/*
 * Builds small numbering parts from XML strings, loads each into a Numeracion and compares the
 * markers that siguiente returns for list items with the expected text. The counters live in the
 * object and move with each numbered item, so the order of the calls decides the result. The
 * parameterised cases look only at the first marker, where start values, overrides and broken
 * references take effect. The last tests cover a missing part, malformed input and the integer
 * reader entero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/docx/numbering.hpp"
#include "package_builder.hpp"
#include "io/xml.hpp"

namespace d = tolvane::converters::docx;
using docx_test::numbering;

namespace {

// The id is the key that num's second argument must repeat for an instance to reach these levels.
std::string abstract_num(const std::string& id, const std::string& levels) {
  return "<w:abstractNum w:abstractNumId=\"" + id + "\">" + levels + "</w:abstractNum>";
}
// An empty start leaves the w:start element out instead of writing an empty value; such levels
// count from 1 in the tests below.
std::string level(int ilvl, const std::string& fmt, const std::string& start = "") {
  return "<w:lvl w:ilvl=\"" + std::to_string(ilvl) + "\">" +
         (start.empty() ? "" : "<w:start w:val=\"" + start + "\"/>") + "<w:numFmt w:val=\"" + fmt +
         "\"/></w:lvl>";
}
// Nothing checks that abs names a definition, so a case can point at one that does not exist, as
// num("1", "9") does. The overrides are raw XML placed after the reference.
std::string num(const std::string& id, const std::string& abs, const std::string& overrides = "") {
  return "<w:num w:numId=\"" + id + "\"><w:abstractNumId w:val=\"" + abs + "\"/>" + overrides + "</w:num>";
}

// The markers handed out for (numId, ilvl) items in order.
std::vector<std::string> markers(d::Numeracion& n, const std::vector<std::pair<std::string, int>>& items) {
  std::vector<std::string> out;
  // Each call advances the counters, so repeating a pair gives the next number, not the same one.
  for (const auto& [id, ilvl] : items) out.push_back(n.siguiente(id, ilvl));
  return out;
}

const std::string kDecimal = abstract_num("0", level(0, "decimal") + level(1, "decimal") + level(2, "decimal"));

TEST(Numeracion, AdvancingALevelForgetsTheDeeperOnes) {
  d::Numeracion n(numbering(kDecimal + num("1", "0")));
  // Level 0 moving to 3 clears the level 1 count of 2, so the last item starts again at 1.
  EXPECT_EQ(markers(n, {{"1", 0}, {"1", 0}, {"1", 1}, {"1", 1}, {"1", 0}, {"1", 1}}),
            (std::vector<std::string>{"1. ", "2. ", "1. ", "2. ", "3. ", "1. "}));
}

TEST(Numeracion, ADeeperLevelNeverResetsAShallowerOne) {
  d::Numeracion n(numbering(kDecimal + num("1", "0")));
  // The level 2 item falls between two level 1 items, yet level 1 goes on from 2 to 3.
  EXPECT_EQ(markers(n, {{"1", 0}, {"1", 1}, {"1", 1}, {"1", 2}, {"1", 1}}),
            (std::vector<std::string>{"1. ", "1. ", "2. ", "1. ", "3. "}));
}

TEST(Numeracion, InstancesOfOneDefinitionCountApart) {
  d::Numeracion n(numbering(kDecimal + num("1", "0") + num("2", "0")));
  // Both instances share definition 0; interleaving them shows that counts are kept by numId, not
  // by definition.
  EXPECT_EQ(markers(n, {{"1", 0}, {"2", 0}, {"1", 0}, {"2", 0}, {"1", 0}, {"2", 0}}),
            (std::vector<std::string>{"1. ", "1. ", "2. ", "2. ", "3. ", "3. "}));
}

TEST(Numeracion, BulletsNeitherAdvanceNorReset) {
  d::Numeracion n(numbering(abstract_num("0", level(0, "bullet") + level(1, "decimal")) + num("1", "0")));
  // The second bullet leaves level 1 at 2, so the next item is 3; a decimal item at level 0 would
  // have sent it back to 1.
  EXPECT_EQ(markers(n, {{"1", 0}, {"1", 1}, {"1", 1}, {"1", 0}, {"1", 1}}),
            (std::vector<std::string>{"- ", "1. ", "2. ", "- ", "3. "}));
}

TEST(Numeracion, FormatNamesAreComparedExactly) {
  d::Numeracion n(numbering(abstract_num("0", level(0, "Bullet") + level(1, "none") + level(2, "upperRoman")) +
                             num("1", "0")));
  // "Bullet" with a capital is not the bullet format and is numbered, "none" gives the bullet
  // marker, and upperRoman still counts in Arabic digits.
  EXPECT_EQ(markers(n, {{"1", 0}, {"1", 1}, {"1", 2}, {"1", 2}}),
            (std::vector<std::string>{"1. ", "- ", "1. ", "2. "}));
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct StartCase {
  const char* name;
  std::string xml;
  std::string first;
};

class LevelStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(LevelStart, FirstItemTakesTheStartInForce) {
  d::Numeracion n(numbering(GetParam().xml));
  EXPECT_EQ(n.siguiente("1", 0), GetParam().first);
}

// A start that is no integer, such as "x1", falls back to 1 instead of throwing as a bad level
// number does. When two definitions share an id the later one replaces the earlier, so the decimal
// level starting at 4 wins over the bullet.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelStart,
    ::testing::Values(
        StartCase{"start_zero", abstract_num("0", level(0, "decimal", "0")) + num("1", "0"), "0. "},
        StartCase{"start_malformed", abstract_num("0", level(0, "decimal", "x1")) + num("1", "0"), "1. "},
        StartCase{"start_override",
                   abstract_num("0", level(0, "decimal", "3")) +
                       num("1", "0", R"(<w:lvlOverride w:ilvl="0"><w:startOverride w:val="5"/></w:lvlOverride>)"),
                   "5. "},
        // A full level in the override has no start element: its start is 1,
        // which replaces the start override's 5.
        StartCase{"override_with_full_level",
                   abstract_num("0", level(0, "decimal", "3")) +
                       num("1", "0",
                           R"(<w:lvlOverride w:ilvl="0"><w:startOverride w:val="5"/>)"
                           R"(<w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl></w:lvlOverride>)"),
                   "1. "},
        StartCase{"override_to_bullets",
                   abstract_num("0", level(0, "decimal")) +
                       num("1", "0",
                           R"(<w:lvlOverride w:ilvl="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/>)"
                           R"(</w:lvl></w:lvlOverride>)"),
                   "- "},
        StartCase{"instance_without_definition", num("1", "9"), "1. "},
        StartCase{"no_instance", kDecimal, "1. "},
        StartCase{"reference_without_value",
                   abstract_num("", level(0, "bullet")) + R"(<w:num w:numId="1"><w:abstractNumId/></w:num>)", "1. "},
        StartCase{"no_reference", abstract_num("", level(0, "bullet")) + R"(<w:num w:numId="1"/>)", "- "},
        StartCase{"last_definition_wins",
                   abstract_num("0", level(0, "bullet")) + abstract_num("0", level(0, "decimal", "4")) + num("1", "0"),
                   "4. "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Numeracion, NoPartMeansDecimalFromOne) {
  d::Numeracion no_part;
  d::Numeracion empty_part(std::string{});
  // An unknown numId still gets counters of its own: level 0 gives 1 and 2, and level 3 begins at
  // 1.
  EXPECT_EQ(markers(no_part, {{"7", 0}, {"7", 0}, {"7", 3}}), (std::vector<std::string>{"1. ", "2. ", "1. "}));
  EXPECT_EQ(empty_part.siguiente("7", 0), "1. ");
}

TEST(Numeracion, ALevelNumberThatIsNoIntegerFailsTheDocument) {
  // The constructor itself throws, before any marker is asked for and although no instance uses
  // the bad level.
  EXPECT_THROW(d::Numeracion(numbering(abstract_num("0", R"(<w:lvl w:ilvl="x"/>)"))), d::NumberingError);
  EXPECT_THROW(d::Numeracion(numbering(num("1", "0", R"(<w:lvlOverride w:ilvl="1.5"/>)"))), d::NumberingError);
  EXPECT_THROW(d::Numeracion(std::string("<w:numbering")), tolvane::io::XmlError);
  // The first check above already proves that this input throws; this block only reads the
  // message, which quotes the offending value.
  try {
    d::Numeracion(numbering(abstract_num("0", R"(<w:lvl w:ilvl="x"/>)")));
  } catch (const d::NumberingError& e) {
    EXPECT_STREQ(e.what(), "la numeración del .docx tiene un nivel de lista que no es un número entero («x»)");
  }
  // An absent level number is level 0, and spaces around one are fine.
  d::Numeracion n(numbering(abstract_num("0", R"(<w:lvl><w:numFmt w:val="bullet"/></w:lvl>)" +
                                                std::string(R"(<w:lvl w:ilvl=" 1 "><w:start w:val="7"/></w:lvl>)")) +
                             num("1", "0")));
  // The second level has no format and is still numbered, from its start of 7.
  EXPECT_EQ(markers(n, {{"1", 0}, {"1", 1}}), (std::vector<std::string>{"- ", "7. "}));
}

TEST(Entero, ReadsSignedAsciiIntegersWithSpacesAround) {
  // The optional keeps an absent value apart from an empty one, though both end in the fallback.
  struct Case {
    std::optional<std::string> value;
    std::int64_t expected;
  };
  const std::vector<Case> cases = {
      {"12", 12},      {" 12\t", 12},   {"+3", 3},       {"-4", -4},         {"007", 7},
      {std::nullopt, -9}, {"", -9},     {"  ", -9},      {"-", -9},          {"1.5", -9},
      {"1_000", -9},   {"0x10", -9},    {"1 2", -9},     {"٣", -9} /* Arabic-Indic three */,
      {"+-1", -9},     {"99999999999999999999999", 999'999'999'999'999'999},
      {"-99999999999999999999999", -999'999'999'999'999'999},
  };
  // The fallback -9 is a number that no valid row yields, so a rejected value cannot pass for a
  // parsed one. Integers too long to hold are not rejected but clamped to eighteen nines with
  // their sign, which fits in 64 bits.
  for (const auto& c : cases) EXPECT_EQ(d::entero(c.value, -9), c.expected) << c.value.value_or("(ausente)");
}

}  // namespace
