/*
 * Turns Word's list definitions into Markdown item markers. Abstract definitions and the instances
 * that point at them go into separate maps and are joined only when a level is looked up, so the
 * two kinds may be read in either order. Running counts are kept apart from the definitions, so
 * markers must be requested in document order, after the definitions have been read.
 */
#include "converters/docx/numbering.hpp"

#include "converters/docx/word_vocabulary.hpp"
#include "text/unicode.hpp"
#include "io/xml.hpp"

namespace tolvane::converters::docx {

namespace xml = io::xml;

namespace {

constexpr std::int64_t kCap = 999'999'999'999'999'999;  // 10^18 - 1

// A level number inside the numbering definitions is read strictly: a
// definition whose level cannot be told is not guessed at.
std::int64_t strict_level(const xmlNode* n) {
  // A missing attribute means level 0, but an empty one has no digits and throws.
  std::string valor = xml::attr(n, W, "ilvl").value_or("0");
  if (auto v = entero(valor)) return *v;
  throw NumberingError("la numeración del .docx tiene un nivel de lista que no es un número entero («" +
                        valor + "»)");
}

// A missing or empty format leaves "decimal"; a missing or unreadable start becomes 1.
Level leer_nivel(const xmlNode* lvl) {
  Level level;
  if (const xmlNode* f = xml::child(lvl, W, "numFmt")) {
    std::string fmt = xml::attr(f, W, "val").value_or("");
    if (!fmt.empty()) level.fmt = std::move(fmt);
  }
  const xmlNode* s = xml::child(lvl, W, "start");
  level.start = entero(s != nullptr ? xml::attr(s, W, "val") : std::nullopt, 1);
  return level;
}

}  // namespace

// A sign needs digits after it: "+7" gives 7, while "-" and "3.5" give nothing.
std::optional<std::int64_t> entero(std::string_view valor) {
  std::string_view s = text::trim(valor);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (v < kCap) v = std::min(kCap, v * 10 + (c - '0'));
  }
  return negative ? -v : v;
}

std::int64_t entero(const std::optional<std::string>& valor, std::int64_t por_defecto) {
  if (!valor) return por_defecto;
  return entero(std::string_view(*valor)).value_or(por_defecto);
}

Numeracion::Numeracion(const std::optional<std::string>& bytes) {
  if (!bytes || bytes->empty()) return;
  auto doc = io::XmlDocument::parse(*bytes, "word/numbering.xml");
  for (const xmlNode* c = doc.root()->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE) read(c);
}

void Numeracion::read(const xmlNode* c) {
  if (xml::is(c, W, "abstractNum")) {
    std::map<std::int64_t, Level> levels;
    // When a level number repeats, the later definition replaces the earlier one.
    for (const xmlNode* lvl = c->children; lvl != nullptr; lvl = lvl->next)
      if (xml::is(lvl, W, "lvl")) levels[strict_level(lvl)] = leer_nivel(lvl);
    abstractos_[xml::attr(c, W, "abstractNumId").value_or("")] = std::move(levels);
    return;
  }
  if (!xml::is(c, W, "num")) return;
  Instance instance;
  // A reference without a value leaves this unset, so no abstract definition is looked up; no
  // reference at all gives the empty id, which is still looked up.
  if (const xmlNode* ref = xml::child(c, W, "abstractNumId"))
    instance.abstracto = xml::attr(ref, W, "val");
  else
    instance.abstracto = std::string();
  for (const xmlNode* o = c->children; o != nullptr; o = o->next) {
    if (!xml::is(o, W, "lvlOverride")) continue;
    std::int64_t ilvl = strict_level(o);
    Override ov;
    if (const xmlNode* so = xml::child(o, W, "startOverride")) ov.start = entero(xml::attr(so, W, "val"), 1);
    // Read after startOverride so that a full level wins: its start replaces the override's, even
    // when it is only the default 1.
    if (const xmlNode* lvl = xml::child(o, W, "lvl")) {
      Level full_level = leer_nivel(lvl);
      ov.fmt = std::move(full_level.fmt);
      ov.start = full_level.start;
    }
    instance.overrides[ilvl] = std::move(ov);
  }
  nums_[xml::attr(c, W, "numId").value_or("")] = std::move(instance);
}

Level Numeracion::definicion(const std::string& num_id, std::int64_t ilvl) const {
  static const Instance kNoInstance{std::string(), {}};
  auto it = nums_.find(num_id);
  const Instance& instance = it != nums_.end() ? it->second : kNoInstance;
  Level level;
  if (instance.abstracto) {
    if (auto a = abstractos_.find(*instance.abstracto); a != abstractos_.end())
      if (auto l = a->second.find(ilvl); l != a->second.end()) level = l->second;
  }
  // Overrides go on last, and only the fields they hold replace the abstract level's.
  if (auto o = instance.overrides.find(ilvl); o != instance.overrides.end()) {
    if (o->second.fmt) level.fmt = *o->second.fmt;
    if (o->second.start) level.start = *o->second.start;
  }
  return level;
}

std::string Numeracion::siguiente(const std::string& num_id, std::int64_t ilvl) {
  Level level = definicion(num_id, ilvl);
  if (level.fmt == "bullet" || level.fmt == "none") return "- ";
  auto& counts = contadores_[num_id];
  // Counts of deeper levels are dropped so that they begin again under the new item. With every
  // start at 1, levels 0, 1, 1, 0, 1 give 1, 1, 2, 2, 1.
  counts.erase(counts.upper_bound(ilvl), counts.end());
  auto it = counts.find(ilvl);
  std::int64_t n = it != counts.end() ? it->second + 1 : level.start;
  counts[ilvl] = n;
  return std::to_string(n) + ". ";
}

}  // namespace tolvane::converters::docx
