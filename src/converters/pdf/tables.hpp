// Ruled-table grids to Markdown tables, or a refusal when the grid is no
// real table (a bordered text box, a single column or row).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "converters/pdf/page_model.hpp"

namespace tolvane::converters::pdf {

// The Markdown table of a grid (lines joined with line feeds, none at the
// end), or nothing when fewer than two rows or two columns hold text once
// empty rows and columns are dropped and columns that never hold text in
// the same row are merged.
std::optional<std::string> table_to_markdown(const std::vector<std::vector<Cell>>& rows);

// True when the centre of the word lies inside the box, edges included.
bool inside(const Box& bbox, const Word& w);

}  // namespace tolvane::converters::pdf
