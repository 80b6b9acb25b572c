// HTML to Markdown, on an HTML5 parser (gumbo), for every piece of HTML the
// program meets: web pages, e-book chapters, e-mail bodies.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "postprocess/conventions.hpp"

namespace tolvane::general {

// The bytes of a picture an <img> points to, for a caller that can find
// them (an e-book's member, an e-mail's attachment).
struct HtmlImage {
  std::string mime;   // "image/png"; empty: taken from the source's extension
  std::string bytes;
};

struct HtmlOptions {
  // Write pictures as Markdown images; when false they are left out.
  bool keep_images = true;
  // Finds the bytes of a picture by its src as written in the document
  // (entities already decoded). When it returns bytes, the picture is
  // written inline as a base64 "data:" image; when it is missing or returns
  // nullopt, the src stays as written. "data:" sources never reach it.
  std::function<std::optional<HtmlImage>(std::string_view src)> resolve_image;
  // Where what could not be carried over is noted. May be null.
  postprocess::Warnings* avisos = nullptr;
};

// HTML text already in UTF-8 (invalid bytes read as U+FFFD) as Markdown:
// headings, paragraphs, emphasis, code, lists, quotes, links, images, tables
// and definition lists, with white space collapsed as a browser does, and
// only what Markdown would otherwise misread escaped. Scripts, styles and
// the document head are dropped. Never throws for bad markup; nesting beyond
// what a document can sensibly hold is flattened before parsing.
std::string html_to_markdown(std::string_view html_utf8, const HtmlOptions& options = {});

// The same for an HTML file's bytes: the encoding comes from a byte-order
// mark; else bytes that are valid UTF-8 are UTF-8 (pages saved again keep
// a declaration that no longer holds); else from the document's own
// declaration (<meta charset>, the http-equiv Content-Type, an XML
// declaration); else from detection.
std::string html_bytes_to_markdown(std::string_view bytes, const HtmlOptions& options = {});

// The page's text in UTF-8, read as html_bytes_to_markdown reads it; in the
// same buffer when it already is UTF-8.
std::string html_page_text(std::string&& bytes);

// The encoding html_bytes_to_markdown reads the bytes in, as declared in the
// document's first bytes ("" when nothing is declared).
std::string declared_html_encoding(std::string_view bytes);

}  // namespace tolvane::general
