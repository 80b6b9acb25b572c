#include "postprocess/conventions.hpp"

#include <cstdio>

#include "text/names.hpp"
#include "text/unicode.hpp"

namespace tolvane::postprocess {

using text::next_cp;

std::string comentario_advertencia(std::string_view texto) {
  std::string out;
  out.reserve(texto.size() + 24);
  out += "<!-- ADVERTENCIA: ";
  out += texto;
  out += " -->";
  return out;
}

std::string slug(std::string_view nombre) {
  std::string s;
  s.reserve(nombre.size());
  bool in_run = false;
  std::size_t i = 0;
  while (i < nombre.size()) {
    std::size_t start = i;
    char32_t c = next_cp(nombre, i);
    if (text::is_word_char(c) || c == '.' || c == '-') {
      s.append(nombre.substr(start, i - start));
      in_run = false;
    } else if (!in_run) {
      s += '_';
      in_run = true;
    }
  }
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && (s[b] == '_' || s[b] == '.')) ++b;
  while (e > b && (s[e - 1] == '_' || s[e - 1] == '.')) --e;
  if (b == e) return "doc";
  return s.substr(b, e - b);
}

std::string prefijo_imagenes(std::string_view nombre_md) { return slug(text::stem_of(nombre_md)); }

std::string nombre_imagen(std::string_view prefijo, unsigned numero, std::string_view extension) {
  char num[16];
  std::snprintf(num, sizeof num, "%02u", numero);
  std::string out(prefijo);
  out += "_img";
  out += num;
  out += extension;
  return out;
}

std::string escape_dollars(std::string_view texto) {
  std::string out;
  out.reserve(texto.size() + 4);
  for (char c : texto) {
    if (c == '$') out += '\\';
    out += c;
  }
  return out;
}

std::string escapar_guiones_bajos(std::string_view texto) {
  std::size_t count = 0;
  for (char ch : texto) count += ch == '_';
  if (count < 2) return std::string(texto);
  std::string out;
  out.reserve(texto.size() + count);
  std::size_t i = 0;
  while (i < texto.size()) {
    if (texto[i] != '_') {
      // Copy up to the next underscore in one go.
      std::size_t j = texto.find('_', i);
      if (j == std::string_view::npos) j = texto.size();
      out.append(texto.substr(i, j - i));
      i = j;
      continue;
    }
    bool left = i > 0 && text::is_alnum(text::cp_before(texto, i));
    bool right = i + 1 < texto.size() && text::is_alnum(text::cp_at(texto, i + 1));
    if (!(left && right)) out += '\\';
    out += '_';
    ++i;
  }
  return out;
}

std::string tabla_markdown(const std::vector<std::vector<std::string>>& filas) {
  std::string out;
  const auto row = [&](const std::vector<std::string>& cells) {
    out += "| ";
    for (std::size_t k = 0; k < cells.size(); ++k) {
      if (k) out += " | ";
      out += cells[k];
    }
    out += " |";
  };
  for (std::size_t r = 0; r < filas.size(); ++r) {
    if (r) out += '\n';
    row(filas[r]);
    if (r == 0) {
      out += "\n|";
      for (std::size_t k = 0; k < filas[0].size(); ++k) out += " --- |";
    }
  }
  return out;
}

}  // namespace tolvane::postprocess
