/*
 * Rewrites converted Markdown in two separate ways. Image extraction makes up to two passes: the
 * first decodes each complete base64 image and puts a link to the written file, or a warning
 * comment, in its place; the second reads that result and replaces data targets cut short with
 * "...". Both passes jump from "!" to "!", share one check of the image's opening, and copy the
 * text between matches unchanged. The other entry point drops the backslash of escaped underscores
 * inside words, working only on the stretches between protected spans.
 */
#include "postprocess/repair.hpp"

#include "markdown/warning.hpp"
#include "postprocess/spans.hpp"
#include "text/base64.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"

namespace tolvane::postprocess {

namespace {

// The two inline-image forms are matched by hand, in linear time; as
// patterns they read
//   complete:  !\[(?<alt>[^\]\n]*)\]\(\s*data:(?<mime>image/[A-Za-z0-9.+-]+);base64,
//              (?<datos>[A-Za-z0-9+/=\s]+?)\s*\)
//   truncated: !\[(?<alt>[^\]\n]*)\]\(\s*data:[^)\n]*?\.\.\.\s*\)

constexpr const char* kUntitled = "sin título";

bool byte_is(std::string_view s, std::size_t i, char c) { return i < s.size() && s[i] == c; }

// The bound is tested first because substr throws when its start lies past the end.
bool starts_with_at(std::string_view s, std::size_t i, std::string_view lit) {
  return i <= s.size() && s.substr(i, lit.size()) == lit;
}

// Skips whitespace (line breaks included) from i.
std::size_t skip_space(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    // Decoding moves a copy of the offset, so i stays on the first character that is not
    // whitespace.
    std::size_t k = i;
    if (!text::is_space(text::next_cp(s, k))) break;
    i = k;
  }
  return i;
}

bool is_mime_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '+' || c == '-';
}

bool is_b64_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

std::string_view extension_for(std::string_view mime) {
  std::string lower;
  // MIME types are compared in lower case, so "image/PNG" finds ".png" too. The returned view
  // points at a literal in the table, not at this local string.
  for (char c : mime) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  struct Entry {
    std::string_view mime, ext;
  };
  static constexpr Entry kTable[] = {
      {"image/png", ".png"},  {"image/jpeg", ".jpg"},    {"image/jpg", ".jpg"},
      {"image/gif", ".gif"},  {"image/bmp", ".bmp"},     {"image/webp", ".webp"},
      {"image/tiff", ".tif"}, {"image/svg+xml", ".svg"}, {"image/x-emf", ".emf"},
      {"image/x-wmf", ".wmf"},
  };
  for (const auto& e : kTable)
    if (e.mime == lower) return e.ext;
  // An image type outside the table is still saved, with its bytes unchanged, under ".png".
  return ".png";
}

std::string alt_or(std::string_view alt, std::string_view fallback) {
  return std::string(alt.empty() ? fallback : alt);
}

// "![alt](" + optional blanks + "data:" at p: returns the offset just after
// "data:" and sets the alt text, or returns 0.
template <class Next>
std::size_t data_target_at(std::string_view s, std::size_t p, Next& close_bracket_or_lf,
                           std::string_view& alt) {
  // The shortest opening, "![](data:" at offset 0, returns 9, so 0 is free to mean no match. The
  // finder is shared between calls, so callers must pass positions p that only grow.
  if (s[p] != '!' || !byte_is(s, p + 1, '[')) return 0;
  std::size_t q = close_bracket_or_lf(p + 2);
  if (q >= s.size() || s[q] != ']' || !byte_is(s, q + 1, '(')) return 0;
  std::size_t k = skip_space(s, q + 2);
  if (!starts_with_at(s, k, "data:")) return 0;
  alt = s.substr(p + 2, q - (p + 2));
  return k + 5;
}

// Keeps references to the caller's folder and warning list, so it must not outlive them. One
// writer serves a whole text, which is what makes the picture numbers run on from image to image.
struct ImageWriter {
  const std::optional<std::filesystem::path>& assets_dir;
  std::string_view prefijo;
  std::string_view assets_rel;
  Warnings& avisos;
  unsigned number = 0;

