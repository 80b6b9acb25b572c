// Measuring and flattening deeply nested XML, one pass over its bytes.
#include "converters/docx/deep_nesting.hpp"

#include <algorithm>

namespace tolvane::converters::docx {

namespace {

// Walks the markup of `xml`, calling keep(begin, end, depth) for every
// stretch of text, comment, declaration and tag with the element depth it
// stands at (for a tag, the depth of its element). Returns the deepest
// depth met.
template <class Keep>
int scan(std::string_view xml, Keep&& keep) {
  int depth = 0;
  int deepest = 0;
  std::size_t i = 0;
  const auto upto = [&](std::string_view close, std::size_t from) {
    const std::size_t k = xml.find(close, from);
    return k == std::string_view::npos ? xml.size() : k + close.size();
  };
  while (i < xml.size()) {
    if (xml[i] != '<') {
      const std::size_t k = std::min(xml.find('<', i), xml.size());
      keep(i, k, depth);
      i = k;
      continue;
    }
    std::size_t end;
    if (xml.compare(i, 4, "<!--") == 0) {
      end = upto("-->", i + 4);
    } else if (xml.compare(i, 9, "<![CDATA[") == 0) {
      end = upto("]]>", i + 9);
    } else if (xml.compare(i, 2, "<?") == 0) {
      end = upto("?>", i + 2);
    } else if (xml.compare(i, 2, "<!") == 0) {
      // A document type declaration, whose internal subset may hold ">".
      int brackets = 0;
      end = i + 2;
      while (end < xml.size() && (xml[end] != '>' || brackets > 0)) {
        if (xml[end] == '[') ++brackets;
        if (xml[end] == ']') --brackets;
        ++end;
      }
      end = std::min(end + 1, xml.size());
    } else if (xml.compare(i, 2, "</") == 0) {
      end = upto(">", i + 2);
      keep(i, end, depth);
      depth = std::max(depth - 1, 0);
      i = end;
      continue;
    } else {
      // A start tag: ">" inside a quoted attribute value does not end it.
      char quote = 0;
      end = i + 1;
      while (end < xml.size() && (quote != 0 || xml[end] != '>')) {
        if (quote == 0 && (xml[end] == '"' || xml[end] == '\'')) quote = xml[end];
        else if (xml[end] == quote) quote = 0;
        ++end;
      }
      const bool empty = end < xml.size() && xml[end - 1] == '/';
      end = std::min(end + 1, xml.size());
      ++depth;
      deepest = std::max(deepest, depth);
      keep(i, end, depth);
      if (empty) --depth;
      i = end;
      continue;
    }
    keep(i, end, depth);
    i = end;
  }
  return deepest;
}

}  // namespace

int nesting_depth(std::string_view xml) {
  return scan(xml, [](std::size_t, std::size_t, int) {});
}

std::string flatten_deep(std::string_view xml, int max_depth) {
  std::string out;
  out.reserve(xml.size());
  scan(xml, [&](std::size_t begin, std::size_t end, int depth) {
    const bool tag = xml[begin] == '<' && xml.compare(begin, 4, "<!--") != 0 &&
                     xml.compare(begin, 9, "<![CDATA[") != 0 && xml.compare(begin, 2, "<?") != 0;
    if (!tag || depth <= max_depth) out.append(xml.substr(begin, end - begin));
  });
  return out;
}

}  // namespace tolvane::converters::docx
