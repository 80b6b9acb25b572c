// Glyph numbers by glyph name, for MuPDF.
//
// MuPDF finds the glyph of each of a simple font's 256 codes by its name
// (FT_Get_Name_Index), and FreeType answers each question by going through
// the font's glyph names from the first: for the fonts MuPDF substitutes
// for those a PDF does not embed, some 850 names per question. From the
// second question on a face, every name is read once into a table of the
// first glyph that bears it, and questions are answered from there; a name
// not in the table still goes to FreeType, which then has the last word.
// The linker routes MuPDF's calls through these functions (--wrap, set on
// the MuPDF target, which links this file into every program that links
// MuPDF); a face's table goes when MuPDF closes the face.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// Faces with more glyphs than this are left to FreeType: their table would
// cost more to build than the questions a simple font asks.
constexpr FT_Long kMaxGlyphs = 65536;
// Longer names are never put in the table (their face is left to FreeType).
constexpr std::size_t kNameBuffer = 256;

struct Names {
  int questions = 0;
  bool built = false;
  bool usable = false;
  std::unordered_map<std::string, FT_UInt> first_glyph;
};

std::mutex& lock() {
  static std::mutex m;
  return m;
}

std::unordered_map<FT_Face, Names>& tables() {
  static auto* t = new std::unordered_map<FT_Face, Names>();  // lives as long as the process
  return *t;
}

// Reads every glyph name of the face. False when a name may have been cut
// short, or FreeType fails on one: the face is then left to FreeType.
bool build(FT_Face face, Names& names) {
  char buffer[kNameBuffer];
  names.first_glyph.reserve(static_cast<std::size_t>(face->num_glyphs));
  for (FT_Long i = 0; i < face->num_glyphs; ++i) {
    buffer[0] = '\0';
    if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(i), buffer, kNameBuffer) != 0) return false;
    const std::size_t length = std::strlen(buffer);
    if (length + 1 >= kNameBuffer) return false;
    if (length == 0) continue;
    names.first_glyph.emplace(std::string(buffer, length), static_cast<FT_UInt>(i));
  }
  return true;
}

// The answer from the table, or 0 when FreeType must be asked.
FT_UInt from_table(FT_Face face, const FT_String* name) {
  if (face == nullptr || name == nullptr || *name == '\0' || !FT_HAS_GLYPH_NAMES(face) ||
      face->num_glyphs <= 0 || face->num_glyphs > kMaxGlyphs)
    return 0;
  try {
    std::lock_guard<std::mutex> guard(lock());
    Names& names = tables()[face];
    if (!names.built) {
      if (++names.questions < 2) return 0;
      names.built = true;
      names.usable = build(face, names);
      if (!names.usable) names.first_glyph.clear();
    }
    if (!names.usable) return 0;
    const auto it = names.first_glyph.find(name);
    return it == names.first_glyph.end() ? 0 : it->second;
  } catch (...) {
    return 0;  // no memory for the table: FreeType answers
  }
}

// Drops tables under the lock; a lock that cannot be taken is waited for
// rather than skipped, since a stale table would give wrong answers.
template <class Change>
void forget(Change change) noexcept {
  for (;;) {
    try {
      std::lock_guard<std::mutex> guard(lock());
      change(tables());
      return;
    } catch (...) {
    }
  }
}

}  // namespace

extern "C" {

FT_UInt __real_FT_Get_Name_Index(FT_Face face, const FT_String* glyph_name);
FT_Error __real_FT_Done_Face(FT_Face face);
FT_Error __real_FT_Done_Library(FT_Library library);

FT_UInt __wrap_FT_Get_Name_Index(FT_Face face, const FT_String* glyph_name) {
  const FT_UInt found = from_table(face, glyph_name);
  return found != 0 ? found : __real_FT_Get_Name_Index(face, glyph_name);
}

FT_Error __wrap_FT_Done_Face(FT_Face face) {
  forget([face](std::unordered_map<FT_Face, Names>& t) { t.erase(face); });
  return __real_FT_Done_Face(face);
}

// A library closed with faces still open closes them without FT_Done_Face;
// every table goes, so that no later face at the same address finds one.
FT_Error __wrap_FT_Done_Library(FT_Library library) {
  forget([](std::unordered_map<FT_Face, Names>& t) { t.clear(); });
  return __real_FT_Done_Library(library);
}

}  // extern "C"
