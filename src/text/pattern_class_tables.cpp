// The pattern-class bodies worked out from ICU's and PCRE2's own tables.
#include "text/pattern_class_tables.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/uversion.h>

#include <cstdio>

#include "text/unicode.hpp"

namespace tolvane::text {

// PCRE2's property tables follow the Unicode version it was built with,
// usually older than ICU's. Characters assigned since then are added to the
// classes by range, so a pattern and unicode.hpp never disagree.
std::string pcre2_unicode_version() {
  char buf[64] = {0};
  pcre2_config(PCRE2_CONFIG_UNICODE_VERSION, buf);
  return buf;
}

namespace {

std::string hex_range(UChar32 lo, UChar32 hi) {
  char buf[40];
  if (lo == hi)
    std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(lo));
  else
    std::snprintf(buf, sizeof buf, "\\x{%X}-\\x{%X}", static_cast<unsigned>(lo),
                  static_cast<unsigned>(hi));
  return buf;
}

std::string ranges_of(const icu::UnicodeSet& set) {
  std::string out;
  for (int32_t i = 0; i < set.getRangeCount(); ++i)
    out += hex_range(set.getRangeStart(i), set.getRangeEnd(i));
  return out;
}

icu::UnicodeSet newer_than_pcre2(const char* property_set) {
  UErrorCode err = U_ZERO_ERROR;
  std::string v = pcre2_unicode_version();
  // "[[:Age=14.0:]]" is everything assigned up to that version.
  std::string major_minor = v.substr(0, v.rfind('.'));
  std::string pat = std::string("[") + property_set + "-[:Age=" + major_minor + ":]]";
  icu::UnicodeSet set(icu::UnicodeString::fromUTF8(pat), err);
  if (U_FAILURE(err)) return icu::UnicodeSet();
  return set;
}

}  // namespace

PatternClassBodies bodies_from_tables() {
  PatternClassBodies b;
  b.word = "\\p{L}\\p{N}_" + ranges_of(newer_than_pcre2("[:L:][:N:]"));
  b.digit = "\\p{Nd}" + ranges_of(newer_than_pcre2("[:Nd:]"));
  icu::UnicodeSet space;
  for (UChar32 c = 0; c < 0x3100; ++c)  // White_Space lies entirely below U+3100
    if (is_space(static_cast<char32_t>(c))) space.add(c);
  b.space = ranges_of(space);
  return b;
}

std::string icu_unicode_version() {
  UVersionInfo v;
  u_getUnicodeVersion(v);
  char buf[U_MAX_VERSION_STRING_LENGTH] = {0};
  u_versionToString(v, buf);
  return buf;
}

}  // namespace tolvane::text
