// The pieces of Markdown the general converter's readers have in common:
// fenced blocks, inline images with data targets, metadata lists. Escaping
// (with the readers' rules, markdown::kProse) and tables come from
// markdown/.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/escape.hpp"
#include "markdown/table.hpp"
#include "markdown/warning.hpp"

namespace tolvane::general {

// A fenced code block holding the text as it stands, marked with the
// language (may be empty). The fence is longer than any run of backticks in
// the text, so nothing inside can close it early.
std::string fenced_block(std::string_view text, std::string_view language);

// A Markdown image whose target is a "data:" URI with the bytes in base64.
// The alternative text is kept to one line without "]", which would end it.
std::string data_image(std::string_view alt, std::string_view mime, std::string_view bytes);
// The same with bytes that are already base64 (white space inside is
// dropped).
std::string data_image_base64(std::string_view alt, std::string_view mime, std::string_view base64);

// The media type of an image by its file name's extension ("" when the
// extension is not a picture's).
std::string_view image_mime(std::string_view name);

// The text on one line: every run of white space, line breaks included, as
// one blank, and none at either end.
std::string one_line(std::string_view text);

// Before the next line of a paragraph that was wrapped on the page: a
// blank, except after a hyphen that ends a word ("max-" and "value" give
// "max-value", and a word divided at the line's end stays one word, hyphen
// and all).
void break_wrapped_line(std::string& paragraph);

// Appends "- label: value" as one item of a Markdown list, the value from
// a file's metadata kept to one line and escaped; nothing when the value is
// blank. Items are separated by one line break.
void append_list_item(std::string& list, std::string_view label, std::string_view value);

// Blocks joined by one empty line, blank blocks left out.
std::string join_blocks(const std::vector<std::string>& blocks);

}  // namespace tolvane::general
