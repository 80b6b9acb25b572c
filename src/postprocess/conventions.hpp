// What every producer of Markdown shares besides the Markdown itself (which
// markdown/ writes): the warning list beside the text, asset and image
// names, slugs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::postprocess {

// What a conversion failed to carry over faithfully, in the order met. It
// travels beside the Markdown text, never inside it.
using Warnings = std::vector<std::string>;

// The Markdown text of one file together with its warning list.
struct ConversionResult {
  std::string text;
  Warnings avisos;
};

// Name of the asset folder inside the destination folder.
inline constexpr std::string_view ASSETS_REL = "assets";

// A name made safe for file names and links: runs of anything but word
// characters, "." and "-" become one "_", "_" and "." are stripped from both
// ends, and an empty result is "doc". slug(slug(x)) == slug(x).
std::string slug(std::string_view nombre);

// The prefix of the pictures that belong to a written Markdown file: the
// slug of that file's stem. Pictures follow the name the run gives the .md,
// so two sources with one stem whose .md files share a folder (informe.md,
// informe_docx.md) never write over each other's pictures.
std::string image_prefix(std::string_view md_name);

// prefix + "_img" + number (at least two digits) + extension (with its dot).
std::string image_name(std::string_view prefijo, unsigned number, std::string_view extension);

}  // namespace tolvane::postprocess