  std::string replace(std::string_view alt_raw, std::string_view mime, std::string_view datos) {
    std::string_view alt = text::trim(alt_raw);
    std::string compact;
    compact.reserve(datos.size());
    // Base64 is often wrapped over lines, and the strict decoder refuses whitespace, so it is
    // removed first. This goes by code point because a blank outside ASCII takes several bytes.
    for (std::size_t i = 0; i < datos.size();) {
      std::size_t k = i;
      char32_t c = text::next_cp(datos, k);
      if (!text::is_space(c)) compact.append(datos.substr(i, k - i));
      i = k;
    }
    auto bytes = text::decode_base64_strict(compact);
    if (!bytes) {
      avisos.emplace_back("una imagen venía con base64 ilegible y no se pudo extraer");
      return markdown::warning_comment("imagen ilegible (" + alt_or(alt, kUntitled) + ")");
    }
    // Data made only of whitespace also ends here: it compacts to the empty text, which decodes to
    // no bytes.
    if (bytes->empty()) {
      avisos.emplace_back("una imagen venía vacía");
      return markdown::warning_comment("imagen vacía (" + alt_or(alt, kUntitled) + ")");
    }
    // Tested after decoding, so a damaged or empty image is reported as such even when there is no
    // folder.
    if (!assets_dir) {
      avisos.emplace_back("hay imágenes sin extraer: no se conoce la carpeta de salida");
      return markdown::warning_comment("imagen no extraída (" + alt_or(alt, kUntitled) + ")");
    }
    // Counted only once the image is known to be savable, so images replaced by a warning leave no
    // gap in the numbers.
    ++number;
    std::string name = image_name(prefijo, number, extension_for(mime));
    std::filesystem::path folder = *assets_dir / std::filesystem::path(std::string(assets_rel));
    // The folder is created only when there is an image to put in it. If this or the write throws,
    // no link is returned.
    io::make_dirs(folder);
    io::write_file(folder / name, *bytes);
    // The link is relative and joined with "/" whatever the platform's separator. An empty alt
    // text becomes the file name.
    return "![" + alt_or(alt, name) + "](" + std::string(assets_rel) + "/" + name + ")";
  }
};

std::string extract_complete(std::string_view s, ImageWriter& writer) {
  std::string out;
  out.reserve(s.size());
  detail::NextOf close_bracket_or_lf(s, [](std::string_view t, std::size_t i) {
    return t[i] == ']' || t[i] == '\n';
  });
  std::size_t copied = 0;
  std::size_t p = 0;
  const std::size_t n = s.size();
  while (p < n) {
    std::size_t next = s.find('!', p);
    if (next == std::string_view::npos) break;
    p = next;
    std::string_view alt;
    const std::size_t mime_begin = data_target_at(s, p, close_bracket_or_lf, alt);
    if (mime_begin == 0 || !starts_with_at(s, mime_begin, "image/")) {
      ++p;
      continue;
    }
    // 6 is the length of "image/"; the type name after it must have at least one character.
    std::size_t m = mime_begin + 6;
    while (m < n && is_mime_char(s[m])) ++m;
    if (m == mime_begin + 6 || !starts_with_at(s, m, ";base64,")) {
      ++p;
      continue;
    }
    const std::size_t d = m + 8;
    std::size_t e = d;
    // Neither this scan nor the one over the type can pass a "!", so a failed attempt is not
    // scanned again from the next candidate and the pass stays linear.
    while (e < n) {
      if (is_b64_char(s[e])) {
        ++e;
        continue;
      }
      std::size_t k2 = e;
      if (!text::is_space(text::next_cp(s, k2))) break;
      e = k2;
    }
    // On failure only the "!" is stepped over. Nothing is written yet, so the text goes out
    // unchanged with the next copied stretch.
    if (e == d || e >= n || s[e] != ')') {
      ++p;
      continue;
    }
    out.append(s.substr(copied, p - copied));
    out += writer.replace(alt, s.substr(mime_begin, m - mime_begin), s.substr(d, e - d));
    copied = p = e + 1;
  }
  out.append(s.substr(copied));
  return out;
}

