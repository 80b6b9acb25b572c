/*
 * Turns drag-and-drop data into UTF-8 path strings: local URLs are taken first, and plain text is
 * parsed as a brace-quoted list only when there are no URLs.
 */
#include "app/drops.hpp"

#include <QMimeData>
#include <QUrl>

#include "text/unicode.hpp"

namespace tolvane::app {

std::vector<std::string> split_drop_list(std::string_view text) {
  std::vector<std::string> items;
  std::size_t i = 0;
  auto skip_space = [&] {
    while (i < text.size()) {
      std::size_t next = i;
      // `i` moves past white space only, so it stops on an item's first byte.
      if (!text::is_space(text::next_cp(text, next))) break;
      i = next;
    }
  };
  for (skip_space(); i < text.size(); skip_space()) {
    std::string item;
    if (text[i] == '{') {
      // Only the outermost braces are dropped: "{a {b} c}" gives the single item "a {b} c".
      int depth = 1;
      for (++i; i < text.size(); ++i) {
        if (text[i] == '{') ++depth;
        if (text[i] == '}' && --depth == 0) {
          ++i;
          break;
        }
        item += text[i];
      }
    } else {
      while (i < text.size()) {
        std::size_t next = i;
        if (text::is_space(text::next_cp(text, next))) break;
        item.append(text.substr(i, next - i));
        i = next;
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<std::string> dropped_paths(const QMimeData& data) {
  std::vector<std::string> paths;
  if (data.hasUrls()) {
    for (const QUrl& url : data.urls())
      if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    // Returned even when empty: a drop of web links alone does not fall back to its text.
    return paths;
  }
  if (data.hasText()) {
    const QByteArray text = data.text().toUtf8();
    return split_drop_list(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  }
  return paths;
}

bool may_hold_paths(const QMimeData& data) { return data.hasUrls() || data.hasText(); }

}  // namespace tolvane::app
