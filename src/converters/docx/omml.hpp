// Office Math (the equations of Word's equation editor) written as LaTeX
// math, the notation that Markdown readers render between dollar signs.
// Shared by the Word converter and the general path's lenient reading of
// Word files, both of which hand over the parsed element.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace tolvane::converters::docx {

// What the warning list says when an equation holds a construct that is
// written only as the plain text of its runs.
inline constexpr std::string_view kEquationWarning =
    "ecuación de Word con una construcción no reconocida: revisa el original";

// What the warning list says when an equation nests deeper than any typed
// one: its deepest part is written as the plain text of its runs.
inline constexpr std::string_view kDeepEquationWarning =
    "ecuación de Word anidada a demasiada profundidad: su parte más honda se escribió como texto lineal, revisa "
    "el original";

// Whether `n` is an Office Math element of this local name ("oMath",
// "oMathPara"), in either of the vocabulary's namespace names.
bool is_omml(const xmlNode* n, std::string_view local);

struct Formula {
  // The LaTeX math, without delimiters and on one line; "" for an empty
  // equation.
  std::string latex;
  // False when some construct was not understood and only its text is kept.
  bool recognized = true;
  // True when the equation nests deeper than the translator follows and
  // its deepest part is only text.
  bool too_deep = false;
};

// The warning an equation calls for: "" when it was understood whole.
std::string_view equation_warning(const Formula& f);

// The LaTeX of an m:oMath element (or of any Office Math element). For an
// m:oMathPara, its equations as the rows of one gathered block; callers that
// want each as a display of its own take the m:oMath children one by one.
Formula omml_to_latex(const xmlNode* n);

}  // namespace tolvane::converters::docx
