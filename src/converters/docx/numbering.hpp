// Word's list numbering, counted the way Word counts it: every numbering
// instance (w:numId) keeps its own count per level, and that count carries
// on across headings, paragraphs, tables and pictures that interrupt a list.
// Internal to the Word converter.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tolvane::converters::docx {

// The lenient integer reader of the whole Word converter: an optional sign
// and ASCII digits, with whitespace around them, and nothing else. Anything
// else (or nothing) gives `por_defecto`. Values too large to matter are held
// at ±(10^18 - 1) so that counting on from them can never overflow.
std::int64_t entero(const std::optional<std::string>& valor, std::int64_t por_defecto);
std::optional<std::int64_t> entero(std::string_view valor);

// A numbering definition that cannot be read (a list level that is not an
// integer). It ends the conversion of the document.
class NumberingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the converter uses of one list level.
struct Level {
  std::string fmt = "decimal";
  std::int64_t start = 1;
};

class Numeracion {
 public:
  // A model without definitions: every item is numbered in decimal from 1.
  Numeracion() = default;
  // From the bytes of word/numbering.xml; absent or empty bytes give a model
  // without definitions. Throws io::XmlError for a part that is not XML
  // and NumberingError for a level number that is not an integer.
  explicit Numeracion(const std::optional<std::string>& xml);

  // Reads one element found directly under the root of word/numbering.xml
  // (an abstract definition or an instance; anything else is ignored), so
  // that the part can be read one element at a time.
  void read(const xmlNode* child);

  // The Markdown marker of the next item of `num_id` on level `ilvl`:
  // "- " for bullets (which neither advance nor reset any count), otherwise
  // the item's own number followed by ". ".
  std::string siguiente(const std::string& num_id, std::int64_t ilvl);

  // The level definition in force for an instance and level.
  Level definicion(const std::string& num_id, std::int64_t ilvl) const;

 private:
  // A level override holds a start, or a format and a start, or nothing.
  struct Override {
    std::optional<std::string> fmt;
    std::optional<std::int64_t> start;
  };
  struct Instance {
    std::optional<std::string> abstracto;
    std::map<std::int64_t, Override> overrides;
  };

  std::unordered_map<std::string, std::map<std::int64_t, Level>> abstractos_;
  std::unordered_map<std::string, Instance> nums_;
  std::unordered_map<std::string, std::map<std::int64_t, std::int64_t>> contadores_;
};

}  // namespace tolvane::converters::docx
