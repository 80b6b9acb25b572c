// Delimited text (.csv, .tsv): one literal Markdown table, the first record
// as its header. Cells are written as stored, never interpreted: "N/A"
// stays "N/A", "007" stays "007", an empty field stays empty.
//
// A large file is read twice over its decoded text, once for the widest
// record and once to write the rows, so no parsed record outlives its own
// row and memory stays near the size of the text plus the table written.
#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "general/services/decode.hpp"
#include "general/readers/pieces.hpp"
#include "general/readers/readers.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

namespace {

// Reads records under the usual CSV rules: a field that opens with a double
// quote runs to the matching quote, with doubled quotes standing for one and
// delimiters and line breaks inside taken literally; records end at LF, CR
// LF or a lone CR (old Mac files). A quote that is never closed is taken as
// an ordinary character, so one stray quote cannot swallow the rest of the
// file into a single cell.
class RecordReader {
 public:
  RecordReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

  // The next record's fields, or false at the end of the text. An empty line
  // gives a record of one empty field. The fields stay valid until the next
  // call: most are views of the text itself, and only a field whose quotes
  // had to be undone is copied.
  bool next(std::vector<std::string_view>& fields) {
    fields.clear();
    owned_.clear();
    if (pos_ >= text_.size()) return false;
    for (;;) {
      char end = 0;
      fields.push_back(read_field(end));
      if (end != delimiter_ || pos_ > text_.size()) break;
    }
    return true;
  }

 private:
  // Reads one field; `end` is the character that ended it (the delimiter,
  // or '\n' for the end of the record or of the text), and pos_ moves past
  // it.
  std::string_view read_field(char& end) {
    if (pos_ < text_.size() && text_[pos_] == '"') {
      const std::size_t opening = pos_;
      std::string_view quoted;
      std::string* owned = nullptr;
      if (read_quoted(quoted, owned)) {
        // Anything after the closing quote ("ab"c) is kept as written.
        const std::string_view rest = read_plain(end);
        if (rest.empty() && owned == nullptr) return quoted;
        if (owned == nullptr) owned = &owned_.emplace_back(quoted);
        owned->append(rest);
        return *owned;
      }
      // Never closed: read it again as plain text from the quote on.
      pos_ = opening;
    }
    return read_plain(end);
  }

  // A quoted part (pos_ at its opening quote), as a view when no doubled
  // quote had to be undone and in `owned` otherwise. False when the text
  // ends before the closing quote.
  bool read_quoted(std::string_view& quoted, std::string*& owned) {
    const std::size_t first = pos_ + 1;
    std::size_t i = first;
    for (;;) {
      // Once no quote follows some point, none follows any later point:
      // remembering it keeps a file full of stray quotes linear.
      if (i >= no_quote_from_) return false;
      const std::size_t q = text_.find('"', i);
      if (q == std::string_view::npos) {
        no_quote_from_ = i;
        return false;
      }
      const bool doubled = q + 1 < text_.size() && text_[q + 1] == '"';
      if (owned == nullptr && !doubled) {
        quoted = text_.substr(first, q - first);
      } else {
        if (owned == nullptr) owned = &owned_.emplace_back();
        owned->append(text_.substr(i, q - i));
        if (doubled) *owned += '"';
      }
      if (doubled) {
        i = q + 2;
        continue;
      }
      pos_ = q + 1;
      return true;
    }
  }

  // Up to the next delimiter or line break.
  std::string_view read_plain(char& end) {
    std::size_t i = pos_;
    while (i < text_.size()) {
      const char c = text_[i];
      if (c == delimiter_ || c == '\n' || c == '\r') break;
      ++i;
    }
    const std::string_view field = text_.substr(pos_, i - pos_);
    if (i >= text_.size()) {
      pos_ = text_.size() + 1;  // the text ended this record
      end = '\n';
      return field;
    }
    const char c = text_[i];
    pos_ = i + 1;
    if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    end = c == delimiter_ ? c : '\n';
    return field;
  }

  std::string_view text_;
  char delimiter_;
  std::size_t pos_ = 0;
  std::size_t no_quote_from_ = std::string_view::npos;
  // Fields that are not plain views of the text; a deque keeps them in
  // place as it grows.
  std::deque<std::string> owned_;
};

// A line with nothing on it is no record of the table.
bool is_empty_record(const std::vector<std::string_view>& fields) {
  return fields.size() == 1 && text::is_blank(fields[0]);
}

// The delimiter of a .csv: of comma, semicolon, tab and vertical bar, the one
// that splits the first records into the same number of fields (more than
// one) most often; a tie goes to the one with more fields, then to the
// earlier in that list. Spreadsheets set to Spanish write semicolons.
char guess_delimiter(std::string_view text) {
  constexpr std::array<char, 4> kCandidates = {',', ';', '\t', '|'};
  constexpr std::size_t kSample = 20;
  // A quoted field may run long, but the guess needs only the beginning.
  text = text.substr(0, 1u << 20);
  char best = ',';
  std::size_t best_agree = 0;
  std::size_t best_width = 1;
  std::vector<std::string_view> fields;
  for (char d : kCandidates) {
    RecordReader reader(text, d);
    std::vector<std::size_t> widths;
    while (widths.size() < kSample && reader.next(fields))
      if (!is_empty_record(fields)) widths.push_back(fields.size());
    // The most common width, a tie going to the first met.
    std::size_t width = 1;
    std::size_t agree = 0;
    for (std::size_t w : widths) {
      std::size_t n = 0;
      for (std::size_t x : widths) n += x == w;
      if (n > agree) {
        agree = n;
        width = w;
      }
    }
    if (width < 2) continue;
    if (agree > best_agree || (agree == best_agree && width > best_width)) {
      best = d;
      best_agree = agree;
      best_width = width;
    }
  }
  return best;
}

std::string delimited_to_markdown(std::string_view text, char delimiter) {
  std::vector<std::string_view> fields;
  std::size_t columns = 0;
  std::size_t records = 0;
  std::size_t field_bytes = 0;
  std::size_t growing = 0;  // bytes that a cell writes longer: bars, backslashes, breaks
  {
    RecordReader reader(text, delimiter);
    while (reader.next(fields)) {
      if (is_empty_record(fields)) continue;
      columns = std::max(columns, fields.size());
      ++records;
      for (std::string_view f : fields) {
        field_bytes += f.size();
        for (const char c : f) growing += c == '|' || c == '\\' || c == '\n' || c == '\r';
      }
    }
  }
  std::string out;
  if (records == 0) return out;
  // Room for the whole table at once, so that the text is never copied as
  // it grows: each cell adds at most " | " and a blank for an empty cell,
  // each row two bars and a line break, and an escaped character or a line
  // break (" <br> ") at most six bytes.
  out.reserve(field_bytes + 6 * growing + (records + 1) * (4 * columns + 3));
  markdown::TableWriter table(out, columns);
  RecordReader reader(text, delimiter);
  while (reader.next(fields))
    if (!is_empty_record(fields)) table.row(fields);
  return out;
}

std::string read_delimited(const std::filesystem::path& path, char delimiter) {
  const std::string content = decode_owned_text(io::read_file(path));
  if (delimiter == 0) delimiter = guess_delimiter(content);
  return delimited_to_markdown(content, delimiter);
}

}  // namespace

std::string read_csv(const std::filesystem::path& path, const ReadOptions& /*options*/) {
  return read_delimited(path, 0);
}

std::string read_tsv(const std::filesystem::path& path, const ReadOptions& /*options*/) {
  return read_delimited(path, '\t');
}

}  // namespace tolvane::general
