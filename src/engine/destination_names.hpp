// The names a run gives what it writes. A source's Markdown file is its stem
// plus ".md"; when a file of the same run was already written there, the
// stem, "_" and the extension ("informe_docx.md"); when that too was
// written, the same followed by "_2", "_3", ... Pictures are named after the
// .md ("informe_docx_img01.png"), and a picture prefix already used in the
// same folder by this run is numbered the same way ("a_b_2" for "a+b.md"
// after "a b.md"), so that no file of a run ever replaces another's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/host_rules.hpp"

namespace tolvane::engine {

// "informe_docx" for informe.docx: the stem, "_" and the extension without
// its dot (the stem alone and "_" when there is no extension).
std::string second_stem(std::string_view stem, std::string_view source_name);

// base followed by "_" and n.
std::string numbered(std::string_view base, unsigned n);

// `name` without the numbering a run may have added at its end ("_2",
// "_17"; never "_1" or "_007", which no run writes); nothing when it ends in
// no such number.
std::optional<std::string_view> without_number(std::string_view name);

// The key that keeps together, when a list of files is cut into shards run
// side by side, every file whose names could meet in one folder: the output
// folder (or the source's) and the picture prefix of the source's stem up to
// its first underscore. Every name a file can take (its stem, the second
// name, the numbered ones and their picture prefixes) starts with that
// part, so files of different keys never affect each other's names.
std::string shard_key(std::string_view source_text, std::string_view output_folder,
                      const Platform& platform = Platform::host());

}  // namespace tolvane::engine
