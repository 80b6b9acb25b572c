/*
 * Turns the project's patterns into compiled PCRE2 code and runs them over UTF-8 subjects. The
 * constructor first passes the pattern through the class rewrite, which splices in bodies computed
 * once per process, then compiles the result and asks for JIT. The searching methods meet in one
 * matching routine, which turns PCRE2's result into byte offsets or an exception. That routine
 * switches off PCRE2's own UTF-8 check, so the subject has to be validated before it is reached.
 * Match data is created per call and the match context per thread, so concurrent searches on one
 * compiled pattern share nothing they write to.
 */
#include "text/regex.hpp"

// Must come before pcre2.h: the header uses it to map the generic names, such as pcre2_compile, to
// the functions for 8-bit code units.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <cstring>

#include "text/pattern_class_tables.hpp"
#include "text/unicode.hpp"

namespace tolvane::text {

namespace {

// ---- Classes in the project's own terms ----------------------------------

// Working the bodies out takes ICU a few million instructions (the Age
// property is enumerated over all of Unicode), more than the rest of a
// small document's conversion. The build works them out once for the
// libraries it links (pattern_class_writer.cpp); any other pair of versions
// found at run time works them out afresh.
struct KnownBodies {
  const char* icu_unicode;    // u_getUnicodeVersion, as "15.0"
  const char* pcre2_unicode;  // PCRE2_CONFIG_UNICODE_VERSION, as "14.0.0"
  // The three bodies are what goes between the brackets, without the brackets, so they can also be
  // spliced into a larger class.
  const char* word;
  const char* digit;
  const char* space;
};

#include "pattern_class_bodies.inc"

PatternClassBodies make_class_bodies() {
  const std::string icu = icu_unicode_version();
  const std::string pcre2 = pcre2_unicode_version();
  // Both versions have to match, because the bodies are derived from both libraries' tables; a
  // change in either one makes the stored row unusable.
  if (icu == kBuiltFor.icu_unicode && pcre2 == kBuiltFor.pcre2_unicode)
    return {kBuiltFor.word, kBuiltFor.digit, kBuiltFor.space};
  return bodies_from_tables();
}

}  // namespace

const PatternClassBodies& pattern_class_bodies() {
  // A function-local static is initialised once even when several threads arrive together, so the
  // possibly expensive work is not repeated and the returned reference stays valid until static
  // destruction.
  static const PatternClassBodies bodies = make_class_bodies();
  return bodies;
}

PatternClassBodies pattern_class_bodies_from_tables() { return bodies_from_tables(); }

// Copies the pattern in one pass from left to right, replacing only the class escapes and the word
// boundaries. It tracks whether it is inside [...] and copies quoted text and comments whole,
// since a bracket or backslash there must not change that state. For example, "\d+" becomes "[" +
// digit body + "]+", while "[\d_]" becomes "[" + digit body + "_]".
std::string rewrite_pattern_classes(std::string_view p, bool extended) {
  const PatternClassBodies& cb = pattern_class_bodies();
  const std::string word = "[" + cb.word + "]";
  std::string out;
  out.reserve(p.size() * 2);
  bool in_class = false;
  std::size_t class_start = 0;  // offset just after "[" or "[^"
  std::size_t i = 0;
  while (i < p.size()) {
    char c = p[i];
    if (c == '\\' && i + 1 < p.size()) {
      char e = p[i + 1];
      // Tested before the class state is looked at, so a "]" quoted inside a class does not close
      // it. Without a closing \E the quote runs to the end of the pattern.
      if (e == 'Q') {  // \Q...\E is literal
        std::size_t end = p.find("\\E", i + 2);
        std::size_t stop = end == std::string_view::npos ? p.size() : end + 2;
        out.append(p.substr(i, stop - i));
        i = stop;
        continue;
      }
      const char* body = nullptr;
      bool negated = false;
      switch (e) {
        case 'w': body = cb.word.c_str(); break;
        case 'W': body = cb.word.c_str(); negated = true; break;
        case 'd': body = cb.digit.c_str(); break;
        case 'D': body = cb.digit.c_str(); negated = true; break;
        case 's': body = cb.space.c_str(); break;
        case 'S': body = cb.space.c_str(); negated = true; break;
        default: break;
      }
      if (body != nullptr) {
        if (in_class) {
          // A body is a list of members, and "^" negates a whole class only, so the complement
          // cannot be written as a part of another class. Throwing avoids compiling a pattern with
          // a different meaning.
          if (negated) throw RegexError("negated class escape inside a character class");
          out += body;
        } else {
          out += negated ? "[^" : "[";
          out += body;
          out += "]";
        }
        i += 2;
        continue;
      }
      // Inside a class \b is a backspace, so there it falls through to the plain copy below.
      if (!in_class && (e == 'b' || e == 'B')) {
        // A boundary has a word character on exactly one side; \B is the case where both sides
        // agree. The negative look-arounds also hold at the ends of the subject, where there is no
        // character at all, so "\bcat" still matches at offset 0.
        if (e == 'b')
          out += "(?:(?<=" + word + ")(?!" + word + ")|(?<!" + word + ")(?=" + word + "))";
        else
          out += "(?:(?<=" + word + ")(?=" + word + ")|(?<!" + word + ")(?!" + word + "))";
        i += 2;
        continue;
      }
      // Any other escape is copied as a pair. That keeps "\[" from opening a class and "\]" from
      // closing one, and in "\\w" the two backslashes are consumed together, which leaves the "w"
      // a plain letter.
      out.append(p.substr(i, 2));
      i += 2;
      continue;
    }
    if (in_class) {
      // Copied whole, because the "]" of ":]" would otherwise be taken as the end of the enclosing
      // class.
      if (c == '[' && i + 1 < p.size() && p[i + 1] == ':') {  // POSIX class [:name:]
        std::size_t end = p.find(":]", i + 2);
        if (end != std::string_view::npos) {
          out.append(p.substr(i, end + 2 - i));
          i = end + 2;
          continue;
        }
      }
      // In "[]a]" class_start is 1, so the "]" at offset 1 is kept as a member and the one at
      // offset 3 closes the class.
      if (c == ']' && i > class_start) in_class = false;
      out += c;
      ++i;
      continue;
    }
    if (c == '[') {
      in_class = true;
      out += c;
      ++i;
      if (i < p.size() && p[i] == '^') {
        out += '^';
        ++i;
      }
      class_start = i;  // a "]" right here is a literal member
      continue;
    }
    // Only free-spacing patterns have these comments. A "[" in one would otherwise set in_class
    // and leave the escapes after it wrongly handled. The line feed itself is left for the next
    // round.
    if (extended && c == '#') {  // comment to the end of the line
      std::size_t end = p.find('\n', i);
      std::size_t stop = end == std::string_view::npos ? p.size() : end;
      out.append(p.substr(i, stop - i));
      i = stop;
      continue;
    }
    if (c == '(' && p.substr(i, 3) == "(?#") {
      std::size_t end = p.find(')', i);
      std::size_t stop = end == std::string_view::npos ? p.size() : end + 1;
      out.append(p.substr(i, stop - i));
      i = stop;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

namespace {

struct CodeDeleter {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* m) const { pcre2_match_context_free(m); }
};
struct JitStackDeleter {
  void operator()(pcre2_jit_stack* s) const { pcre2_jit_stack_free(s); }
};

// PCRE2 cuts a message that does not fit the buffer but still ends it with a zero, so the result
// can be read as a C string.
std::string error_text(int code) {
  PCRE2_UCHAR buf[256];
  pcre2_get_error_message(code, buf, sizeof buf);
  return reinterpret_cast<const char*>(buf);
}

// Each thread gets its own JIT stack, larger than PCRE2's 32 KiB default, so
// that ordinary patterns on long lines do not fail for want of stack.
pcre2_match_context* thread_match_context() {
  // The context is declared after the stack and is therefore destroyed first, so it never holds a
  // pointer to a freed stack.
  struct PerThread {
    std::unique_ptr<pcre2_jit_stack, JitStackDeleter> stack{
        pcre2_jit_stack_create(64 * 1024, 8 * 1024 * 1024, nullptr)};
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> ctx{
        pcre2_match_context_create(nullptr)};
    PerThread() {
      // With a null callback, PCRE2 takes the last argument as the stack itself. If either
      // allocation failed nothing is assigned, and a null context simply makes pcre2_match use its
      // defaults.
      if (ctx && stack) pcre2_jit_stack_assign(ctx.get(), nullptr, stack.get());
    }
  };
  thread_local PerThread pt;
  return pt.ctx.get();
}

}  // namespace

struct Regex::Impl {
  std::unique_ptr<pcre2_code, CodeDeleter> code;
  std::string pattern;
  std::size_t groups = 0;
};

Regex::Regex(std::string_view pattern, unsigned flags) : impl_(std::make_unique<Impl>()) {
  impl_->pattern = rewrite_pattern_classes(pattern, (flags & kExtended) != 0);
  // UTF makes PCRE2 work on code points instead of bytes; UCP makes the classes left in the
  // pattern, such as [:alpha:], use Unicode properties.
  uint32_t options = PCRE2_UTF | PCRE2_UCP;
  if (flags & kIgnoreCase) options |= PCRE2_CASELESS;
  if (flags & kDotAll) options |= PCRE2_DOTALL;
  if (flags & kExtended) options |= PCRE2_EXTENDED;
  if (flags & kMultiline) options |= PCRE2_MULTILINE;
  int err = 0;
  PCRE2_SIZE off = 0;
  impl_->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(impl_->pattern.data()),
                                  impl_->pattern.size(), options, &err, &off, nullptr));
  if (!impl_->code)
    throw RegexError("patrón inválido en la posición " + std::to_string(off) + ": " +
                     error_text(err) + " — " + std::string(pattern));
  // JIT is an optimisation: where it is unavailable the interpreter runs.
  pcre2_jit_compile(impl_->code.get(), PCRE2_JIT_COMPLETE);
  uint32_t count = 0;
  pcre2_pattern_info(impl_->code.get(), PCRE2_INFO_CAPTURECOUNT, &count);
  impl_->groups = count;
}

// These are defaulted here because unique_ptr needs the complete Impl to destroy it. A moved-from
// Regex has no Impl and may only be assigned to or destroyed.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

const std::string& Regex::compiled_pattern() const { return impl_->pattern; }
std::size_t Regex::group_count() const { return impl_->groups; }

std::size_t Regex::group_index(std::string_view name) const {
  // The lookup expects a zero-terminated name, which a string_view does not promise.
  std::string n(name);
  int idx = pcre2_substring_number_from_name(impl_->code.get(),
                                             reinterpret_cast<PCRE2_SPTR>(n.c_str()));
  if (idx < 0) throw std::out_of_range("grupo desconocido: " + n);
  return static_cast<std::size_t>(idx);
}

std::optional<Regex::Match> Regex::run(std::string_view subject, std::size_t start,
                                       unsigned options) const {
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> md(
      pcre2_match_data_create_from_pattern(impl_->code.get(), nullptr));
  if (!md) throw std::bad_alloc();
  int rc = pcre2_match(impl_->code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                       subject.size(), start, options | PCRE2_NO_UTF_CHECK, md.get(),
                       thread_match_context());
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  // Running into a match, depth or JIT stack limit lands here, so an unfinished search is not
  // reported as "no match".
  if (rc < 0) throw RegexError("la búsqueda del patrón no pudo completarse: " + error_text(rc));
  Match m;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
  // The return code is one more than the highest group that was set, so later groups are filled in
  // here. For "(a)|(b)", subject "a" gives 2 and group 2 lies beyond it; subject "b" gives 3 and
  // group 1 is PCRE2_UNSET. Both become npos.
  m.offsets.resize((impl_->groups + 1) * 2);
  for (std::size_t g = 0; g <= impl_->groups; ++g) {
    if (g < static_cast<std::size_t>(rc) && ov[2 * g] != PCRE2_UNSET) {
      m.offsets[2 * g] = ov[2 * g];
      m.offsets[2 * g + 1] = ov[2 * g + 1];
    } else {
      m.offsets[2 * g] = m.offsets[2 * g + 1] = Match::npos;
    }
  }
  return m;
}

namespace {
void require_valid(std::string_view subject) {
  // PCRE2 is told not to re-check the subject on every call (that would make
  // repeated searches quadratic), so the check happens once here.
  if (!is_valid_utf8(subject)) throw RegexError("texto con UTF-8 inválido");
}
}  // namespace

std::optional<Regex::Match> Regex::search(std::string_view subject, std::size_t start) const {
  // Only a search from 0 checks the subject. With a later start, the caller must pass text already
  // known to be valid UTF-8.
  if (start == 0) require_valid(subject);
  if (start > subject.size()) return std::nullopt;
  return run(subject, start, 0);
}

std::optional<Regex::Match> Regex::match_at(std::string_view subject, std::size_t start) const {
  if (start == 0) require_valid(subject);
  if (start > subject.size()) return std::nullopt;
  return run(subject, start, PCRE2_ANCHORED);
}

bool Regex::full_match(std::string_view subject) const {
  require_valid(subject);
  // Anchoring the end inside PCRE2 makes it backtrack until a match reaches it: "a|ab" fully
  // matches "ab" through its second alternative, although an ordinary match would stop after "a".
  auto m = run(subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
  return m.has_value();
}

// An empty match does not advance pos, so the next round must find something non-empty there or
// step on; this guarantees progress. With "a*" on "baa" the matches are 0-0, 1-3 and 3-3.
void Regex::for_each(std::string_view subject, const std::function<void(const Match&)>& fn) const {
  require_valid(subject);
  std::size_t pos = 0;
  bool last_empty = false;
  while (pos <= subject.size()) {
    std::optional<Match> m;
    if (last_empty) {
      // Same place, but not empty again: otherwise step one character on.
      m = run(subject, pos, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
      if (!m) {
        if (pos >= subject.size()) break;
        // Steps over a whole code point, because pos must stay on a character boundary while
        // PCRE2's UTF-8 check is off.
        std::size_t next = pos;
        next_cp(subject, next);
        pos = next;
        last_empty = false;
        continue;
      }
    } else {
      m = run(subject, pos, 0);
      if (!m) break;
    }
    fn(*m);
    last_empty = m->start() == m->end();
    pos = m->end();
  }
}

std::vector<Regex::Match> Regex::find_all(std::string_view subject) const {
  std::vector<Match> out;
  for_each(subject, [&](const Match& m) { out.push_back(m); });
  return out;
}

std::string Regex::replace_all(std::string_view subject,
                               const std::function<std::string(const Match&)>& fn) const {
  std::string out;
  out.reserve(subject.size());
  // End of the last match handled: the text from here to the next match is copied unchanged, and
  // the tail after the loop. Replacing "a*" by "-" in "baa" gives "-b--".
  std::size_t copied = 0;
  for_each(subject, [&](const Match& m) {
    out.append(subject.substr(copied, m.start() - copied));
    out += fn(m);
    copied = m.end();
  });
  out.append(subject.substr(copied));
  return out;
}

std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const {
  return replace_all(subject, [&](const Match&) { return std::string(replacement); });
}

}  // namespace tolvane::text
