// Jupyter notebooks (.ipynb), in the current format (4) and the older one
// (3, cells inside worksheets): the title, Markdown cells as they stand, code
// in fences marked with the notebook's language, raw cells fenced, and each
// cell's outputs after it: text and errors fenced, pictures inline as data
// images.
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "general/services/decode.hpp"
#include "general/html/html_text.hpp"
#include "general/readers/pieces.hpp"
#include "general/readers/readers.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

namespace {

using json = nlohmann::json;

// A notebook text is either a string or a list of strings (its lines).
std::string text_of(const json& j) {
  if (j.is_string()) return j.get<std::string>();
  std::string out;
  if (j.is_array())
    for (const json& part : j)
      if (part.is_string()) out += part.get_ref<const std::string&>();
  return out;
}

const json* member(const json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  const auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

std::string member_text(const json& j, const char* key) {
  const json* m = member(j, key);
  return m != nullptr ? text_of(*m) : std::string();
}

// Terminal colour codes in tracebacks (ESC "[" ... final letter) mean
// nothing on a page.
std::string strip_terminal_codes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < s.size() && !((s[j] >= '@' && s[j] <= '~'))) ++j;
      i = j;  // the final byte is skipped by the loop's step
      continue;
    }
    out += s[i];
  }
  return out;
}

std::string fenced_unless_blank(const std::string& text, std::string_view language) {
  return text::is_blank(text) ? std::string() : fenced_block(text, language);
}

class NotebookReader {
 public:
  NotebookReader(const json& nb, const ReadOptions& options) : nb_(nb), options_(options) {
    const json* meta = member(nb, "metadata");
    if (meta != nullptr) {
      title_ = text::trim(member_text(*meta, "title"));
      if (title_.empty()) title_ = text::trim(member_text(*meta, "name"));
      if (const json* ks = member(*meta, "kernelspec")) language_ = member_text(*ks, "language");
      if (language_.empty())
        if (const json* li = member(*meta, "language_info")) language_ = member_text(*li, "name");
    }
  }

  std::string markdown() {
    if (!title_.empty()) blocks_.push_back("# " + markdown::escape_prose(title_, markdown::kProse));
    if (const json* cells = member(nb_, "cells"); cells != nullptr && cells->is_array()) {
      for (const json& cell : *cells) add_cell(cell);
    } else if (const json* sheets = member(nb_, "worksheets"); sheets != nullptr && sheets->is_array()) {
      for (const json& sheet : *sheets)
        if (const json* cells = member(sheet, "cells"); cells != nullptr && cells->is_array())
          for (const json& cell : *cells) add_cell(cell);
    }
    return join_blocks(blocks_);
  }

 private:
  void add_cell(const json& cell) {
    const std::string type = member_text(cell, "cell_type");
    if (type == "markdown") {
      blocks_.push_back(with_attachments(member_text(cell, "source"), cell));
    } else if (type == "heading") {  // format 3
      int level = 1;
      if (const json* l = member(cell, "level"); l != nullptr && l->is_number_integer())
        level = std::clamp(l->get<int>(), 1, 6);
      const std::string text(text::trim(member_text(cell, "source")));
      if (!text.empty()) blocks_.push_back(std::string(level, '#') + " " + text);
    } else if (type == "code") {
      std::string source = member_text(cell, "source");
      if (member(cell, "input") != nullptr) source = member_text(cell, "input");  // format 3
      std::string language = member_text(cell, "language");
      if (language.empty()) language = language_;
      blocks_.push_back(fenced_unless_blank(source, language));
      if (const json* outputs = member(cell, "outputs"); outputs != nullptr && outputs->is_array())
        for (const json& output : *outputs) add_output(output);
    } else if (type == "raw") {
      blocks_.push_back(fenced_unless_blank(member_text(cell, "source"), ""));
    }
  }

