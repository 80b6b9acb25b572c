// What a drop onto the file list carries, as the path texts it names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class QMimeData;

namespace tolvane::app {

// Splits a dropped text in list syntax: items are separated by white space,
// and an item holding white space comes enclosed in braces, as in
// "{C:/Mis documentos/a.docx} C:/b.pdf". Braces nest; an unclosed brace
// takes the rest of the text.
std::vector<std::string> split_drop_list(std::string_view text);

// The paths a drop carries: the local files of its URL list when it has one
// (URLs that are not local files name nothing here and are left out),
// otherwise its text split as above.
std::vector<std::string> dropped_paths(const QMimeData& data);

// Whether a drag carries anything that could name a path.
bool may_hold_paths(const QMimeData& data);

}  // namespace tolvane::app
