// The window's palette and the look built from it. Every named colour of
// the window comes from COLORS; nothing else in the window picks a colour,
// except the two tints the layout names directly (the header's subtitle and
// the Convert button's disabled text).
#pragma once

#include <array>
#include <string_view>

#include <QColor>
#include <QString>

namespace tolvane::app {

struct NamedColor {
  std::string_view key;
  std::string_view hex;  // "#RRGGBB"
};

inline constexpr std::array<NamedColor, 15> COLORS = {{
    {"azul_1", "#567073"},
    {"azul_2", "#68868C"},
    {"azul_3", "#145E8C"},
    {"ocre_1", "#A6754B"},
    {"ocre_2", "#D99F6C"},
    {"verde", "#50594C"},
    {"blanco", "#FFFFFF"},
    {"fondo", "#16222C"},
    {"tarjeta", "#1E2F3B"},
    {"header", "#145E8C"},
    {"borde", "#33495A"},
    {"texto_claro", "#FFFFFF"},
    {"texto_muted", "#9FB6C0"},
    {"error", "#E39A9A"},
    {"exito", "#8FD6AE"},
}};

// The colour of a palette key. An unknown key is a programming error and
// fails to compile where the key is a constant.
consteval std::string_view color(std::string_view key) {
  for (const auto& c : COLORS)
    if (c.key == key) return c.hex;
  throw "clave de color desconocida";
}

inline QColor qcolor(std::string_view hex) {
  return QColor(QString::fromLatin1(hex.data(), static_cast<int>(hex.size())));
}

// The fonts the window asks for. Where they are missing (anywhere but
// Windows) the closest free families stand in, in this order.
inline constexpr std::string_view kTextFont = "Segoe UI";
inline constexpr std::string_view kLogFont = "Consolas";
void register_font_substitutes();

// The flat look: the Fusion style (the toolkit's plain theme) when it
// exists, and one style sheet for every widget of the window.
void apply_flat_style();
QString style_sheet();

}  // namespace tolvane::app
