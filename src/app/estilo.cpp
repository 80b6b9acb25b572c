#include "app/estilo.hpp"

#include <QApplication>
#include <QFont>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>

namespace tolvane::app {

namespace {

QString qtext(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Each button has a two-pixel edge of its own face colour, which turns white
// while it has the keyboard's focus: a ring clear against every face and
// the dark background alike, that moves nothing when it shows.
//
// The sheet names colours by palette key, as {key}; the keys are replaced by
// their colours when the sheet is built, so no colour is written twice.
constexpr std::string_view kSheet = R"(
QWidget#window, QFrame#body, QWidget#button_row { background: {fondo}; }
QFrame#header, QFrame#header QWidget { background: {header}; color: {blanco}; }
QFrame#header QLabel#subtitle { color: #D7E6EC; }
QFrame[card="true"] { background: {tarjeta}; border: 1px solid {borde}; }
QListWidget#listbox {
  background: {tarjeta}; color: {texto_claro}; border: none; outline: 0;
}
QListWidget#listbox::item { border: none; padding: 0px; }
QListWidget#listbox::item:selected { background: {ocre_1}; color: {blanco}; }
QPushButton { outline: none; }
QPushButton[role="queue"] {
  background: {azul_1}; color: {blanco}; border: 2px solid {azul_1}; padding: 3px 6px;
}
QPushButton[role="queue"]:pressed { background: {azul_2}; border-color: {azul_2}; }
QLabel#output_label {
  background: {tarjeta}; color: {texto_muted}; border: none; padding: 10px 0px;
}
QPushButton#output_btn {
  background: {azul_2}; color: {blanco}; border: 2px solid {azul_2}; padding: 4px 8px;
}
QPushButton#output_btn:pressed { background: {azul_1}; border-color: {azul_1}; }
QPushButton#convert_btn {
  background: {ocre_1}; color: {blanco}; border: 2px solid {ocre_1}; padding: 8px 0px;
}
QPushButton#convert_btn:pressed { background: {ocre_2}; border-color: {ocre_2}; }
QPushButton#convert_btn:disabled { color: #E3D2C2; }
QPushButton:focus, QPushButton[role="queue"]:focus, QPushButton#output_btn:focus,
QPushButton#convert_btn:focus { border-color: {blanco}; }
QProgressBar#progress {
  background: {tarjeta}; border: 1px solid {borde}; border-radius: 0px;
}
QProgressBar#progress::chunk {
  background: {ocre_2};
  border-top: 1px solid {ocre_2}; border-left: 1px solid {ocre_2};
  border-bottom: 1px solid {ocre_1}; border-right: 1px solid {ocre_1};
}
QLabel#status_label, QLabel#log_title, QLabel#files_title {
  background: {fondo}; color: {texto_muted};
}
QPlainTextEdit#log_text {
  background: {tarjeta}; color: {texto_claro}; border: none;
  selection-background-color: {ocre_1}; selection-color: {blanco};
}
QListWidget#listbox QScrollBar:vertical, QPlainTextEdit#log_text QScrollBar:vertical {
  background: {tarjeta}; width: 8px; margin: 0px; border: none;
}
QListWidget#listbox QScrollBar::handle:vertical, QPlainTextEdit#log_text QScrollBar::handle:vertical {
  background: {borde}; min-height: 24px;
}
QListWidget#listbox QScrollBar::add-line, QListWidget#listbox QScrollBar::sub-line,
QPlainTextEdit#log_text QScrollBar::add-line, QPlainTextEdit#log_text QScrollBar::sub-line {
  height: 0px; width: 0px; border: none;
}
QListWidget#listbox QScrollBar::add-page, QListWidget#listbox QScrollBar::sub-page,
QPlainTextEdit#log_text QScrollBar::add-page, QPlainTextEdit#log_text QScrollBar::sub-page {
  background: none;
}
)";

}  // namespace

void register_font_substitutes() {
  QFont::insertSubstitutions(qtext(kTextFont),
                             {"Open Sans", "Noto Sans", "Liberation Sans", "DejaVu Sans"});
  QFont::insertSubstitutions(qtext(kLogFont),
                             {"Liberation Mono", "DejaVu Sans Mono", "Noto Sans Mono"});
}

void apply_flat_style() {
  // Without Fusion the platform's own style stays; the sheet still gives the
  // window its colours.
  if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
}

QString style_sheet() {
  QString sheet = qtext(kSheet);
  for (const auto& c : COLORS)
    sheet.replace("{" + qtext(c.key) + "}", qtext(c.hex));
  return sheet;
}

}  // namespace tolvane::app