  // Pictures pasted into a Markdown cell travel with it as attachments and
  // are referred to as "attachment:name"; they become data targets.
  std::string with_attachments(std::string source, const json& cell) {
    const json* attachments = member(cell, "attachments");
    if (attachments == nullptr || !attachments->is_object()) return source;
    for (const auto& [name, bundle] : attachments->items()) {
      const std::string ref = "attachment:" + name;
      std::string target;
      for (const char* mime : {"image/png", "image/jpeg", "image/gif"}) {
        if (const json* data = member(bundle, mime); data != nullptr && target.empty()) {
          const std::string image = data_image_base64("", mime, text_of(*data));
          // "![](" + target + ")": keep the target only.
          target = image.substr(4, image.size() - 5);
        }
      }
      if (target.empty() || !options_.keep_images) continue;
      for (std::size_t at = source.find(ref); at != std::string::npos;
           at = source.find(ref, at + target.size()))
        source.replace(at, ref.size(), target);
    }
    return source;
  }

  void add_output(const json& output) {
    const std::string type = member_text(output, "output_type");
    if (type == "stream") {
      blocks_.push_back(fenced_unless_blank(strip_terminal_codes(member_text(output, "text")), ""));
    } else if (type == "error" || type == "pyerr") {
      std::string text;
      if (const json* tb = member(output, "traceback"); tb != nullptr && tb->is_array()) {
        for (const json& line : *tb) {
          if (!text.empty()) text += '\n';
          text += text_of(line);
        }
      }
      if (text::is_blank(text))
        text = member_text(output, "ename") + ": " + member_text(output, "evalue");
      blocks_.push_back(fenced_unless_blank(strip_terminal_codes(text), ""));
    } else if (type == "execute_result" || type == "display_data" || type == "pyout") {
      // Format 4 keeps the representations in "data" by media type; format
      // 3 keeps them on the output itself under short names.
      const json* data = member(output, "data");
      const bool v3 = data == nullptr;
      if (v3) data = &output;
      add_rich_output(*data, v3);
    }
  }

  // Of the representations of one result, the one a reader of the notebook
  // sees: a picture, else Markdown, else the plain text, else the text of
  // its HTML or LaTeX.
  void add_rich_output(const json& data, bool v3) {
    const auto get = [&](const char* v4_key, const char* v3_key) {
      return member(data, v3 ? v3_key : v4_key);
    };
    for (const auto& [mime, short_name] :
         {std::pair{"image/png", "png"}, std::pair{"image/jpeg", "jpeg"}}) {
      if (const json* picture = get(mime, short_name)) {
        if (options_.keep_images) blocks_.push_back(data_image_base64("", mime, text_of(*picture)));
        return;
      }
    }
    if (const json* md = get("text/markdown", "markdown")) {
      blocks_.push_back(text_of(*md));
    } else if (const json* plain = get("text/plain", "text")) {
      blocks_.push_back(fenced_unless_blank(strip_terminal_codes(text_of(*plain)), ""));
    } else if (const json* html = get("text/html", "html")) {
      blocks_.push_back(fenced_unless_blank(html_to_text(text_of(*html)), ""));
    } else if (const json* latex = get("text/latex", "latex")) {
      blocks_.push_back(fenced_unless_blank(text_of(*latex), "latex"));
    }
  }

  const json& nb_;
  const ReadOptions& options_;
  std::string title_;
  std::string language_;
  std::vector<std::string> blocks_;
};

}  // namespace

std::string read_ipynb(const std::filesystem::path& path, const ReadOptions& options) {
  const std::string name = io::path_text(path.filename());
  const std::string content = decode_owned_text(io::read_file(path));
  const json nb = json::parse(content, nullptr, /*allow_exceptions=*/false);
  if (nb.is_discarded())
    throw std::runtime_error("«" + name + "» no es un cuaderno de Jupyter: su contenido no es JSON válido");
  const json* cells = member(nb, "cells");
  const json* sheets = member(nb, "worksheets");
  if ((cells == nullptr || !cells->is_array()) && (sheets == nullptr || !sheets->is_array()))
    throw std::runtime_error("«" + name + "» no es un cuaderno de Jupyter: no tiene celdas");
  return NotebookReader(nb, options).markdown();
}

}  // namespace tolvane::general
