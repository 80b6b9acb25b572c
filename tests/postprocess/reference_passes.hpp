// Slow but obviously faithful versions of the post-processing passes, written
// straight from their patterns with the project's pattern wrapper. The real
// passes scan by hand to stay linear on hostile input; the differential test
// and the fuzzer hold them to these.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "postprocess/conventions.hpp"
#include "text/base64.hpp"
#include "text/regex.hpp"
#include "text/unicode.hpp"

namespace tolvane::reference {

using text::Regex;

// Rebuilds a text by sending the stretches between protected spans through a function and copying
// the spans unchanged; linking and unescaping are both built on this. Linking runs its web pattern
// and then its e-mail pattern on each stretch, while unescaping needs one pattern. Image
// extraction works on the whole text instead, first for complete images and then for truncated
// ones, and appends its warnings in that order. A stretch reaches the patterns as a view of its
// own, so their lookbehinds cannot see the span before it.
inline std::string by_segments(const Regex& protect, std::string_view s,
                               const std::function<std::string(std::string_view)>& fn) {
  std::string out;
  std::size_t pos = 0;
  protect.for_each(s, [&](const Regex::Match& m) {
    // The stretch is empty when two spans touch or one opens the text, so fn must accept an empty
    // view.
    out += fn(s.substr(pos, m.start() - pos));
    out.append(s.substr(m.start(), m.end() - m.start()));
    pos = m.end();
  });
  // Handles the text after the last span, or the whole text if nothing matched.
  out += fn(s.substr(pos));
  return out;
}

inline std::string autolink(std::string_view s) {
  static const Regex protect(R"(```.*?```|`[^`\n]+`|!?\[[^\]\n]*\]\([^)\n]*\)|<[^>\s]+>)",
                             Regex::kDotAll);
  // Prefix letters in any case, ASCII only.
  static const Regex url(
      R"((?<![\w@/(\[<])((?:[hH][tT][tT][pP][sS]?://|[wW][wW][wW]\.)[^\s<>()\[\]"'*`|]+)(?<![.,;:!?\\]))");
  static const Regex email(R"((?<![\w.+@/(\[<])([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,}))");
  return by_segments(protect, s, [](std::string_view seg) {
    std::string a = url.replace_all(seg, [&](const Regex::Match& m) {
      std::string t(m.group(seg, 1));
      std::string target = text::to_lower(t).rfind("http", 0) == 0 ? t : "https://" + t;
      return "[" + t + "](" + target + ")";
    });
    // Searches the text with web links already in it, so groups are read from a, not seg.
    return email.replace_all(a, [&](const Regex::Match& m) {
      std::string t(m.group(a, 1));
      return "[" + t + "](mailto:" + t + ")";
    });
  });
}

inline std::string desescapar_guiones_bajos(std::string_view s) {
  static const Regex protect(R"(```.*?```|`[^`\n]+`|!?\[[^\]\n]*\]\([^)\n]*\))", Regex::kDotAll);
  // The word characters on both sides are looked at but not consumed, so in "x\_y\_z" the "y"
  // serves both matches.
  static const Regex intra(R"((?<=\w)\\_(?=\w))");
  return by_segments(protect, s,
                     [](std::string_view seg) { return intra.replace_all(seg, "_"); });
}

// Image extraction without a destination folder: every readable image
// becomes the "not extracted" comment, so nothing touches the disk.
inline std::string extract_without_folder(std::string_view s, postprocess::Warnings& avisos) {
  // The data needs at least one character, and blanks count: "base64, )" matches and turns out
  // empty, "base64,)" does not match. Dots are outside the data's set, which leaves cut-off images
  // to the next pattern.
  static const Regex complete(
      R"(!\[(?P<alt>[^\]\n]*)\]\(\s*data:(?P<mime>image/[A-Za-z0-9.+-]+);base64,(?P<datos>[A-Za-z0-9+/=\s]+?)\s*\))",
      Regex::kDotAll);
  static const Regex truncated(R"(!\[(?P<alt>[^\]\n]*)\]\(\s*data:[^)\n]*?\.\.\.\s*\))");
  static const Regex blanks(R"(\s+)");
  const auto alt_or = [](std::string_view alt) {
    return alt.empty() ? std::string("sin título") : std::string(alt);
  };
  std::string first = complete.replace_all(s, [&](const Regex::Match& m) {
    std::string_view alt = text::trim(m.group(s, 1));
    std::string datos = blanks.replace_all(m.group(s, 3), "");
    auto bytes = text::decode_base64_strict(datos);
    // No value means malformed base64; a value with no bytes is the separate case below.
    if (!bytes) {
      avisos.emplace_back("una imagen venía con base64 ilegible y no se pudo extraer");
      return "<!-- ADVERTENCIA: imagen ilegible (" + alt_or(alt) + ") -->";
    }
    if (bytes->empty()) {
      avisos.emplace_back("una imagen venía vacía");
      return "<!-- ADVERTENCIA: imagen vacía (" + alt_or(alt) + ") -->";
    }
    avisos.emplace_back("hay imágenes sin extraer: no se conoce la carpeta de salida");
    return "<!-- ADVERTENCIA: imagen no extraída (" + alt_or(alt) + ") -->";
  });
  // Runs on the first pass's result, so all its warnings follow those of complete images, wherever
  // the images stand in the text.
  return truncated.replace_all(first, [&](const Regex::Match& m) {
    avisos.emplace_back("una imagen llegó ya truncada y no se pudo recuperar");
    return "<!-- ADVERTENCIA: imagen truncada, sin bytes (" +
           alt_or(text::trim(m.group(first, 1))) + ") -->";
  });
}

}  // namespace tolvane::reference