std::string replace_truncated(std::string_view s, Warnings& avisos) {
  std::string out;
  out.reserve(s.size());
  detail::NextOf close_bracket_or_lf(s, [](std::string_view t, std::size_t i) {
    return t[i] == ']' || t[i] == '\n';
  });
  // [dead_from, dead_to): a stretch already searched for "...)" in vain.
  std::size_t dead_from = 1, dead_to = 0;
  std::size_t copied = 0;
  std::size_t p = 0;
  const std::size_t n = s.size();
  while (p < n) {
    std::size_t next = s.find('!', p);
    if (next == std::string_view::npos) break;
    p = next;
    std::string_view alt;
    std::size_t j = data_target_at(s, p, close_bracket_or_lf, alt);
    if (j == 0) {
      ++p;
      continue;
    }
    std::size_t end = 0;
    // A "!" inside a stretch already searched in vain would reach the same stopping point, so the
    // search is skipped. The starting pair 1 and 0 contains no offset. A j equal to dead_to counts
    // as well, since the search would stop there at once.
    if (!(j >= dead_from && j <= dead_to)) {
      const std::size_t from = j;
      for (; j < n && s[j] != ')' && s[j] != '\n'; ++j) {
        if (s[j] == '.' && starts_with_at(s, j, "...")) {
          // Blanks and line breaks may stand between the dots and ")". With "....)" the first dot
          // fails, because another dot follows its three, and the second one matches.
          std::size_t c = skip_space(s, j + 3);
          if (c < n && s[c] == ')') {
            end = c + 1;
            break;
          }
        }
      }
      // Remembers where the vain search began and stopped. Without this, many openings on one long
      // line would each scan the rest of it.
      if (end == 0) {
        dead_from = from;
        dead_to = j;
      }
    }
    if (end == 0) {
      ++p;
      continue;
    }
    avisos.emplace_back("una imagen llegó ya truncada y no se pudo recuperar");
    out.append(s.substr(copied, p - copied));
    markdown::append_warning_comment(out, "imagen truncada, sin bytes (" + alt_or(text::trim(alt), kUntitled) + ")");
    copied = p = end;
  }
  out.append(s.substr(copied));
  return out;
}

}  // namespace

std::string extraer_imagenes_incrustadas(std::string_view md,
                                         const std::optional<std::filesystem::path>& assets_dir,
                                         std::string_view prefijo, Warnings& avisos,
                                         std::string_view assets_rel) {
  // The members are filled in declaration order, and number starts at 0, so the first picture of
  // each call is "_img01".
  ImageWriter writer{assets_dir, prefijo, assets_rel, avisos};
  std::string first = extract_complete(md, writer);
  // A truncated image has a "data:" target; without one there is nothing
  // for the second pass to find, and a large text is not copied again.
  if (first.find("data:") == std::string::npos) return first;
  return replace_truncated(first, avisos);
}

std::string desescapar_guiones_bajos(std::string_view md) {
  std::string out;
  out.reserve(md.size());
  const auto stretch = [&](std::string_view s) {
    std::size_t copied = 0;
    std::size_t i = 0;
    while ((i = s.find("\\_", i)) != std::string_view::npos) {
      // Both neighbours are looked up inside the stretch only, so an escape touching a protected
      // span keeps its backslash. "a\_b" becomes "a_b", while "\_b" and "a\_ b" stay as they are.
      const bool before = i > 0 && text::is_word_char(text::cp_before(s, i));
      const bool after = i + 2 < s.size() && text::is_word_char(text::cp_at(s, i + 2));
      if (before && after) {
        out.append(s.substr(copied, i - copied));
        copied = i + 1;  // drop the backslash, keep the underscore
      }
      i += 2;
    }
    out.append(s.substr(copied));
  };
  std::size_t pos = 0;
  // The spans come in order and without overlap, so one walk with pos covers the text exactly
  // once. Angle-bracket spans are not asked for, so text inside "<...>" is treated like any other.
  for (const auto& span : detail::find_protected_spans(md, /*angle_brackets=*/false)) {
    stretch(md.substr(pos, span.begin - pos));
    out.append(md.substr(span.begin, span.end - span.begin));
    pos = span.end;
  }
  stretch(md.substr(pos));
  return out;
}

}  // namespace tolvane::postprocess
