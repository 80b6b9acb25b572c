// Characters of Office Math as LaTeX: the commands of letters, operators,
// delimiters and accents, and the LaTeX writing that the translator of
// equations (omml.cpp) builds on. Internal to the Word converter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::converters::docx::omml_symbols {

// The letters of LaTeX command names: ASCII ones only.
bool is_latex_letter(char c);
// Characters that show nothing: the invisible operators Word puts between a
// function name and its argument, joiners and the like.
bool invisible(char32_t c);

// Appends a piece of LaTeX, with a space only where a command name would
// otherwise run into the letters after it ("\alpha x", not "\alphax").
void append(std::string& out, std::string_view piece);
// One character in math: its command, or itself. With `aligning` (in an
// equation array) "&" marks the alignment point.
void append_char(std::string& out, char32_t c, bool aligning);

// Whether the LaTeX is one atom that a script can follow without braces.
bool is_atom(std::string_view s);
std::string grouped(const std::string& s);

// The names LaTeX has an operator command for.
bool is_known_function(std::string_view name);
bool only_letters(std::string_view s);

// A delimiter character as \left and \right take it; "." for none.
std::string delimiter(std::string_view c);
// A delimiter that does not grow: its command (\vert, \langle...), or the
// character as any other.
void append_delimiter(std::string& out, std::string_view c);
// The accent command of a character set over a base (\hat, \bar...), ""
// when there is none; under_accent_command for one set below (\underline,
// \underbrace).
std::string_view accent_command(char32_t c);
std::string_view under_accent_command(char32_t c);
// The accent that spans a base of more than one atom (\widehat...).
std::string_view wide_accent(std::string_view cmd);

// Whether the text holds a word of two letters or more that is no function
// name: upright text of such words is prose, not math.
bool holds_words(std::string_view t);

// How the text of a run of math is written.
struct RunText {
  std::string_view style;      // \mathrm, \mathbf... for its letters; "" for none
  bool functions = true;       // whether names like sin and max are operators
  bool function_name = false;  // the run names a function (m:fName)
  bool aligning = false;       // in an equation array
};
// The text of a run: white space dropped, letters in the style, operators
// as themselves, function names as their commands ("\sin", "\bmod",
// "\operatorname{...}" for a name the function application sign follows).
void append_run_text(std::string& out, std::string_view t, const RunText& how);

}  // namespace tolvane::converters::docx::omml_symbols
