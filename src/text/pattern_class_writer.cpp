// A build step: writes the pattern-class bodies for the ICU and PCRE2 this
// build links, as the row regex.cpp compares with the libraries it finds at
// run time. Working them out takes ICU a few million instructions, more
// than the rest of a small document's conversion, so a program built and
// run with the same libraries never pays for it; a change of either
// library's Unicode version changes the row at the next build.
#include <cstdio>
#include <string>

#include <unicode/uclean.h>

#include "text/pattern_class_tables.hpp"

namespace {

std::string literal(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Writes the row into the file named by its one argument.
int main(int argc, char** argv) {
  using namespace tolvane::text;
  if (argc != 2) return 2;
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  const PatternClassBodies b = bodies_from_tables();
  std::fprintf(out, "// Written by the build (pattern_class_writer.cpp); do not edit.\n");
  std::fprintf(out, "constexpr KnownBodies kBuiltFor = {%s, %s,\n  %s,\n  %s,\n  %s};\n",
               literal(icu_unicode_version()).c_str(), literal(pcre2_unicode_version()).c_str(),
               literal(b.word).c_str(), literal(b.digit).c_str(), literal(b.space).c_str());
  const bool failed = std::ferror(out) != 0;
  u_cleanup();  // ICU's caches, so that a leak checker sees nothing left
  return std::fclose(out) != 0 || failed ? 1 : 0;
}
