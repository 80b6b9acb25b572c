// Pages are counted by walking the page tree, within a bound on the nodes
// walked, whatever the tree's /Count entries claim.
#include "converters/pdf/extractor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf_writer.hpp"

namespace tolvane::converters::pdf {
namespace {

using testing::pdf_from_objects;

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
std::string page(int parent) {
  return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 612 792] >>";
}
std::string pages(const std::string& kids, long long count) {
  return "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
}

struct TreeCase {
  const char* name;
  std::vector<std::string> objects;
  int expected;  // -1: refused
};

std::vector<TreeCase> tree_cases() {
  std::vector<TreeCase> cases;
  cases.push_back({"TwoGroupsOfTwo",
                   {kCatalog, pages("3 0 R 4 0 R", 4), pages("5 0 R 6 0 R", 2), pages("7 0 R 8 0 R", 2), page(3),
                    page(3), page(4), page(4)},
                   4});
  cases.push_back({"CountClaimsTwoBillion", {kCatalog, pages("3 0 R", 2'000'000'000), page(2)}, 1});
  // MuPDF looks no page up past the count the tree claims.
  cases.push_back({"CountClaimsFewerThanThere", {kCatalog, pages("3 0 R 4 0 R 5 0 R", 1), page(2), page(2), page(2)}, 1});
  // Eight levels of eight references to one node: 16.7 million pages in a
  // few hundred bytes.
  std::vector<std::string> fan{kCatalog};
  for (int level = 0; level < 8; ++level) {
    std::string kids;
    for (int k = 0; k < 8; ++k) kids += std::to_string(3 + level) + " 0 R ";
    fan.push_back(pages(kids, 1LL << (3 * (8 - level))));
  }
  fan.push_back(page(10));
  cases.push_back({"ManyReferencesToOneNode", fan, -1});
  cases.push_back({"GroupThatHoldsItself", {kCatalog, pages("3 0 R 2 0 R", 2), page(2)}, -1});
  return cases;
}

class PageTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(PageTree, PagesAreCountedByWalkingWithinABound) {
  const TreeCase& c = GetParam();
  const std::string bytes = pdf_from_objects(c.objects);
  if (c.expected < 0) {
    try {
      PdfDocument::from_bytes(bytes);
      FAIL() << "the tree was accepted";
    } catch (const PdfError& e) {
      EXPECT_NE(std::string(e.what()).find("árbol de páginas está dañado o es demasiado grande"), std::string::npos)
          << e.what();
    }
    return;
  }
  PdfDocument doc = PdfDocument::from_bytes(bytes);
  EXPECT_EQ(doc.page_count(), c.expected);
  EXPECT_NO_THROW(doc.page(c.expected - 1, false));
}

INSTANTIATE_TEST_SUITE_P(Trees, PageTree, ::testing::ValuesIn(tree_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvane::converters::pdf
