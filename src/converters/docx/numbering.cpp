#include "converters/docx/numbering.hpp"

#include "converters/docx/namespaces.hpp"
#include "text/unicode.hpp"
#include "text/xml.hpp"

namespace tolvane::converters::docx {

namespace xml = text::xml;

namespace {

constexpr std::int64_t kTope = 999'999'999'999'999'999;  // 10^18 - 1

// A level number inside the numbering definitions is read strictly: a
// definition whose level cannot be told is not guessed at.
std::int64_t nivel_estricto(const xmlNode* n) {
  std::string valor = xml::attr(n, W, "ilvl").value_or("0");
  if (auto v = entero(valor)) return *v;
  throw NumberingError("la numeración del .docx tiene un nivel de lista que no es un número entero («" +
                        valor + "»)");
}

Level leer_nivel(const xmlNode* lvl) {
  Level nivel;
  if (const xmlNode* f = xml::child(lvl, W, "numFmt")) {
    std::string fmt = xml::attr(f, W, "val").value_or("");
    if (!fmt.empty()) nivel.fmt = std::move(fmt);
  }
  const xmlNode* s = xml::child(lvl, W, "start");
  nivel.start = entero(s != nullptr ? xml::attr(s, W, "val") : std::nullopt, 1);
  return nivel;
}

}  // namespace

std::optional<std::int64_t> entero(std::string_view valor) {
  std::string_view s = text::trim(valor);
  bool negativo = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negativo = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (v < kTope) v = std::min(kTope, v * 10 + (c - '0'));
  }
  return negativo ? -v : v;
}

std::int64_t entero(const std::optional<std::string>& valor, std::int64_t por_defecto) {
  if (!valor) return por_defecto;
  return entero(std::string_view(*valor)).value_or(por_defecto);
}

Numeracion::Numeracion(const std::optional<std::string>& bytes) {
  if (!bytes || bytes->empty()) return;
  auto doc = text::XmlDocument::parse(*bytes, "word/numbering.xml");
  for (const xmlNode* c = doc.root()->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE) read(c);
}

void Numeracion::read(const xmlNode* c) {
  if (xml::is(c, W, "abstractNum")) {
    std::map<std::int64_t, Level> niveles;
    for (const xmlNode* lvl = c->children; lvl != nullptr; lvl = lvl->next)
      if (xml::is(lvl, W, "lvl")) niveles[nivel_estricto(lvl)] = leer_nivel(lvl);
    abstractos_[xml::attr(c, W, "abstractNumId").value_or("")] = std::move(niveles);
    return;
  }
  if (!xml::is(c, W, "num")) return;
  Instance inst;
  if (const xmlNode* ref = xml::child(c, W, "abstractNumId"))
    inst.abstracto = xml::attr(ref, W, "val");
  else
    inst.abstracto = std::string();
  for (const xmlNode* o = c->children; o != nullptr; o = o->next) {
    if (!xml::is(o, W, "lvlOverride")) continue;
    std::int64_t ilvl = nivel_estricto(o);
    Override ov;
    if (const xmlNode* so = xml::child(o, W, "startOverride")) ov.start = entero(xml::attr(so, W, "val"), 1);
    if (const xmlNode* lvl = xml::child(o, W, "lvl")) {
      Level completo = leer_nivel(lvl);
      ov.fmt = std::move(completo.fmt);
      ov.start = completo.start;
    }
    inst.overrides[ilvl] = std::move(ov);
  }
  nums_[xml::attr(c, W, "numId").value_or("")] = std::move(inst);
}

Level Numeracion::definicion(const std::string& num_id, std::int64_t ilvl) const {
  static const Instance kNoInstance{std::string(), {}};
  auto it = nums_.find(num_id);
  const Instance& inst = it != nums_.end() ? it->second : kNoInstance;
  Level nivel;
  if (inst.abstracto) {
    if (auto a = abstractos_.find(*inst.abstracto); a != abstractos_.end())
      if (auto l = a->second.find(ilvl); l != a->second.end()) nivel = l->second;
  }
  if (auto o = inst.overrides.find(ilvl); o != inst.overrides.end()) {
    if (o->second.fmt) nivel.fmt = *o->second.fmt;
    if (o->second.start) nivel.start = *o->second.start;
  }
  return nivel;
}

std::string Numeracion::siguiente(const std::string& num_id, std::int64_t ilvl) {
  Level nivel = definicion(num_id, ilvl);
  if (nivel.fmt == "bullet" || nivel.fmt == "none") return "- ";
  auto& cuentas = contadores_[num_id];
  cuentas.erase(cuentas.upper_bound(ilvl), cuentas.end());
  auto it = cuentas.find(ilvl);
  std::int64_t n = it != cuentas.end() ? it->second + 1 : nivel.start;
  cuentas[ilvl] = n;
  return std::to_string(n) + ". ";
}

}  // namespace tolvane::converters::docx
