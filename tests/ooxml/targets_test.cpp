// Where relationship targets lead inside a package, and the namespace table
// by which elements are matched in both kinds of file.
#include <gtest/gtest.h>

#include <string>

#include "ooxml/namespaces.hpp"
#include "ooxml/targets.hpp"

namespace o = tolvane::ooxml;

namespace {

struct Case {
  const char* part;
  const char* target;
  const char* resolved;
  // True when the target has more ".." steps than there are folders to leave. "../../../a.xml"
  // from "xl/" uses one step to leave "xl"; the other two are dropped, which gives "a.xml".
  bool climbed;
};

TEST(Targets, ResolveAgainstThePartThatHoldsThem) {
  // Targets count from the folder of the part, or from the root if they start with a slash. Empty
  // and "." segments vanish, and an empty target gives the folder itself.
  const Case cases[] = {
      {"xl/workbook.xml", "worksheets/a.xml", "xl/worksheets/a.xml", false},
      {"xl/workbook.xml", "/xl/a.xml", "xl/a.xml", false},
      {"xl/workbook.xml", "./worksheets/../worksheets/b.xml", "xl/worksheets/b.xml", false},
      {"xl/workbook.xml", "../../../a.xml", "a.xml", true},
      {"", "xl/workbook.xml", "xl/workbook.xml", false},
      {"ppt/slides/slide1.xml", "../media/image1.png", "ppt/media/image1.png", false},
      {"word/document.xml", "media//x.png", "word/media/x.png", false},
      {"word/document.xml", "", "word", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " + " + c.target);
    // Starts as the opposite of what is expected, so the check fails if resolve_target leaves it
    // unset, also when the answer is false.
    bool climbed = !c.climbed;
    EXPECT_EQ(o::resolve_target(c.part, c.target, &climbed), c.resolved);
    EXPECT_EQ(climbed, c.climbed);
    EXPECT_EQ(o::climbs_out(c.part, c.target), c.climbed);
  }
}

TEST(Targets, EscapesAreDecodedOnlyWhenAskedFor) {
  EXPECT_EQ(o::resolve_target("word/document.xml", "media/a%20b.png"), "word/media/a%20b.png");
  EXPECT_EQ(o::resolve("word/document.xml", "media/a%20b.png"), "word/media/a b.png");
  // An escaped ".." still climbs once decoded.
  EXPECT_EQ(o::resolve("word/document.xml", "%2E%2E/%2e%2e/x.png"), "x.png");
  // climbs_out has to decode as well: read literally, "%2E%2E" is an ordinary folder name.
  EXPECT_TRUE(o::climbs_out("word/document.xml", "%2E%2E/%2e%2e/x.png"));
  EXPECT_EQ(o::percent_decoded("100%"), "100%");
  EXPECT_EQ(o::percent_decoded("%4"), "%4");
  // A percent sign without two hexadecimal digits after it stays as it is, and decoding goes on
  // behind it, so "%41" still becomes "A".
  EXPECT_EQ(o::percent_decoded("%zz%41"), "%zzA");
}

TEST(Targets, RelationshipsLiveBesideThePartInRels) {
  EXPECT_EQ(o::relationships_part("word/document.xml"), "word/_rels/document.xml.rels");
  EXPECT_EQ(o::relationships_part("ppt/slides/slide3.xml"), "ppt/slides/_rels/slide3.xml.rels");
  // The empty name stands for the package itself, whose relationships lie at the root.
  EXPECT_EQ(o::relationships_part(""), "_rels/.rels");
  EXPECT_EQ(o::relationships_part("root.xml"), "_rels/root.xml.rels");
}

TEST(Namespaces, TransitionalAndStrictNamesBelongToOneVocabulary) {
  EXPECT_TRUE(o::in_vocab("http://schemas.openxmlformats.org/spreadsheetml/2006/main", o::Vocab::kSheet));
  EXPECT_TRUE(o::in_vocab("http://purl.oclc.org/ooxml/spreadsheetml/main", o::Vocab::kSheet));
  EXPECT_FALSE(o::in_vocab("http://purl.oclc.org/ooxml/wordprocessingml/main", o::Vocab::kSheet));
  EXPECT_TRUE(o::in_vocab("http://purl.oclc.org/ooxml/wordprocessingml/main", o::Vocab::kWord));
  EXPECT_TRUE(o::in_vocab("http://purl.oclc.org/ooxml/officeDocument/relationships", o::Vocab::kRelationships));
  EXPECT_TRUE(o::in_vocab("urn:schemas-microsoft-com:vml", o::Vocab::kVml));
  // An empty namespace, as on an element that has none, must not match.
  EXPECT_FALSE(o::in_vocab("", o::Vocab::kVml));
  // The table is in the order of the enumeration: every entry is its own.
  EXPECT_EQ(o::names(o::Vocab::kDiagram).strict, "http://purl.oclc.org/ooxml/drawingml/diagram");
  EXPECT_EQ(o::names(o::Vocab::kPackageRels).transitional,
            "http://schemas.openxmlformats.org/package/2006/relationships");
}

}  // namespace
