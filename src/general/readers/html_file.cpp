// HTML files: the page's bytes in its encoding, then the HTML engine.
#include "general/html/html.hpp"
#include "general/readers/readers.hpp"
#include "io/disk.hpp"

namespace tolvane::general {

std::string read_html(const std::filesystem::path& path, const ReadOptions& options) {
  HtmlOptions html;
  html.keep_images = options.keep_images;
  html.avisos = options.avisos;
  return html_to_markdown(html_page_text(io::read_file(path)), html);
}

}  // namespace tolvane::general
