/*
 * Turns bytes of known or unknown encoding into UTF-8. decode_text tries a byte-order mark, then
 * valid UTF-8, and only then a guess by uchardet; what needs converting goes through
 * convert_to_utf8, which decode_as reaches directly with the caller's encoding. If ICU fails, the
 * original bytes are repaired as UTF-8 instead, so callers get text and no error.
 */
#include "general/services/decode.hpp"

#include <uchardet/uchardet.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>
#include <type_traits>

#include "text/unicode.hpp"

namespace tolvane::general {

namespace {

struct DetectorDeleter {
  void operator()(uchardet_t d) const { uchardet_delete(d); }
};
struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

constexpr std::string_view kFallback = "windows-1252";

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string guess_encoding(std::string_view bytes) {
  std::unique_ptr<std::remove_pointer_t<uchardet_t>, DetectorDeleter> detector(uchardet_new());
  if (!detector) return std::string(kFallback);
  // The detector settles long before the end of a large file.
  const std::size_t sample = std::min<std::size_t>(bytes.size(), 1u << 20);
  if (uchardet_handle_data(detector.get(), bytes.data(), sample) != 0) return std::string(kFallback);
  // Tells the detector that no more data comes, which makes it settle on an answer; the name is
  // asked for only after this.
  uchardet_data_end(detector.get());
  std::string name = uchardet_get_charset(detector.get());
  if (name.empty() || name == "ISO-8859-1" || name == "ASCII") return std::string(kFallback);
  return name;
}

Converter open_converter(const std::string& name) {
  UErrorCode err = U_ZERO_ERROR;
  Converter c(ucnv_open(name.c_str(), &err));
  // An empty pointer tells the caller that the name is unknown to ICU.
  if (U_FAILURE(err)) c.reset();
  return c;
}

// Converts the whole text through ICU in fixed-size pieces, so the size of
// the file is limited only by memory.
std::string convert_to_utf8(std::string_view bytes, const std::string& encoding) {
  Converter source = open_converter(encoding);
  if (!source) source = open_converter(std::string(kFallback));
  Converter utf8 = open_converter("UTF-8");
  if (!source || !utf8) return text::repair_utf8(bytes);

  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  UChar pivot[1024];
  // ICU converts through UTF-16. These two pointers live outside the loop because units that did
  // not fit in one chunk wait in the pivot for the next call.
  UChar* pivot_source = pivot;
  UChar* pivot_target = pivot;
  const char* src = bytes.data();
  const char* const src_end = bytes.data() + bytes.size();
  char chunk[16384];
  bool reset = true;
  for (;;) {
    char* target = chunk;
    // Cleared on each round, since ICU does nothing when called with an error already set.
    UErrorCode err = U_ZERO_ERROR;
    ucnv_convertEx(utf8.get(), source.get(), &target, chunk + sizeof chunk, &src, src_end, pivot,
                   &pivot_source, &pivot_target, pivot + 1024, reset, /*flush=*/true, &err);
    // Only the first call may reset the converters; a later reset would lose what is waiting
    // between chunks.
    reset = false;
    out.append(chunk, static_cast<std::size_t>(target - chunk));
    // Overflow only means that the chunk is full, so the loop goes on. Any other failure drops the
    // partial output and starts again from the original bytes.
    if (err != U_BUFFER_OVERFLOW_ERROR) {
      if (U_FAILURE(err)) return text::repair_utf8(bytes);
      break;
    }
  }
  return out;
}

struct Mark {
  // Marks that contain NUL are built with an explicit length, as a view made from a plain literal
  // would end at the first NUL.
  std::string_view bytes;
  const char* encoding;
};
// UTF-32 LE before UTF-16 LE: its mark begins with the other's.
constexpr Mark kMarks[] = {
    {"\xEF\xBB\xBF", "UTF-8"},
    {std::string_view("\xFF\xFE\x00\x00", 4), "UTF-32LE"},
    {std::string_view("\x00\x00\xFE\xFF", 4), "UTF-32BE"},
    {"\xFF\xFE", "UTF-16LE"},
    {"\xFE\xFF", "UTF-16BE"},
};

}  // namespace

// An empty start counts as text.
bool looks_like_text(std::string_view start) {
  for (const Mark& m : kMarks)
    if (starts_with(start, m.bytes)) return true;
  // Bytes below 0x20 are control characters in UTF-8 and in every 8-bit and
  // East Asian encoding that decode_text reads without a mark.
  return std::none_of(start.begin(), start.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    // Escape (0x1B) is let through because ISO-2022 encodings use it to switch character sets.
    return b < 0x20 && b != '\t' && b != '\n' && b != '\v' && b != '\f' && b != '\r' && b != 0x1B;
  });
}

std::string decode_text(std::string_view bytes) {
  for (const Mark& m : kMarks) {
    if (!starts_with(bytes, m.bytes)) continue;
    const std::string_view rest = bytes.substr(m.bytes.size());
    // Only the UTF-8 mark is three bytes long, so the length alone tells that no conversion is
    // needed, just repair.
    if (m.bytes.size() == 3) return text::repair_utf8(rest);
    return convert_to_utf8(rest, m.encoding);
  }
  if (text::is_valid_utf8(bytes)) return std::string(bytes);
  return convert_to_utf8(bytes, guess_encoding(bytes));
}

std::string detected_encoding(std::string_view bytes) { return guess_encoding(bytes); }

std::string decode_as(std::string_view bytes, const std::string& encoding) {
  return convert_to_utf8(bytes, encoding);
}

std::string decode_owned_text(std::string&& bytes) {
  // A quick look at the first byte, which may take plain text for marked: a file starting with the
  // full-width exclamation mark, EF BC 81, goes to decode_text, which finds no mark and returns
  // the same text as a copy.
  const bool marked = !bytes.empty() && (bytes[0] == '\xEF' || bytes[0] == '\xFF' ||
                                         bytes[0] == '\xFE' || bytes[0] == '\0');
  if (!marked && text::is_valid_utf8(bytes)) return std::move(bytes);
  return decode_text(std::string_view(bytes));
}

}  // namespace tolvane::general
