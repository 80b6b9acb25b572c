#include "postprocess/autolink.hpp"

#include <cstring>
#include <utility>

#include "postprocess/spans.hpp"
#include "text/unicode.hpp"

namespace tolvane::postprocess {

namespace {

// The scanners below do by hand what two patterns describe, because the
// patterns would backtrack quadratically on long runs of address-like
// characters (a line of "a-a-a-…" or "www.www.…"):
//
//   web:    (?<![\w@/([<])((?:https?://|www\.)[^\s<>()\[\]"'*`|]+)(?<![.,;:!?\\])
//           (prefix letters in any case)
//   e-mail: (?<![\w.+@/([<])([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})
//
// A backslash at the end of a web address is given back like the closing
// punctuation: converters write "\|" for a bar inside a table cell, and
// taking the backslash into the link would leave the bar bare and split the
// row.

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool starts_with_nocase(std::string_view s, std::size_t p, std::string_view prefix) {
  if (s.size() - p < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k)
    if (ascii_lower(s[p + k]) != prefix[k]) return false;
  return true;
}

bool url_guard_blocks(char32_t c) {
  return text::is_word_char(c) || c == '@' || c == '/' || c == '(' || c == '[' || c == '<';
}

bool email_guard_blocks(char32_t c) {
  return text::is_word_char(c) || c == '.' || c == '+' || c == '@' || c == '/' || c == '(' ||
         c == '[' || c == '<';
}

// Characters a web address body may not contain (besides whitespace).
bool url_body_stop_ascii(unsigned char b) {
  switch (b) {
    case '<': case '>': case '(': case ')': case '[': case ']':
    case '"': case '\'': case '*': case '`': case '|':
      return true;
    default:
      return text::detail::ascii_is_space(b);
  }
}

bool url_end_punct(char c) {
  return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\\';
}

// Length of "http://", "https://" or "www." at p, or 0.
std::size_t url_prefix_at(std::string_view s, std::size_t p) {
  if (starts_with_nocase(s, p, "http://")) return 7;
  if (starts_with_nocase(s, p, "https://")) return 8;
  if (starts_with_nocase(s, p, "www.")) return 4;
  return 0;
}

void link_urls(std::string_view s, std::string& out) {
  std::size_t copied = 0;
  std::size_t p = 0;
  const std::size_t n = s.size();
  while (p < n) {
    const char c = s[p];
    if (c != 'h' && c != 'H' && c != 'w' && c != 'W') {
      ++p;
      continue;
    }
    std::size_t plen = url_prefix_at(s, p);
    if (plen == 0 || (p > 0 && url_guard_blocks(text::cp_before(s, p)))) {
      ++p;
      continue;
    }
    // Greedy body, then give back closing punctuation.
    std::size_t e = p + plen;
    while (e < n) {
      const auto b = static_cast<unsigned char>(s[e]);
      if (b < 0x80) {
        if (url_body_stop_ascii(b)) break;
        ++e;
      } else {
        std::size_t k = e;
        if (text::is_space(text::next_cp(s, k))) break;
        e = k;
      }
    }
    const std::size_t body = p + plen;
    while (e > body && url_end_punct(s[e - 1])) --e;
    if (e == body) {
      ++p;
      continue;
    }
    std::string_view link = s.substr(p, e - p);
    out.append(s.substr(copied, p - copied));
    out += '[';
    out += link;
    out += "](";
    if (!starts_with_nocase(link, 0, "http")) out += "https://";
    out += link;
    out += ')';
    copied = p = e;
  }
  out.append(s.substr(copied));
}

inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || (c >= '0' && c <= '9'); }
inline bool email_local_char(char c) {
  return is_ascii_alnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
inline bool email_domain_char(char c) { return is_ascii_alnum(c) || c == '.' || c == '-'; }

// End of the e-mail address whose "@" is at `at`, or 0 when the domain is
// not a valid one. The domain's greedy run gives back characters until a dot
// followed by two letters is found, so the rightmost such dot wins.
std::size_t email_domain_end(std::string_view s, std::size_t at) {
  const std::size_t n = s.size();
  std::size_t r = at + 1;
  while (r < n && email_domain_char(s[r])) ++r;
  // The dot needs at least one domain character before it.
  for (std::size_t d = r; d-- > at + 2;) {
    if (s[d] == '.' && d + 2 < n && is_ascii_alpha(s[d + 1]) && is_ascii_alpha(s[d + 2])) {
      std::size_t t = d + 1;
      while (t < n && is_ascii_alpha(s[t])) ++t;
      return t;
    }
  }
  return 0;
}

void link_emails(std::string_view s, std::string& out) {
  if (s.find('@') == std::string_view::npos) {
    out.append(s);
    return;
  }
  std::size_t copied = 0;
  std::size_t p = 0;
  const std::size_t n = s.size();
  while (p < n) {
    if (!email_local_char(s[p]) || (p > 0 && email_guard_blocks(text::cp_before(s, p)))) {
      ++p;
      continue;
    }
    std::size_t q = p;
    while (q < n && email_local_char(s[q])) ++q;
    std::size_t t = (q < n && s[q] == '@') ? email_domain_end(s, q) : 0;
    if (t == 0) {
      // Every later start inside this run meets the same "@" (or the lack of
      // one) and the same domain, so none of them can match either.
      p = q;
      continue;
    }
    std::string_view addr = s.substr(p, t - p);
    out.append(s.substr(copied, p - copied));
    out += '[';
    out += addr;
    out += "](mailto:";
    out += addr;
    out += ')';
    copied = p = t;
  }
  out.append(s.substr(copied));
}

// Whether a web address can start in s: every one begins with "http://",
// "https://" or "www." in any case, so it holds "://" or a "w" or "W"
// followed by a dot. Most text of a large table holds neither, and then
// the byte-by-byte scan would only copy it. "//" is looked for first:
// tables are full of colons (times, drive letters) and nearly free of
// double slashes.
bool may_hold_web_address(std::string_view s) {
  constexpr auto npos = std::string_view::npos;
  return (s.find("//") != npos && s.find("://") != npos) || s.find("w.") != npos ||
         s.find("W.") != npos;
}

// No address spans a line break and neither guard looks past one, so a
// segment is linked a piece of whole lines at a time: the intermediate
// text stays small however large the document is.
void link_segment(std::string_view seg, std::string& out, std::string& scratch) {
  constexpr std::size_t kPiece = 64 * 1024;
  while (!seg.empty()) {
    std::size_t cut = seg.size();
    if (cut > kPiece) {
      const std::size_t lf = seg.find('\n', kPiece);
      if (lf != std::string_view::npos) cut = lf + 1;
    }
    const std::string_view piece = seg.substr(0, cut);
    if (may_hold_web_address(piece)) {
      scratch.clear();
      link_urls(piece, scratch);
      link_emails(scratch, out);
    } else {
      link_emails(piece, out);
    }
    seg.remove_prefix(cut);
  }
}

}  // namespace

std::string autolink(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::string scratch;
  std::size_t pos = 0;
  for (const auto& span : detail::find_protected_spans(text, /*angle_brackets=*/true)) {
    link_segment(text.substr(pos, span.begin - pos), out, scratch);
    out.append(text.substr(span.begin, span.end - span.begin));
    pos = span.end;
  }
  link_segment(text.substr(pos), out, scratch);
  return out;
}

std::string autolink(std::string&& text) {
  // An e-mail address holds "@", a web address a sign may_hold_web_address
  // looks for; a text with neither has nothing to link.
  if (text.find('@') == std::string::npos && !may_hold_web_address(text)) return std::move(text);
  return autolink(std::string_view(text));
}

}  // namespace tolvane::postprocess
