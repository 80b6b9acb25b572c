// The package: parts found by name as writers spell them, and the
// relationships read strictly (as the converters of our own do) and
// leniently (as the readings that expect damage do).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/write_zip.hpp"
#include "../support/scratch_dir.hpp"
#include "ooxml/package.hpp"

namespace o = tolvane::ooxml;
using tolvane::testing::write_zip;
using tolvane::testing::ZipMembers;
using tolvane::testing::ScratchDir;

namespace {

// Only the opening tag: each test adds its Relationship elements and the closing tag itself.
constexpr const char* kRels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
// Ends in a slash so that a test can add the kind; kind() is expected to give back what follows
// the last slash.
constexpr const char* kType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder and no
// warnings.
class PackageTest : public ::testing::Test {
 protected:
  // Writing twice under the same name would aim at the same path, so a test that needs two
  // packages passes another name for the second.
  std::filesystem::path write(const ZipMembers& parts, const char* name = "p.zip") {
    const auto path = dir_ / name;
    write_zip(path, parts);
    return path;
  }
  std::vector<std::string> warnings_;
  // Keeps the warnings in the order they arrive, so a test can compare the whole list. It captures
  // this, so it must not be called after the fixture is gone.
  o::Warn warn_ = [this](std::string w) { warnings_.push_back(std::move(w)); };
  ScratchDir dir_;
};

TEST_F(PackageTest, PartsAreFoundExactlyThenDecodedThenWithoutRegardToCase) {
  o::Package pkg{tolvane::io::ZipArchive(write({{"xl/Sheet One.xml", "<a/>"}, {"xl/b%41.xml", "<b/>"}}))};
  // find returns the name as stored in the archive, not as asked for. In the second part "%41"
  // would decode to "A", so finding it under its own spelling shows that the exact match is tried
  // before decoding.
  EXPECT_EQ(pkg.find("xl/Sheet One.xml"), "xl/Sheet One.xml");
  EXPECT_EQ(pkg.find("xl/Sheet%20One.xml"), "xl/Sheet One.xml");
  EXPECT_EQ(pkg.find("XL/SHEET ONE.XML"), "xl/Sheet One.xml");
  EXPECT_EQ(pkg.find("xl/b%41.xml"), "xl/b%41.xml");  // the exact name first
  EXPECT_EQ(pkg.find("xl/missing.xml"), std::nullopt);
  EXPECT_EQ(pkg.open_xml("xl/missing.xml"), nullptr);
}

TEST_F(PackageTest, StrictRelationshipsKeepOrderKindAndMode) {
  // The ids run r2, r1, r3, so a list sorted by id instead of kept in file order would fail.
  const std::string rels = std::string(kRels) + "<Relationship Id=\"r2\" Type=\"" + kType +
                           "worksheet\" Target=\"worksheets/s%201.xml\"/>"
                           "<Relationship Id=\"r1\" Type=\"" + kType +
                           "hyperlink\" Target=\"http://example.com/a\" TargetMode=\"External\"/>"
                           "<Relationship Id=\"r3\" Type=\"styles\" Target=\"../../styles.xml\"/>"
                           "</Relationships>";
  o::Package pkg{tolvane::io::ZipArchive(write({{"xl/_rels/workbook.xml.rels", rels}}))};
  const auto list = pkg.relationships("xl/workbook.xml");
  // ASSERT_EQ ends the test here if the size is wrong, before the indexing below could run past
  // the end.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, "r2");
  EXPECT_EQ(list[0].kind(), "worksheet");
  EXPECT_EQ(list[0].target, "xl/worksheets/s%201.xml");  // find() decodes it
  EXPECT_TRUE(list[1].external);
  // An external target is kept as written, not joined to the "xl" folder of the part.
  EXPECT_EQ(list[1].target, "http://example.com/a");
  EXPECT_EQ(list[2].kind(), "styles");  // a type with no slash is its own kind
  // From "xl/", the first ".." leaves the folder and the second has nothing left to leave: it is
  // dropped, and outside records that it was there.
  EXPECT_EQ(list[2].target, "styles.xml");
  EXPECT_TRUE(list[2].outside);
  // A part with no relationships file has an empty list; that is not an error.
  EXPECT_TRUE(pkg.relationships("xl/other.xml").empty());
}

TEST_F(PackageTest, LenientRelationshipsDecodeAndMarkTargetsOutsideThePackage) {
  const std::string rels = std::string(kRels) +
                           "<Relationship Id=\"a\" Type=\"t\" Target=\"media/a%20b.png\"/>"
                           "<Relationship Id=\"b\" Type=\"t\" Target=\"../../x.png\"/>"
                           "<Relationship Id=\"c\" Type=\"t\"/>"  // no target: left out
                           "</Relationships>";
  const auto path = write({{"word/_rels/document.xml.rels", rels}});
  const auto zip = o::open_package(path, "un documento de Word");
  const auto got = o::read_relationships(zip, "word/document.xml", warn_);
  ASSERT_EQ(got.size(), 2u);
  // Here the escape is already decoded, unlike in the strict list, and entries are looked up by id
  // instead of by position.
  EXPECT_EQ(got.at("a").target, "word/media/a b.png");
  EXPECT_FALSE(got.at("a").outside);
  EXPECT_TRUE(got.at("b").outside);
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(PackageTest, LenientPartsAreRepairedOrSkippedWithAWarning) {
  const auto path = write({{"ok.xml", "<a><b/></a>"}, {"broken.xml", "<a><b>text</a>"}, {"junk.xml", "\x01\x02"}});
  const auto zip = o::open_package(path, "un documento de Word");
  EXPECT_TRUE(o::read_part(zip, "ok.xml", warn_));
  // A part that is absent gives an empty result without a warning; only damage is reported.
  EXPECT_FALSE(o::read_part(zip, "missing.xml", warn_));
  EXPECT_TRUE(warnings_.empty());
  EXPECT_TRUE(o::read_part(zip, "broken.xml", warn_));
  EXPECT_FALSE(o::read_part(zip, "junk.xml", warn_));
  // The list is compared whole, so it also shows that "ok.xml" and "missing.xml" added nothing. A
  // repaired part gives both a result and a warning, a skipped one only the warning.
  EXPECT_EQ(warnings_, (std::vector<std::string>{
                           "la parte «broken.xml» tiene XML dañado; se leyó lo que se pudo recuperar",
                           "la parte «junk.xml» está dañada y se omitió"}));
}

TEST_F(PackageTest, MainPartFollowsTheRootRelationshipsWhenItExists) {
  const std::string root = std::string(kRels) + "<Relationship Id=\"r\" Type=\"" + kType +
                           "officeDocument\" Target=\"/word/main%20doc.xml\"/></Relationships>";
  // The target starts with a slash, so it counts from the root of the package, and its "%20" must
  // be decoded to match the stored name.
  const auto zip = o::open_package(write({{"_rels/.rels", root}, {"word/main doc.xml", "<d/>"}}), "x");
  EXPECT_EQ(o::main_part(zip, "word/document.xml", warn_), "word/main doc.xml");
  const auto other = o::open_package(write({{"_rels/.rels", root}}, "q.zip"), "x");
  // The relationship names a part this second package does not hold, so the fallback comes back,
  // even though the package does not hold that one either.
  EXPECT_EQ(o::main_part(other, "word/document.xml", warn_), "word/document.xml");
}

TEST_F(PackageTest, AFileThatIsNotAPackageIsNamedInTheFailure) {
  const auto path = dir_.write("nota.docx", "not a zip");
  try {
    o::open_package(path, "un documento de Word");
    // Reached only if nothing was thrown. The message is built from the file name without its
    // folder and from the description passed in.
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "«nota.docx» no es un documento de Word válido o está dañado");
  }
}

}  // namespace
