// Filling the file queue: files and folders given by the user become an
// ordered list of path texts without duplicates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host_rules.hpp"

namespace tolvane::engine {

// What a folder held that the queue did not take: files of formats the
// program does not read, by extension, Office's lock files, and links that
// lead out of the folders given or to something other than a file.
struct LeftOut {
  struct Link {
    std::string path;  // the link's own path text
    std::string why;   // "es un enlace roto", ...
  };
  std::size_t unsupported = 0;
  std::set<std::string> extensions;  // lower case, with the dot; empty for none
  std::size_t lock_files = 0;
  std::vector<Link> links;
  // Whether the paths named any document at all, new to the queue or not.
  bool any_document = false;
};

// Whether a file of this name and size is a lock file that Word, Excel or
// PowerPoint keeps beside an open document ("~$forme final.docx"): such a
// name and a few hundred bytes. A document the user named so is larger.
// The name alone rules most files out, so the size is asked only when
// has_lock_file_name says it may be one.
bool has_lock_file_name(std::string_view name);
bool is_office_lock_file(std::string_view name, std::uintmax_t size);

// Appends to `queue` what the given paths add, in order, and returns how
// many entries were appended:
//  - "{" and "}" are trimmed from both ends of each path (dropped paths come
//    wrapped in braces when they hold spaces);
//  - a folder adds every file below it, at any depth, hidden ones included,
//    whose extension is supported, sorted part by part (folder names, then
//    the file name) by code point, lower-cased on Windows; linked folders are
//    not entered, and folders that cannot be listed are skipped; pictures
//    an earlier run wrote (assets/<prefix>_img<NN>.<ext> beside the .md
//    whose pictures they are) and Office's lock files are not documents and
//    are left out; a symbolic link is taken only when it leads to a regular
//    file inside one of the folders given, so that a folder from someone
//    else cannot make the run copy any file of this machine into Markdown;
//    `left_out`, when given, learns what else was passed by;
//  - an existing file is added whatever its extension;
//  - anything else is skipped without a word.
// A path text already in the queue (exact text) is not added again.
std::size_t add_paths(std::vector<std::string>& queue, const std::vector<std::string>& paths,
                      const Platform& platform = Platform::host(), LeftOut* left_out = nullptr);

// The same for paths typed on a command line, which are paths exactly as
// given: braces are part of a name there, never list syntax.
std::size_t add_paths_as_given(std::vector<std::string>& queue, const std::vector<std::string>& paths,
                               const Platform& platform = Platform::host(), LeftOut* left_out = nullptr);

// The log line for a non-zero count of added files.
std::string added_line(std::size_t count);

// The lines that follow it when folders held files that were not added:
// how many of which kinds ("   (se omitieron 3 archivos de formatos no
// admitidos: .md, .py)"), then each link left out with its reason (the
// first few); nothing when nothing was left out.
std::vector<std::string> left_out_lines(const LeftOut& left_out);

// The warning for an output folder whose last component ends in ".md" (it
// will be mistaken for a document), or nothing.
std::optional<std::string> output_folder_warning(std::string_view folder_text);

}  // namespace tolvane::engine
