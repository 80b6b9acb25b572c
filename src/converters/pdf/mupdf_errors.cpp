/*
 * Words a MuPDF error in Spanish, trying the surest evidence first. describe_mupdf_error looks at
 * the codes that settle the matter alone, then at failed opens, whose reason open_failure
 * extracts, then at the table of known beginnings. What is left is told by the syntax code or
 * returned as MuPDF's own text.
 */
#include "converters/pdf/mupdf_errors.hpp"

#include <cerrno>
#include <cstring>

extern "C" {
#include <mupdf/fitz.h>
}

#include "io/library_errors.hpp"

namespace tolvane::converters::pdf {

namespace {

// Rows are tried in order and the first match wins, so a longer beginning must stand before a
// shorter one it contains: "cannot find page tree" comes ahead of "cannot find page".
struct KnownMessage {
  std::string_view start;  // how MuPDF's message begins
  std::string_view spanish;
};

// The messages met on damaged, cut or foreign files, by how they begin.
constexpr KnownMessage kKnown[] = {
    {"no objects found", "no contiene ningún objeto PDF"},
    {"cannot tell in file", "el archivo está vacío o no se puede leer"},
    {"cannot seek", "no se puede leer el archivo"},
    {"cannot read", "no se puede leer el archivo"},
    {"read error", "no se puede leer el archivo"},
    {"cannot recognize xref format", "su tabla de objetos está dañada"},
    {"cannot find startxref", "su tabla de objetos está dañada"},
    {"expected", "su estructura está dañada"},
    {"unexpected end", "el archivo termina antes de tiempo; parece cortado"},
    {"premature end", "el archivo termina antes de tiempo; parece cortado"},
    {"cannot find page tree", "no tiene árbol de páginas"},
    {"cannot find page", "falta la página en el árbol de páginas"},
    {"cannot load page", "la página está dañada"},
    {"cannot load object", "un objeto del archivo está dañado"},
    {"cannot load content stream", "el contenido de la página está dañado"},
    {"cannot authenticate password", "la contraseña no es válida"},
    {"unknown crypt", "usa un cifrado que no se puede leer"},
    {"unsupported encryption", "usa un cifrado que no se puede leer"},
    {"syntax error", "hay un error de sintaxis en su contenido"},
};

// "cannot open <file>: <the C library's text>": the reason, matched against
// the C library's texts for the errors a user can meet.
std::string open_failure(std::string_view message) {
  std::string out = "no se pudo abrir el archivo";
  // The last separator, since the file name may hold one too: "cannot open a: b.pdf: No such file
  // or directory" must yield only the text after "b.pdf: ".
  const auto colon = message.rfind(": ");
  if (colon == std::string_view::npos) return out;
  const std::string_view reason = message.substr(colon + 2);
  // The message carries no errno, so each candidate's strerror text is compared with the reason to
  // get the number back; a reason that matches none is kept in parentheses.
  for (const int code : {ENOENT, EACCES, EPERM, EISDIR, ENAMETOOLONG, EMFILE, ENFILE, EIO, ELOOP, ENOMEM})
    if (reason == std::strerror(code)) return out + ": " + io::describe_system_error(code);
  return out + " (" + std::string(reason) + ")";
}

}  // namespace

std::string describe_mupdf_error(int code, std::string_view message) {
  switch (code) {
    case FZ_ERROR_MEMORY: return "no hay memoria suficiente";
    case FZ_ERROR_ABORT: return "la lectura se interrumpió";
    case FZ_ERROR_TRYLATER: return "el archivo todavía no está completo";
    default: break;
  }
  if (message.starts_with("cannot open ")) return open_failure(message);
  for (const auto& known : kKnown)
    if (message.starts_with(known.start)) return std::string(known.spanish);
  // Comes after the table so that a recognised message keeps its more precise wording even under
  // the syntax code.
  if (code == FZ_ERROR_SYNTAX) return "hay un error de sintaxis en su contenido (" + std::string(message) + ")";
  return std::string(message);
}

}  // namespace tolvane::converters::pdf
