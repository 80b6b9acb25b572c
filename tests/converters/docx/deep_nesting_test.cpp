// Parts nested deeper than the XML parser takes: measured, flattened, and
// a document whose equation nests a few hundred deep keeps what follows it.
#include <gtest/gtest.h>

#include <string>

#include "converters/docx/deep_nesting.hpp"
#include "converters/docx/omml.hpp"
#include "package_builder.hpp"

namespace d = tolvane::converters::docx;
using namespace docx_test;

namespace {

struct DepthCase {
  const char* name;
  std::string xml;
  int depth;
  std::string flattened_at_2;
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class Nesting : public ::testing::TestWithParam<DepthCase> {};

TEST_P(Nesting, IsMeasuredAndFlattened) {
  EXPECT_EQ(d::nesting_depth(GetParam().xml), GetParam().depth);
  EXPECT_EQ(d::flatten_deep(GetParam().xml, 2), GetParam().flattened_at_2);
}

INSTANTIATE_TEST_SUITE_P(
    Markup, Nesting,
    ::testing::Values(
        DepthCase{"flat", "<a>x</a>", 1, "<a>x</a>"},
        DepthCase{"deep_tags_go_text_stays", "<a><b><c>x<d>y</d></c>z</b></a>", 4, "<a><b>xyz</b></a>"},
        DepthCase{"empty_elements", "<a><b/><b/><c><d/></c></a>", 3, "<a><b/><b/><c></c></a>"},
        DepthCase{"quoted_greater_than", "<a t=\"x>y\"><b u='>'><c/></b></a>", 3,
                  "<a t=\"x>y\"><b u='>'></b></a>"},
        DepthCase{"comments_declarations_cdata",
                  "<?xml version=\"1.0\"?><!DOCTYPE a [<!ELEMENT a ANY>]><a><!-- <b><c> --><b>"
                  "<![CDATA[<c>]]><c>1</c></b></a>",
                  3, "<?xml version=\"1.0\"?><!DOCTYPE a [<!ELEMENT a ANY>]><a><!-- <b><c> --><b><![CDATA[<c>]]>1</b></a>"},
        DepthCase{"cut_short", "<a><b><c>x", 3, "<a><b>x"}),
    [](const auto& info) { return std::string(info.param.name); });

// An equation of brackets nested 130 deep (some 260 elements) between two
// paragraphs: the paragraphs and the equation's text stay, with warnings.
TEST(DeepEquation, TheRestOfTheDocumentSurvives) {
  std::string inner = "<m:r><m:t>x</m:t></m:r>";
  for (int k = 0; k < 130; ++k) inner = "<m:d><m:e>" + inner + "</m:e></m:d>";
  // The list count goes on across the equation: the second reading of the
  // part starts from the counts the first one started from.
  std::string doc = document(item("uno", "4") + "<w:p><m:oMath>" + inner + "</m:oMath></w:p>" + p("Después") +
                             item("dos", "4"));
  doc.insert(doc.find("<w:document") + 11,
             R"( xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math")");
  TempFolder c;
  const fs::path path = c.dir() / "honda.docx";
  write_zip(path, {{"word/document.xml", doc}});
  const auto res = tolvane::converters::docx_to_markdown(path, c.dir());
  EXPECT_TRUE(res.text.starts_with("1. uno\n\n$$(((")) << res.text;
  EXPECT_NE(res.text.find("x)))"), std::string::npos) << res.text;
  EXPECT_TRUE(res.text.ends_with(")$$\n\nDespués\n\n2. dos")) << res.text;
  EXPECT_EQ(res.avisos, (tolvane::postprocess::Warnings{std::string(d::kDeepNestingWarning),
                                                        std::string(d::kDeepEquationWarning)}));
}

}  // namespace
