#include "converters/pdf/page_tree.hpp"

#include <algorithm>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace tolvane::converters::pdf {

int walked_page_count(fz_context* ctx, pdf_document* doc) {
  pdf_obj* root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
  if (root == nullptr) return 0;
  // Depth first, as a reader turns the pages. A node is a group of pages
  // when it has /Kids, a page otherwise, as MuPDF reads the tree when it
  // looks a page up.
  std::vector<pdf_obj*> pending{root};
  std::size_t visited = 0;
  long long pages = 0;
  while (!pending.empty()) {
    pdf_obj* node = pending.back();
    pending.pop_back();
    if (++visited > kMaxPageTreeNodes) return -1;
    pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    if (!pdf_is_array(ctx, kids)) {
      ++pages;
      continue;
    }
    for (int i = pdf_array_len(ctx, kids); i-- > 0;) {
      pdf_obj* kid = pdf_array_get(ctx, kids, i);
      if (pdf_is_dict(ctx, kid)) pending.push_back(kid);
    }
    // The pending nodes are bounded by the visits still allowed.
    if (pending.size() > kMaxPageTreeNodes - visited) return -1;
  }
  // MuPDF looks no page up past the count the tree claims, so a tree that
  // holds more pages than it claims is read as far as it claims.
  return static_cast<int>(std::min<long long>(pages, pdf_count_pages(ctx, doc)));
}

}  // namespace tolvane::converters::pdf
