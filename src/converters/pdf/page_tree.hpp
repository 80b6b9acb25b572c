// The pages of a PDF counted by walking its page tree, never taken from
// the tree's own /Count: a file can claim two billion pages and hold one,
// or make a few nodes reach the same pages millions of times over. The
// walk visits at most kMaxPageTreeNodes nodes, far more than any real
// document has (one per page and one per group of pages).
#pragma once

#include <cstddef>

// MuPDF's own types, declared as its headers do, so that the refusal below
// can be named outside the rooms that see MuPDF.
struct fz_context;
struct pdf_document;

namespace tolvane::converters::pdf {

inline constexpr std::size_t kMaxPageTreeNodes = 1'000'000;

// Why a file whose walk gave up is refused.
inline constexpr const char* kPageTreeRefusal =
    "su árbol de páginas está dañado o es demasiado grande (más de un millón de nodos)";

// What a walk found: the number of pages (no more than the tree claims,
// past which MuPDF finds none), or -1 when the tree has more
// nodes than kMaxPageTreeNodes (or loops back on itself, which looks the
// same to the walk). May throw MuPDF errors: call it inside fz_try.
int walked_page_count(fz_context* ctx, pdf_document* doc);

}  // namespace tolvane::converters::pdf
