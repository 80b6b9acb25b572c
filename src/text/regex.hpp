// A thin RAII wrapper over PCRE2 for the project's patterns.
//
// Patterns are UTF-8 with Unicode classes. \s, \w, \d (and \S, \W, \D, \b,
// \B) are rewritten before compiling so that they mean exactly what
// unicode.hpp says (PCRE2's own tables lag behind ICU's Unicode version and
// its \s differs from ours). A search that runs into one of PCRE2's limits
// throws RegexError: it is never taken for "no match".
//
// Compiled patterns are immutable and may be shared between threads.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::text {

class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Regex {
 public:
  enum Flags : unsigned {
    kNone = 0,
    kIgnoreCase = 1u << 0,
    kDotAll = 1u << 1,
    kExtended = 1u << 2,   // free-spacing: blanks and # comments ignored
    kMultiline = 1u << 3,  // ^ and $ at line feeds
  };

  // One match: byte offsets into the subject; an unset group has npos.
  struct Match {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::vector<std::size_t> offsets;  // start, end of group 0, 1, ...
    std::size_t start() const { return offsets[0]; }
    std::size_t end() const { return offsets[1]; }
    bool has(std::size_t group) const {
      return group * 2 < offsets.size() && offsets[group * 2] != npos;
    }
    std::string_view group(std::string_view subject, std::size_t g = 0) const {
      if (!has(g)) return {};
      return subject.substr(offsets[g * 2], offsets[g * 2 + 1] - offsets[g * 2]);
    }
  };

  // Throws RegexError when the pattern does not compile.
  explicit Regex(std::string_view pattern, unsigned flags = kNone);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // First match at or after byte offset `start` (which must be a code point
  // boundary). Look-behinds see the subject before `start`.
  std::optional<Match> search(std::string_view subject, std::size_t start = 0) const;
  // Match that begins exactly at `start`.
  std::optional<Match> match_at(std::string_view subject, std::size_t start = 0) const;
  // True when the pattern matches the whole subject.
  bool full_match(std::string_view subject) const;

  // Every match left to right, without overlap (an empty match right after
  // another match is allowed, as in mainstream engines).
  std::vector<Match> find_all(std::string_view subject) const;
  void for_each(std::string_view subject, const std::function<void(const Match&)>& fn) const;
  // Replaces every match by what `fn` returns for it.
  std::string replace_all(std::string_view subject,
                          const std::function<std::string(const Match&)>& fn) const;
  // Replaces every match by a fixed text (no group references).
  std::string replace_all(std::string_view subject, std::string_view replacement) const;

  // Index of a named group; throws std::out_of_range for an unknown name.
  std::size_t group_index(std::string_view name) const;
  std::size_t group_count() const;

  // The pattern as handed to PCRE2, after the class rewrite (for tests).
  const std::string& compiled_pattern() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::optional<Match> run(std::string_view subject, std::size_t start, unsigned options) const;
};

// The pattern rewrite on its own, exposed for tests.
std::string rewrite_pattern_classes(std::string_view pattern, bool extended);

// What the rewrite puts inside [...] for \w, \d and \s.
struct PatternClassBodies {
  std::string word;
  std::string digit;
  std::string space;
};
// The bodies the rewrite uses, and the same worked out afresh from ICU's and
// PCRE2's tables (for tests).
const PatternClassBodies& pattern_class_bodies();
PatternClassBodies pattern_class_bodies_from_tables();

}  // namespace tolvane::text
