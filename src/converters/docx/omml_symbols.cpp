// Characters of Office Math as LaTeX.
#include "converters/docx/omml_symbols.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

#include "text/unicode.hpp"

namespace tolvane::converters::docx::omml_symbols {

namespace {

// ---- Characters -----------------------------------------------------------

const std::unordered_map<char32_t, std::string_view>& commands() {
  // Built once, on the first call, and shared by every later one. A key listed twice would keep
  // its first entry without any error. A value may be a plain letter, as for Greek capitals that
  // look Latin, or a longer piece such as "^{\circ}", so callers cannot assume a single command
  // name.
  static const std::unordered_map<char32_t, std::string_view> table = {
      // Greek: only the capitals that differ from Latin ones have commands.
      {U'α', "\\alpha"}, {U'β', "\\beta"}, {U'γ', "\\gamma"}, {U'δ', "\\delta"},
      {U'ε', "\\varepsilon"}, {U'ϵ', "\\epsilon"}, {U'ζ', "\\zeta"}, {U'η', "\\eta"},
      {U'θ', "\\theta"}, {U'ϑ', "\\vartheta"}, {U'ι', "\\iota"}, {U'κ', "\\kappa"},
      {U'ϰ', "\\varkappa"}, {U'λ', "\\lambda"}, {U'μ', "\\mu"}, {U'ν', "\\nu"},
      {U'ξ', "\\xi"}, {U'ο', "o"}, {U'π', "\\pi"}, {U'ϖ', "\\varpi"}, {U'ρ', "\\rho"},
      {U'ϱ', "\\varrho"}, {U'σ', "\\sigma"}, {U'ς', "\\varsigma"}, {U'τ', "\\tau"},
      {U'υ', "\\upsilon"}, {U'φ', "\\varphi"}, {U'ϕ', "\\phi"}, {U'χ', "\\chi"},
      {U'ψ', "\\psi"}, {U'ω', "\\omega"}, {U'Γ', "\\Gamma"}, {U'Δ', "\\Delta"},
      {U'Θ', "\\Theta"}, {U'ϴ', "\\Theta"}, {U'Λ', "\\Lambda"}, {U'Ξ', "\\Xi"}, {U'Π', "\\Pi"},
      {U'Σ', "\\Sigma"}, {U'Υ', "\\Upsilon"}, {U'Φ', "\\Phi"}, {U'Ψ', "\\Psi"},
      {U'Ω', "\\Omega"}, {U'Α', "A"}, {U'Β', "B"}, {U'Ε', "E"}, {U'Ζ', "Z"}, {U'Η', "H"},
      {U'Ι', "I"}, {U'Κ', "K"}, {U'Μ', "M"}, {U'Ν', "N"}, {U'Ο', "O"}, {U'Ρ', "P"},
      {U'Τ', "T"}, {U'Χ', "X"},
      // Relations.
      {U'≤', "\\leq"}, {U'≥', "\\geq"}, {U'≠', "\\neq"}, {U'≈', "\\approx"},
      {U'≡', "\\equiv"}, {U'∼', "\\sim"}, {U'≃', "\\simeq"}, {U'≅', "\\cong"},
      {U'∝', "\\propto"}, {U'≪', "\\ll"}, {U'≫', "\\gg"}, {U'≺', "\\prec"}, {U'≻', "\\succ"},
      {U'≼', "\\preceq"}, {U'≽', "\\succeq"}, {U'∈', "\\in"}, {U'∉', "\\notin"}, {U'∋', "\\ni"},
      {U'⊂', "\\subset"}, {U'⊃', "\\supset"}, {U'⊆', "\\subseteq"}, {U'⊇', "\\supseteq"},
      {U'⊄', "\\not\\subset"}, {U'⊥', "\\perp"}, {U'∥', "\\parallel"}, {U'∣', "\\mid"},
      {U'≔', "\\coloneqq"}, {U'≜', "\\triangleq"}, {U'≐', "\\doteq"}, {U'⊢', "\\vdash"},
      {U'⊨', "\\models"},
      // Operators.
      {U'±', "\\pm"}, {U'∓', "\\mp"}, {U'×', "\\times"}, {U'÷', "\\div"}, {U'·', "\\cdot"},
      {U'⋅', "\\cdot"}, {U'∘', "\\circ"}, {U'∙', "\\bullet"}, {U'∗', "\\ast"}, {U'⋆', "\\star"},
      {U'∪', "\\cup"}, {U'∩', "\\cap"}, {U'∧', "\\wedge"}, {U'∨', "\\vee"}, {U'¬', "\\neg"},
      {U'⊕', "\\oplus"}, {U'⊗', "\\otimes"}, {U'⊙', "\\odot"}, {U'⊖', "\\ominus"},
      {U'∖', "\\setminus"}, {U'†', "\\dagger"}, {U'‡', "\\ddagger"}, {U'√', "\\surd"},
      {U'−', "-"}, {U'∕', "/"}, {U'∑', "\\sum"}, {U'∏', "\\prod"}, {U'∐', "\\coprod"},
      {U'∫', "\\int"}, {U'∬', "\\iint"}, {U'∭', "\\iiint"}, {U'∮', "\\oint"},
      {U'⋃', "\\bigcup"}, {U'⋂', "\\bigcap"}, {U'⋁', "\\bigvee"}, {U'⋀', "\\bigwedge"},
      {U'⨁', "\\bigoplus"}, {U'⨂', "\\bigotimes"}, {U'⨀', "\\bigodot"},
      // Arrows.
      {U'→', "\\rightarrow"}, {U'←', "\\leftarrow"}, {U'↔', "\\leftrightarrow"},
      {U'↑', "\\uparrow"}, {U'↓', "\\downarrow"}, {U'⇒', "\\Rightarrow"}, {U'⇐', "\\Leftarrow"},
      {U'⇔', "\\Leftrightarrow"}, {U'↦', "\\mapsto"}, {U'⟶', "\\longrightarrow"},
      {U'⟹', "\\Longrightarrow"}, {U'⟺', "\\Longleftrightarrow"}, {U'⇌', "\\rightleftharpoons"},
      // Other symbols.
      {U'∞', "\\infty"}, {U'∂', "\\partial"}, {U'∇', "\\nabla"}, {U'∀', "\\forall"},
      {U'∃', "\\exists"}, {U'∄', "\\nexists"}, {U'∅', "\\emptyset"}, {U'∠', "\\angle"},
      {U'△', "\\triangle"}, {U'ℏ', "\\hbar"}, {U'ℓ', "\\ell"}, {U'℘', "\\wp"}, {U'ℜ', "\\Re"},
      {U'ℑ', "\\Im"}, {U'ℵ', "\\aleph"}, {U'…', "\\ldots"}, {U'⋯', "\\cdots"},
      {U'⋮', "\\vdots"}, {U'⋱', "\\ddots"}, {U'°', "^{\\circ}"}, {U'′', "'"}, {U'″', "''"},
      {U'‴', "'''"}, {U'⟨', "\\langle"}, {U'⟩', "\\rangle"}, {0x2329, "\\langle"}, {0x232A, "\\rangle"}, {U'⌊', "\\lfloor"},
      {U'⌋', "\\rfloor"}, {U'⌈', "\\lceil"}, {U'⌉', "\\rceil"}, {U'‖', "\\|"},
      {U'ℎ', "h"}, {U'ℂ', "\\mathbb{C}"}, {U'ℍ', "\\mathbb{H}"}, {U'ℕ', "\\mathbb{N}"},
      {U'ℙ', "\\mathbb{P}"}, {U'ℚ', "\\mathbb{Q}"}, {U'ℝ', "\\mathbb{R}"}, {U'ℤ', "\\mathbb{Z}"},
      {U'ℬ', "\\mathcal{B}"}, {U'ℰ', "\\mathcal{E}"}, {U'ℱ', "\\mathcal{F}"},
      {U'ℋ', "\\mathcal{H}"}, {U'ℐ', "\\mathcal{I}"}, {U'ℒ', "\\mathcal{L}"},
      {U'ℳ', "\\mathcal{M}"}, {U'ℛ', "\\mathcal{R}"}, {U'ℭ', "\\mathfrak{C}"},
      {U'ℌ', "\\mathfrak{H}"}, {U'ℨ', "\\mathfrak{Z}"}, {U'ℯ', "e"}, {U'ℊ', "g"}, {U'ℴ', "o"},
      {U'ı', "\\imath"}, {U'ȷ', "\\jmath"},
      // ASCII that LaTeX reads as markup.
      {U'{', "\\{"}, {U'}', "\\}"}, {U'#', "\\#"}, {U'%', "\\%"}, {U'$', "\\$"}, {U'_', "\\_"},
      {U'~', "\\sim"}, {U'^', "\\wedge"}, {U'\\', "\\backslash"},
  };
  return table;
}

// A letter of the Mathematical Alphanumeric Symbols block (bold, italic,
// script, double-struck...): its plain letter and the command of its style.
struct StyledLetter {
  // May itself need a command: a bold alpha gives U'α' here, which append_char looks up again to
  // reach "\alpha".
  char32_t base = 0;
  std::string_view style;  // "" for italic, which is how math shows letters anyway
};

// Finds a styled letter by arithmetic, since the block lays out whole alphabets one after another:
// the quotient of the offset picks the style, the remainder picks the letter. Gives nullopt
// outside the block and for the few positions that belong to none of its alphabets.
std::optional<StyledLetter> math_letter(char32_t c) {
  if (c < 0x1D400 || c > 0x1D7FF) return std::nullopt;
  // Thirteen Latin alphabets of 52 letters, capitals first: 13 × 52 = 676 positions, so k / 52
  // stays within 0 to 12, the bounds of kLatin.
  if (c <= 0x1D6A3) {
    static constexpr std::array<std::string_view, 13> kLatin = {
        "\\mathbf", "", "\\boldsymbol", "\\mathcal", "\\mathcal", "\\mathfrak", "\\mathbb",
        "\\mathfrak", "\\mathsf", "\\mathsf", "\\mathsf", "\\mathsf", "\\mathtt"};
    const std::uint32_t k = c - 0x1D400;
    const std::uint32_t letter = k % 52;
    // For 0x1D41A, k is 26: letter 26 is past the capitals and gives 'a', and alphabet 0 gives
    // "\mathbf".
    return StyledLetter{letter < 26 ? U'A' + letter : U'a' + (letter - 26), kLatin[k / 52]};
  }
  // The dotless i and j stand alone between the Latin and Greek alphabets. They carry no style,
  // and commands() turns them into "\imath" and "\jmath".
  if (c == 0x1D6A4) return StyledLetter{U'ı', ""};
  if (c == 0x1D6A5) return StyledLetter{U'ȷ', ""};
  // Five Greek alphabets of 58 signs each, 290 positions: 25 capitals, nabla, 25 small letters and
  // seven variant forms, in that order.
  if (c >= 0x1D6A8 && c <= 0x1D7C9) {
    static constexpr std::array<std::string_view, 5> kGreek = {"\\boldsymbol", "", "\\boldsymbol",
                                                               "\\boldsymbol", "\\boldsymbol"};
    static constexpr std::array<char32_t, 7> kFinal = {U'∂', U'ϵ', U'ϑ', U'ϰ', U'ϕ', U'ϱ', U'ϖ'};
    const std::uint32_t k = c - 0x1D6A8;
    const std::uint32_t i = k % 58;
    // Position 17 holds the capital theta symbol, where plain Greek has a gap (0x391 + 17 is
    // unassigned), so it cannot come from the sum. For 0x1D6FC, k is 84 and i is 26, which gives
    // 0x3B1, alpha, in alphabet 1, the italic one without a style.
    char32_t base = i < 25    ? (i == 17 ? U'Θ' : 0x391 + i)
                    : i == 25 ? U'∇'
                    : i < 51  ? 0x3B1 + (i - 26)
                              : kFinal[i - 51];
    return StyledLetter{base, kGreek[k / 58]};
  }
  // Five sets of ten digits fill the block to its end, so the range check at the top already keeps
  // k / 10 below 5. For 0x1D7D9, k is 11: digit 1 in "\mathbb".
  if (c >= 0x1D7CE) {
    static constexpr std::array<std::string_view, 5> kDigits = {"\\mathbf", "\\mathbb", "\\mathsf",
                                                                "\\mathsf", "\\mathtt"};
    const std::uint32_t k = c - 0x1D7CE;
    return StyledLetter{U'0' + k % 10, kDigits[k / 10]};
  }
  return std::nullopt;
}

// No command this translator writes has a longer name ("\Longleftrightarrow"
// is the longest): a run of more letters than this at the end of the LaTeX
// is letters of the equation, not a command.
constexpr std::size_t kLongestCommand = 24;

// Returns 0 for empty text, so callers that must tell "no character" apart test for it first.
char32_t first_cp(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t i = 0;
  return text::next_cp(s, i);
}

}  // namespace

// Plain range tests, independent of the locale. The bytes of a multibyte UTF-8 character never
// match, so checks on single bytes of UTF-8 text are sound.
bool is_latex_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Characters that show nothing: the invisible operators Word puts between a
// function name and its argument, joiners and the like.
bool invisible(char32_t c) {
  return (c >= 0x2061 && c <= 0x2064) || c == 0x200B || c == 0x200C || c == 0x200D || c == 0xFEFF;
}


// Appends a piece of LaTeX, with a space only where a command name would
// otherwise run into the letters after it ("\alpha x", not "\alphax").
// Looks back at most kLongestCommand letters, so that a run of N letters
// costs N steps, not N².
void append(std::string& out, std::string_view piece) {
  // front() below needs at least one character.
  if (piece.empty()) return;
  if (is_latex_letter(piece.front()) && !out.empty() &&
      is_latex_letter(out.back())) {
    std::size_t k = out.size();
    const std::size_t stop = k > kLongestCommand + 1 ? k - kLongestCommand - 1 : 0;
    while (k > stop && is_latex_letter(out[k - 1])) --k;
    // The scan stopped just after the first letter of the run; only a backslash before it makes
    // the run a command. After "\alpha", k ends at 1 and "x" gets a space; after "ab", k ends at 0
    // and "c" is joined directly.
    if (k > 0 && out[k - 1] == '\\') out += ' ';
  }
  out.append(piece);
}

// One character in math: its command, or itself.
void append_char(std::string& out, char32_t c, bool aligning) {
  if (invisible(c)) return;
  // Handled before the table, because its meaning depends on `aligning` and not on the character
  // alone.
  if (c == '&') {
    out += aligning ? "&" : "\\&";
    return;
  }
  // The recursion goes one level deep: the base letter lies outside the styled block. Building it
  // apart lets a bold alpha become "\boldsymbol{\alpha}", and an italic one go through append for
  // its spacing.
  if (auto letter = math_letter(c)) {
    std::string base;
    append_char(base, letter->base, false);
    if (letter->style.empty()) {
      append(out, base);
    } else {
      append(out, letter->style);
      out += '{' + base + '}';
    }
    return;
  }
  const auto& table = commands();
  if (auto it = table.find(c); it != table.end()) {
    append(out, it->second);
    return;
  }
  // A character without a command stays as itself in UTF-8.
  std::string s;
  text::append_utf8(s, c);
  append(out, s);
}

// The names LaTeX has an operator command for.
bool is_known_function(std::string_view name) {
  // The array size must equal the number of names: spare elements would be empty views, and an
  // empty name would then count as known.
  static constexpr std::array<std::string_view, 32> kNames = {
      "sin", "cos", "tan",  "cot", "sec", "csc",  "arcsin", "arccos", "arctan", "sinh", "cosh",
      "tanh", "coth", "log", "ln",  "lg",  "exp", "lim",    "max",    "min",    "sup",  "inf",
      "det", "dim",  "ker", "deg", "gcd", "arg",  "hom",    "Pr",     "liminf", "limsup"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// Empty text is refused explicitly, since all_of is true on an empty range.
bool only_letters(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_latex_letter(c); });
}

// Whether the LaTeX is one atom that a script can follow without braces:
// one character, one command, or one command with a single group.
bool is_atom(std::string_view s) {
  // Empty text is no atom, so grouped() writes "{}" and a script still has something to attach to.
  if (s.empty()) return false;
  std::size_t i = 0;
  text::next_cp(s, i);
  // One character of any byte length counts, except a lone backslash, which is an unfinished
  // command.
  if (i == s.size() && s != "\\") return true;
  if (s[0] != '\\') return false;
  std::size_t k = 1;
  while (k < s.size() && is_latex_letter(s[k])) ++k;
  if (k == 1) return s.size() == 2;  // "\{", "\|"
  if (k == s.size()) return true;
  if (s[k] != '{' || s.back() != '}') return false;
  int level = 0;
  // The group opened at k must close at the very end. In "\frac{a}{b}" the level returns to 0 at
  // the first "}", with text still to come, so the whole needs braces; "\mathbf{x}" passes.
  // Escaped braces are skipped so that they do not change the level.
  for (std::size_t j = k; j < s.size(); ++j) {
    if (s[j] == '\\') {
      ++j;
      continue;
    }
    if (s[j] == '{') ++level;
    if (s[j] == '}' && --level == 0 && j + 1 != s.size()) return false;
  }
  return true;
}

std::string grouped(const std::string& s) { return is_atom(s) ? s : "{" + s + "}"; }

namespace {

// Delimiters by their command; ASCII ones stand for themselves.
std::optional<std::string_view> delimiter_command(char32_t c) {
  // Kept apart from commands() because some characters differ as delimiters: '∣' is "\vert" here
  // but "\mid" as a relation, and '∥' is "\Vert", not "\parallel".
  static const std::unordered_map<char32_t, std::string_view> table = {
      {U'(', "("}, {U')', ")"}, {U'[', "["}, {U']', "]"}, {U'|', "|"}, {U'/', "/"}, {U'{', "\\{"},
      {U'}', "\\}"}, {U'⟨', "\\langle"}, {U'⟩', "\\rangle"}, {U'〈', "\\langle"}, {U'〉', "\\rangle"},
      {0x2329, "\\langle"}, {0x232A, "\\rangle"}, {U'⌊', "\\lfloor"}, {U'⌋', "\\rfloor"},
      {U'⌈', "\\lceil"}, {U'⌉', "\\rceil"}, {U'∣', "\\vert"}, {U'∥', "\\Vert"}, {U'‖', "\\Vert"},
      {U'⟦', "[\\!["}, {U'⟧', "]\\!]"}};
  if (auto it = table.find(c); it != table.end()) return it->second;
  return std::nullopt;
}

}  // namespace

// Only the first character counts. An unknown one also gives ".", the invisible delimiter, because
// \left and \right must each be followed by a delimiter.
std::string delimiter(std::string_view c) {
  if (c.empty()) return ".";
  if (auto cmd = delimiter_command(first_cp(c))) return std::string(*cmd);
  return ".";
}

// With no \left or \right to satisfy, an empty delimiter writes nothing and an unknown one is
// written as an ordinary character.
void append_delimiter(std::string& out, std::string_view c) {
  if (c.empty()) return;
  const char32_t cp = first_cp(c);
  if (auto cmd = delimiter_command(cp)) return append(out, *cmd);
  append_char(out, cp, false);
}

// Takes both the combining mark and its spacing look-alikes, so U+0302, '^' and 'ˆ' all give
// "\hat".
std::string_view accent_command(char32_t c) {
  switch (c) {
    case 0x0300: return "\\grave";
    case 0x0301: return "\\acute";
    case 0x0302: case U'^': case U'ˆ': return "\\hat";
    case 0x0303: case U'~': case U'˜': return "\\tilde";
    case 0x0304: case U'¯': case U'‾': return "\\bar";
    case 0x0305: return "\\overline";
    case 0x0306: case U'˘': return "\\breve";
    case 0x0307: case U'˙': return "\\dot";
    case 0x0308: case U'¨': return "\\ddot";
    case 0x030C: case U'ˇ': return "\\check";
    case 0x030A: case U'˚': return "\\mathring";
    case U'⏞': return "\\overbrace";
    case 0x20DB: return "\\dddot";
    case 0x20D7: case U'→': return "\\vec";
    case 0x20D6: case U'←': return "\\overleftarrow";
    case 0x20E1: case U'↔': return "\\overleftrightarrow";
    default: return "";
  }
}

std::string_view under_accent_command(char32_t c) {
  switch (c) {
    case U'_': case 0x0332: case 0x0331: case U'‾': case U'¯': return "\\underline";
    case U'⏟': return "\\underbrace";
    default: return "";
  }
}

// Accents without a wider form here come back unchanged, "" included.
std::string_view wide_accent(std::string_view cmd) {
  if (cmd == "\\hat") return "\\widehat";
  if (cmd == "\\tilde") return "\\widetilde";
  if (cmd == "\\bar") return "\\overline";
  return cmd;
}

namespace {

// Writes one unbroken run of letters and digits. Function names are tried first and ignore the
// run's style; whatever is left is written character by character and then wrapped in the style.
void append_word(std::string& out, std::string_view word, bool has_letter, bool applied, const RunText& how) {
  if (has_letter && how.functions && only_letters(word)) {
    // Function names read as operators, in any run: "sin x", "x mod n",
    // and a name that the function application sign follows.
    if (word == "mod") return append(out, "\\bmod");
    // "Pr" is an operator only where the run names a function; elsewhere it may be two variables.
    // If just the application sign follows, the next test writes it as "\operatorname{Pr}".
    if (is_known_function(word) && (word != "Pr" || how.function_name))
      return append(out, "\\" + std::string(word));
    // Single letters are left out, so the f of f(x) stays an ordinary italic letter.
    if ((applied || how.function_name) && word.size() > 1)
      return append(out, "\\operatorname{" + std::string(word) + "}");
  }
  std::string inner;
  std::size_t i = 0;
  while (i < word.size()) append_char(inner, text::next_cp(word, i), how.aligning);
  // Digits alone never take the style: "12" in a bold run is written plain, while "2x" is wrapped
  // whole.
  if (how.style.empty() || !has_letter) return append(out, inner);
  // Bold Greek and symbols need \boldsymbol; \mathbf shows only letters.
  const std::string_view style =
      how.style == "\\mathbf" && inner.find('\\') != std::string::npos ? "\\boldsymbol" : how.style;
  append(out, std::string(style) + "{" + inner + "}");
}

}  // namespace

// Splits at white space only, so a token with a digit or punctuation in it is no word. "if x"
// holds one; "sin x" and "x y" do not.
bool holds_words(std::string_view t) {
  for (std::string_view token : text::split_whitespace(t)) {
    std::size_t i = 0;
    std::size_t letters = 0;
    bool all_letters = true;
    while (i < token.size()) {
      const char32_t c = text::next_cp(token, i);
      if (!text::is_letter(c)) all_letters = false;
      ++letters;
    }
    if (all_letters && letters >= 2 && token != "mod" && !is_known_function(token)) return true;
  }
  return false;
}

// Cuts the text into words of letters and digits, handed to append_word, and single other
// characters, handed to append_char. Dropped white space still ends a word, so "a sin" yields "a"
// and the function "sin".
void append_run_text(std::string& out, std::string_view t, const RunText& how) {
  std::size_t i = 0;
  while (i < t.size()) {
    const std::size_t begin = i;
    const char32_t c = text::next_cp(t, i);
    if (!text::is_letter(c) && !text::is_decimal_digit(c)) {
      // Operators and punctuation keep their own spacing, never a style.
      if (!text::is_space(c)) append_char(out, c, how.aligning);
      continue;
    }
    bool has_letter = text::is_letter(c);
    std::size_t end = i;
    while (end < t.size()) {
      // Decodes on a copy of the position, so the character that ends the word is not consumed and
      // the outer loop reads it next.
      std::size_t k = end;
      const char32_t d = text::next_cp(t, k);
      if (!text::is_letter(d) && !text::is_decimal_digit(d)) break;
      has_letter = has_letter || text::is_letter(d);
      end = k;
    }
    i = end;
    bool applied = false;  // a function application sign follows
    // Looks past white space for the sign without moving `i`. The outer loop meets the sign again,
    // and append_char drops it as invisible: "sin", the sign and "x" come out as "\sin x".
    for (std::size_t k = end; k < t.size();) {
      const char32_t d = text::next_cp(t, k);
      if (d == 0x2061) applied = true;
      if (d == 0x2061 || !text::is_space(d)) break;
    }
    append_word(out, t.substr(begin, end - begin), has_letter, applied, how);
  }
}

}  // namespace tolvane::converters::docx::omml_symbols
