// Output rules that every producer of Markdown shares: warnings, asset and
// image names, slugs, selective underscore escaping and the table layout.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::postprocess {

// What a conversion failed to carry over faithfully, in the order met. It
// travels beside the Markdown text, never inside it.
using Avisos = std::vector<std::string>;

// The Markdown text of one file together with its warning list.
struct ConversionResult {
  std::string texto;
  Avisos avisos;
};

// Name of the asset folder inside the destination folder.
inline constexpr std::string_view ASSETS_REL = "assets";

// "<!-- ADVERTENCIA: " + texto + " -->", nothing escaped.
std::string comentario_advertencia(std::string_view texto);

// A name made safe for file names and links: runs of anything but word
// characters, "." and "-" become one "_", "_" and "." are stripped from both
// ends, and an empty result is "doc". slug(slug(x)) == slug(x).
std::string slug(std::string_view nombre);

// The prefix of the pictures that belong to a written Markdown file: the
// slug of that file's stem. Pictures follow the name the run gives the .md,
// so two sources with one stem whose .md files share a folder (informe.md,
// informe_docx.md) never write over each other's pictures.
std::string prefijo_imagenes(std::string_view nombre_md);

// prefix + "_img" + number (at least two digits) + extension (with its dot).
std::string nombre_imagen(std::string_view prefijo, unsigned numero, std::string_view extension);

// Escapes only the underscores that could open or close emphasis: in a text
// with at least two "_", an underscore without a letter or number on both
// sides gets a backslash. Technical names like Code_Table stay searchable.
std::string escapar_guiones_bajos(std::string_view texto);
// The same operation under the name the PDF converter uses.
inline std::string escape_underscores(std::string_view texto) { return escapar_guiones_bajos(texto); }

// Every "$" with a backslash before it: text that stands next to LaTeX math
// between dollar signs must open or close none.
std::string escape_dollars(std::string_view texto);

// "| a | b |" rows, the header first, then "| --- | --- |", no final line
// break. Rows must already have the same number of cells.
std::string tabla_markdown(const std::vector<std::vector<std::string>>& filas);

}  // namespace tolvane::postprocess
