#include "converters/xlsx/workbook.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "converters/xlsx/dates.hpp"
#include "ooxml/namespaces.hpp"
#include "converters/xlsx/xml_scanner.hpp"
#include "io/disk.hpp"
#include "io/read_ahead.hpp"
#include "text/unicode.hpp"
#include "io/xml.hpp"

#include <libxml/parser.h>

namespace tolvane::converters::xlsx {

namespace {

using Node = io::XmlStreamReader::Node;
using ooxml::Package;
using ooxml::Relationship;

// Binary Office files (and workbooks encrypted with a password, which Office
// stores the same way) begin with this signature instead of a ZIP header.
constexpr std::string_view kCompoundFileMagic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

bool is_compound_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  char head[8] = {};
  in.read(head, sizeof head);
  return in.gcount() == sizeof head && std::string_view(head, sizeof head) == kCompoundFileMagic;
}

io::ZipArchive open_zip(const std::filesystem::path& path, std::uint64_t max_member_size) {
  try {
    return io::ZipArchive(path, max_member_size);
  } catch (const io::ZipError&) {
    if (is_compound_file(path))
      throw WorkbookError("«" + io::path_text(path.filename()) +
                          "» está protegido con contraseña o es un libro en formato binario "
                          "antiguo, no un .xlsx");
    throw;
  }
}

bool xml_true(std::string_view v) { return v == "1" || v == "true"; }

// Cell types as the "t" attribute names them.
enum class CellType : std::uint8_t { kNumber, kShared, kString, kInline, kBoolean, kError, kDate };

CellType cell_type(std::string_view t) {
  if (t == "s") return CellType::kShared;
  if (t == "str") return CellType::kString;
  if (t == "inlineStr") return CellType::kInline;
  if (t == "b") return CellType::kBoolean;
  if (t == "e") return CellType::kError;
  if (t == "d") return CellType::kDate;
  if (t.empty() || t == "n") return CellType::kNumber;
  return CellType::kString;  // an unknown type: keep what is stored as text
}

bool is_integer_literal(std::string_view s) {
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Decimal exponent of the leading digit of a literal that from_chars found
// out of range: positive means too large (infinity), else too small (zero).
long magnitude(std::string_view s) {
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  std::size_t e = s.find_first_of("eE");
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view ex = s.substr(e + 1);
    bool neg = !ex.empty() && ex.front() == '-';
    if (!ex.empty() && (ex.front() == '-' || ex.front() == '+')) ex.remove_prefix(1);
    for (char c : ex) exponent = std::min(exponent * 10 + (c - '0'), 100'000L);
    if (neg) exponent = -exponent;
    s = s.substr(0, e);
  }
  std::size_t point = s.find('.');
  std::string_view whole = s.substr(0, point);
  std::size_t first = whole.find_first_not_of('0');
  if (first != std::string_view::npos) return exponent + static_cast<long>(whole.size() - first);
  std::string_view frac = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
  std::size_t lead = frac.find_first_not_of('0');
  return exponent - static_cast<long>(lead == std::string_view::npos ? frac.size() : lead);
}

bool parse_double(std::string_view s, double& v) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  // An integer of up to 15 digits is a double exactly, so adding up its
  // digits gives what from_chars gives; serial dates are such integers.
  const bool negative = s.front() == '-';
  const std::string_view digits = s.substr(negative ? 1 : 0);
  if (!digits.empty() && digits.size() <= 15) {
    std::int64_t n = 0;
    bool all_digits = true;
    for (char c : digits) {
      if (c < '0' || c > '9') {
        all_digits = false;
        break;
      }
      n = n * 10 + (c - '0');
    }
    if (all_digits) {
      v = negative ? -static_cast<double>(n) : static_cast<double>(n);
      return true;
    }
  }
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (p != s.data() + s.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    // "1e999" stands for infinity and "1e-999" for zero, as in any reader.
    bool negative = s.front() == '-';
    v = magnitude(s) > 0 ? (negative ? -HUGE_VAL : HUGE_VAL) : (negative ? -0.0 : 0.0);
    return true;
  }
  return ec == std::errc();
}

}  // namespace

bool parse_cell_reference(std::string_view ref, std::uint32_t& column, std::uint32_t& row) {
  std::size_t i = 0;
  std::uint32_t col = 0;
  while (i < ref.size() && i < 4) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    col = col * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    ++i;
  }
  if (i == 0 || col > kMaxColumns) return false;
  std::uint32_t r = 0;
  std::size_t digits_start = i;
  for (; i < ref.size(); ++i) {
    char c = ref[i];
    if (c < '0' || c > '9') return false;
    r = r * 10 + static_cast<std::uint32_t>(c - '0');
    if (r > kMaxRows) return false;
  }
  if (i == digits_start || r == 0) return false;
  column = col - 1;
  row = r - 1;
  return true;
}

std::string column_name(std::uint32_t column) {
  std::string out;
  std::uint32_t n = column + 1;
  while (n > 0) {
    out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return out;
}

// ---- Sheet rows -----------------------------------------------------------
//
// Worksheets are the one part that can be huge, so no node is ever built:
// the bytes go from the ZIP member (inflated ahead on a second thread when
// the part is large) to a parser in chunks, and the parser's events collect
// whole rows into a queue that next_row() hands out one at a time. The
// parser is the dedicated scanner, which reads what workbook writers write
// several times faster than libxml2; when it meets anything it does not
// vouch for, the part is parsed again from its start by libxml2's SAX2 push
// parser, the rows already handed out are skipped, and libxml2 either goes
// on or gives its usual error. Both feed the same event handlers, so they
// give the same rows. A large sheet is parsed and its cells typed on a
// thread of its own, which hands batches of typed rows to the caller's
// thread, where they are turned into text.

namespace {
using detail::ScanAttr;
}  // namespace

struct SheetReader::Impl final : detail::ScanHandler {
  struct RawCell {
    std::uint32_t column;
    std::uint32_t style;
    CellType type;
    bool has_value;
    std::size_t begin, end;  // the stored text, in PendingRow::texts
  };
  struct PendingRow {
    std::uint32_t index = 0;
    std::vector<RawCell> cells;
    std::string texts;
  };
  // A row with its cells typed. The views in its values point into the
  // parsed row it came from, the shared strings, or its own texts.
  struct TypedRow {
    std::uint32_t index = 0;
    std::vector<Cell> cells;
    std::string texts;  // rewritten texts (canonical integers, decoded escapes)
  };
  struct CtxtFree {
    void operator()(xmlParserCtxt* c) const {
      if (c->myDoc != nullptr) xmlFreeDoc(c->myDoc);
      xmlFreeParserCtxt(c);
    }
  };

  const io::ZipArchive& zip;
  std::string part;
  std::string title;
  const SharedStrings& strings;
  const Styles& styles;
  bool date1904;
  bool background;

  std::unique_ptr<io::ReadAhead> source;
  std::string chunk;
  // The scanner, and what feeds it.
  std::unique_ptr<detail::XmlScanner> scanner;
  detail::ScanFeed feed;
  // libxml2, once the scanner has given the part up.
  std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt;
  std::vector<ScanAttr> sax_attrs;
  bool finished = false;
  // Rows given out of the parser so far, and how many of those a second
  // parse of the part still has to pass over.
  std::uint64_t handed = 0;
  std::uint64_t skip = 0;
  std::atomic<bool> scanning{false};

  // The parsing thread of a large sheet and the batches of rows it hands
  // over (a few at most, so that memory stays bounded).
  struct Batch {
    std::vector<PendingRow> rows;
    std::vector<TypedRow> typed;  // typed on the parsing thread too
    std::size_t count = 0;
  };
  static constexpr std::size_t kQueuedBatches = 2;
  std::thread worker;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Batch> batches;
  std::vector<Batch> spare_batches;
  Batch taken;  // the batch the caller's thread is reading
  std::size_t taken_head = 0;
  bool worker_done = false;
  std::exception_ptr worker_failure;
  std::atomic<bool> stopping{false};
  struct Stopped {};
  // A failure met inside a callback cannot cross libxml2's C frames: it is
  // kept here, the parser is stopped, and it is thrown once control is back.
  std::exception_ptr failure;

  // Parse state.
  const xmlChar* main_ns = nullptr;  // the dictionary's copy, once seen
  int depth = 0;
  int sheet_data_depth = -1;
  bool in_row = false;
  bool in_cell = false;
  int value_depth = -1;     // inside <v>
  int inline_depth = -1;    // inside <is>
  int phonetic_depth = -1;  // inside <rPh> of an <is>
  int text_depth = -1;      // inside <t> of an <is>
  std::uint32_t last_row = 0;
  bool any_row = false;

  // Rows parsed and not yet handed out (pool[head] to pool[filled - 1]),
  // then the row being parsed, if any, at pool[filled]. Their storage is
  // reused from chunk to chunk.
  std::vector<PendingRow> pool;
  std::size_t filled = 0;
  std::size_t head = 0;

  TypedRow own;             // where a small sheet's rows are typed
  TypedRow* out = &own;     // the row being typed
  const TypedRow* given = &own;  // the row handed out
  std::vector<std::size_t> order;

  Impl(const io::ZipArchive& z, std::string p, std::string t, const SharedStrings& s,
       const Styles& st, bool d1904, SheetParsing parsing)
      : zip(z), part(std::move(p)), title(std::move(t)), strings(s), styles(st), date1904(d1904) {
    background = detail::read_ahead_worth_it(zip, part);
    open_source();
    if (parsing == SheetParsing::kScanner) scanner = std::make_unique<detail::XmlScanner>(*this);
    scanning = scanner != nullptr;
    if (background) worker = std::thread([this] { work(); });
  }

  ~Impl() override {
    if (!worker.joinable()) return;
    stopping = true;
    {
      // Taken once, so that a worker between testing the flag and waiting
      // cannot miss the notification.
      std::lock_guard lock(mutex);
    }
    changed.notify_all();
    worker.join();
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // ---- The parsing thread ----

  void work() {
    try {
      while (fill() && hand_over()) {
      }
    } catch (const Stopped&) {
    } catch (...) {
      std::lock_guard lock(mutex);
      worker_failure = std::current_exception();
    }
    std::lock_guard lock(mutex);
    worker_done = true;
    changed.notify_all();
  }

  // Moves the rows just parsed into a batch for the caller's thread (the
  // row being parsed, if any, stays where it is). False when told to stop.
  bool hand_over() {
    Batch b;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return stopping || batches.size() < kQueuedBatches; });
      if (stopping) return false;
      if (!spare_batches.empty()) {
        b = std::move(spare_batches.back());
        spare_batches.pop_back();
      }
    }
    if (b.rows.size() < filled) b.rows.resize(filled);
    if (b.typed.size() < filled) b.typed.resize(filled);
    for (std::size_t k = 0; k < filled; ++k) std::swap(b.rows[k], pool[k]);
    b.count = filled;
    head = filled;
    // Typed in the batch itself, which no longer moves: the views in the
    // values stay valid until the caller's thread has read them.
    for (std::size_t k = 0; k < filled; ++k) {
      out = &b.typed[k];
      type_row(b.rows[k]);
    }
    std::lock_guard lock(mutex);
    batches.push_back(std::move(b));
    changed.notify_all();
    return true;
  }

  // On the caller's thread: the next batch, or false after the last.
  bool take_batch() {
    std::unique_lock lock(mutex);
    spare_batches.push_back(std::move(taken));
    taken = Batch{};
    taken_head = 0;
    changed.notify_all();
    changed.wait(lock, [&] { return !batches.empty() || worker_done; });
    if (!batches.empty()) {
      taken = std::move(batches.front());
      batches.pop_front();
      changed.notify_all();
      return true;
    }
    if (worker_failure) std::rethrow_exception(worker_failure);
    return false;
  }

  void open_source() {
    source.reset();  // the archive is read by one thread at a time
    auto entry = zip.open(part);
    if (!entry)
      throw WorkbookError("la hoja «" + title + "» está en la parte «" + part +
                          "», que falta en el libro");
    source = std::make_unique<io::ReadAhead>(std::move(*entry), detail::kScanChunk, background);
  }

  [[noreturn]] void bad_reference(std::string_view ref) const {
    throw WorkbookError("la hoja «" + title + "» tiene una referencia de celda no válida o fuera de "
                        "los límites de Excel («" + std::string(ref) + "»)");
  }

  std::string cell_name(std::uint32_t column) const {
    return column_name(column) + std::to_string(out->index + 1);
  }

  bool is_main(const xmlChar* uri) {
    if (uri == nullptr) return false;
    if (uri == main_ns) return true;
    if (!ooxml::in_vocab(reinterpret_cast<const char*>(uri), ooxml::Vocab::kSheet)) return false;
    main_ns = uri;
    return true;
  }

  PendingRow& current() { return pool[filled]; }

  // ---- SAX callbacks ----

  static Impl* self(void* ctx) {
    return static_cast<Impl*>(static_cast<xmlParserCtxt*>(ctx)->_private);
  }

  static std::string_view attr_value(const xmlChar** attrs, int i) {
    const char* b = reinterpret_cast<const char*>(attrs[i * 5 + 3]);
    const char* e = reinterpret_cast<const char*>(attrs[i * 5 + 4]);
    return std::string_view(b, static_cast<std::size_t>(e - b));
  }

  static void on_start(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar* uri, int,
                       const xmlChar**, int n_attrs, int, const xmlChar** attrs) {
    Impl* s = self(ctx);
    try {
      s->sax_attrs.clear();
      for (int i = 0; i < n_attrs; ++i)
        s->sax_attrs.push_back(ScanAttr{reinterpret_cast<const char*>(attrs[i * 5]),
                                        attr_value(attrs, i), attrs[i * 5 + 2] != nullptr});
      s->start_element(reinterpret_cast<const char*>(local), s->is_main(uri), s->sax_attrs);
    } catch (...) {
      s->fail();
    }
  }
  static void on_end(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    Impl* s = self(ctx);
    try {
      s->end_element();
    } catch (...) {
      s->fail();
    }
  }
  static void on_text(void* ctx, const xmlChar* ch, int len) {
    Impl* s = self(ctx);
    try {
      s->characters(std::string_view(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len)));
    } catch (...) {
      s->fail();
    }
  }

  // A worksheet never declares entities; one that does is refused before
  // any reference to them is read.
  static void on_entity(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    Impl* s = self(ctx);
    try {
      throw io::declared_entities_error(s->part);
    } catch (...) {
      s->fail();
    }
  }

  void characters(std::string_view text) override {
    if (value_depth >= 0 || (text_depth >= 0 && phonetic_depth < 0)) current().texts.append(text);
  }

  void fail() {
    if (!failure) failure = std::current_exception();
    xmlStopParser(ctxt.get());
  }

  void start_element(std::string_view local, bool main, const std::vector<ScanAttr>& attrs) override {
    ++depth;
    if (!main) return;
    if (sheet_data_depth < 0) {
      if (local == "sheetData") sheet_data_depth = depth;
      return;
    }
    if (local == "row" && depth == sheet_data_depth + 1) {
      start_row(attrs);
    } else if (local == "c" && in_row && depth == sheet_data_depth + 2) {
      start_cell(attrs);
    } else if (in_cell) {
      RawCell& cell = current().cells.back();
      if (local == "v" && inline_depth < 0 && value_depth < 0) {
        cell.has_value = true;
        value_depth = depth;
      } else if (local == "is" && inline_depth < 0 && value_depth < 0) {
        cell.has_value = true;
        cell.type = CellType::kInline;
        inline_depth = depth;
      } else if (inline_depth >= 0) {
        if (local == "rPh" && phonetic_depth < 0) phonetic_depth = depth;
        else if (local == "t" && text_depth < 0) text_depth = depth;
      }
    }
  }

  void end_element() override {
    const int d = depth--;
    if (d == text_depth) text_depth = -1;
    else if (d == phonetic_depth) phonetic_depth = -1;
    else if (d == value_depth) value_depth = -1;
    else if (d == inline_depth) inline_depth = -1;
    else if (in_cell && d == sheet_data_depth + 2) end_cell();
    else if (in_row && d == sheet_data_depth + 1) end_row();
    else if (d == sheet_data_depth) sheet_data_depth = -1;
  }

  void start_row(const std::vector<ScanAttr>& attrs) {
    std::uint32_t index = any_row ? last_row + 1 : 0;
    if (index >= kMaxRows) bad_reference(std::to_string(std::uint64_t{index} + 1));
    for (const ScanAttr& a : attrs) {
      if (a.qualified || a.local != "r") continue;
      std::string_view v = trimmed(a.value);
      std::uint32_t n = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec != std::errc() || p != v.data() + v.size() || n == 0 || n > kMaxRows)
        bad_reference(a.value);
      index = n - 1;
    }
    last_row = index;
    any_row = true;
    in_row = true;
    if (filled == pool.size()) pool.emplace_back();
    PendingRow& row = pool[filled];
    row.index = index;
    row.cells.clear();
    row.texts.clear();
  }

  void start_cell(const std::vector<ScanAttr>& attrs) {
    PendingRow& row = current();
    RawCell cell{row.cells.empty() ? 0 : row.cells.back().column + 1, 0, CellType::kNumber, false,
                 row.texts.size(), row.texts.size()};
    bool has_ref = false;
    for (const ScanAttr& a : attrs) {
      if (a.qualified || a.local.size() != 1) continue;
      const char name = a.local[0];
      std::string_view value = a.value;
      if (name == 'r') {
        std::uint32_t column = 0, unused = 0;
        if (!parse_cell_reference(value, column, unused)) bad_reference(value);
        cell.column = column;
        has_ref = true;
      } else if (name == 's') {
        std::uint32_t st = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), st);
        cell.style = ec == std::errc() ? st : 0;
      } else if (name == 't') {
        cell.type = cell_type(value);
      }
    }
    if (!has_ref && cell.column >= kMaxColumns)
      bad_reference(column_name(cell.column) + std::to_string(row.index + 1));
    row.cells.push_back(cell);
    in_cell = true;
  }

  void end_cell() {
    PendingRow& row = current();
    row.cells.back().end = row.texts.size();
    // A cell with nothing stored is an absent value. It stays only as a
    // placeholder for the column that a following cell without a reference
    // counts from, and a run of such cells keeps just its last one, so that
    // rows of styled empty cells cost nothing.
    const std::size_t n = row.cells.size();
    if (!row.cells.back().has_value && n >= 2 && !row.cells[n - 2].has_value) {
      row.cells[n - 2] = row.cells.back();
      row.cells.pop_back();
    }
    in_cell = false;
    value_depth = inline_depth = phonetic_depth = text_depth = -1;
  }

  void end_row() {
    in_row = false;
    in_cell = false;
    PendingRow& row = current();
    // Drop trailing placeholders; a row with no value at all is dropped.
    while (!row.cells.empty() && !row.cells.back().has_value) row.cells.pop_back();
    if (row.cells.empty()) return;
    if (skip > 0) --skip;  // handed out before the part was parsed again
    else ++filled;
  }

  // ---- Pulling rows ----

  bool fill() {
    // Every parsed row has been handed out; a row cut by the chunk boundary
    // moves to the front.
    if (in_row) std::swap(pool[0], pool[filled]);
    filled = head = 0;
    while (filled == 0 && !finished) {
      if (stopping) throw Stopped{};
      if (!scanner) {
        libxml2(source->next(chunk));
        continue;
      }
      switch (feed.step(*source, *scanner)) {
        case detail::ScanFeed::Step::kGoOn: break;
        case detail::ScanFeed::Step::kEnd: finished = true; break;
        case detail::ScanFeed::Step::kGaveUp: parse_again(); break;
      }
    }
    handed += filled;
    return filled > 0;
  }

  // The scanner gave the part up: libxml2 reads it from the start, with
  // everything the scanner had gathered forgotten.
  void parse_again() {
    scanner.reset();
    scanning = false;
    depth = 0;
    sheet_data_depth = -1;
    in_row = in_cell = false;
    value_depth = inline_depth = phonetic_depth = text_depth = -1;
    last_row = 0;
    any_row = false;
    filled = head = 0;
    skip = handed;
    open_source();
  }

  void libxml2(bool more) {
    const std::size_t n = chunk.size();
    std::size_t first = 0;
    if (!ctxt) {
      // The first bytes tell the parser the encoding.
      first = std::min<std::size_t>(n, 4);
      ctxt.reset(xmlCreatePushParserCtxt(&sax(), nullptr, chunk.data(), static_cast<int>(first),
                                         part.c_str()));
      if (!ctxt) throw std::bad_alloc();
      ctxt->_private = this;
      xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    }
    parse(chunk.data() + first, n - first, !more);
    if (!more) finished = true;
  }

  void parse(const char* data, std::size_t n, bool last) {
    int rc = xmlParseChunk(ctxt.get(), data, static_cast<int>(n), last ? 1 : 0);
    if (failure) std::rethrow_exception(failure);
    if (rc != 0 || !ctxt->wellFormed) throw io::make_xml_error(&ctxt->lastError, part);
  }

  static xmlSAXHandler& sax() {
    static xmlSAXHandler handler = [] {
      xmlSAXHandler h{};
      h.initialized = XML_SAX2_MAGIC;
      h.startElementNs = &Impl::on_start;
      h.endElementNs = &Impl::on_end;
      h.characters = &Impl::on_text;
      h.cdataBlock = &Impl::on_text;
      h.entityDecl = &Impl::on_entity;
      return h;
    }();
    return handler;
  }

  bool next_row() {
    if (worker.joinable()) {
      do {
        if (taken_head == taken.count && !take_batch()) return false;
        given = &taken.typed[taken_head++];
      } while (given->cells.empty());
      return true;
    }
    given = out = &own;
    do {
      if (head == filled && !fill()) return false;
      type_row(pool[head++]);
    } while (own.cells.empty());
    return true;
  }

  void type_row(const PendingRow& row) {
    out->index = row.index;
    out->cells.clear();
    out->texts.clear();
    // Rewritten texts are never longer than the stored ones: reserving that
    // much keeps the views into this buffer valid.
    out->texts.reserve(row.texts.size());
    // Cells are nearly always in column order already; when not, they are
    // placed by column, and of two cells in one column the later wins.
    bool ordered = true;
    for (std::size_t k = 1; k < row.cells.size() && ordered; ++k)
      ordered = row.cells[k - 1].column < row.cells[k].column;
    if (ordered) {
      for (const RawCell& c : row.cells) add_cell(row, c);
    } else {
      order.resize(row.cells.size());
      for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return row.cells[a].column < row.cells[b].column;
      });
      for (std::size_t k = 0; k < order.size(); ++k)
        if (k + 1 == order.size() || row.cells[order[k + 1]].column != row.cells[order[k]].column)
          add_cell(row, row.cells[order[k]]);
    }
  }

  void add_cell(const PendingRow& row, const RawCell& c) {
    if (!c.has_value) return;
    Value v = typed(c, std::string_view(row.texts).substr(c.begin, c.end - c.begin));
    if (!std::holds_alternative<std::monostate>(v)) out->cells.push_back(Cell{c.column, v});
  }

  Value typed(const RawCell& cell, std::string_view raw) {
    switch (cell.type) {
      case CellType::kInline:
      case CellType::kString:
        if (raw.find("_x") != std::string_view::npos) {
          std::size_t at = out->texts.size();
          append_unescaped(out->texts, raw);
          return Text{std::string_view(out->texts).substr(at)};
        }
        return Text{raw};
      case CellType::kError:
        return Text{raw};
      case CellType::kShared: {
        std::string_view v = trimmed(raw);
        std::size_t index = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), index);
        auto s = (ec == std::errc() && p == v.data() + v.size() && !v.empty())
                     ? strings.at(index)
                     : std::nullopt;
        if (!s)
          throw WorkbookError("la celda " + cell_name(cell.column) + " de la hoja «" + title +
                              "» remite al texto compartido «" + std::string(v) +
                              "», que no existe (el libro tiene " + std::to_string(strings.size()) +
                              ")");
        return Text{*s};
      }
      case CellType::kBoolean: {
        std::string_view v = trimmed(raw);
        if (v == "1" || v == "true") return true;
        if (v == "0" || v == "false") return false;
        double d = 0;
        if (parse_double(v, d)) return d != 0;
        return Text{raw};
      }
      case CellType::kDate: {
        auto d = parse_iso8601(trimmed(raw));
        if (d) return *d;
        return Text{raw};
      }
      case CellType::kNumber:
        break;
    }
    std::string_view lit = trimmed(raw);
    if (lit.empty()) return std::monostate{};
    NumberKind kind = styles.kind(cell.style);
    // An integer under a plain number format keeps its digits: reading it
    // as a double first would change nothing.
    if (kind == NumberKind::kNumber && is_integer_literal(lit)) return WholeNumber{canonical_integer(lit)};
    double d = 0;
    bool numeric = parse_double(lit, d);
    if (numeric && kind != NumberKind::kNumber) {
      auto date = kind == NumberKind::kDate ? date_from_serial(d, date1904) : duration_from_serial(d);
      if (date) return *date;
    }
    if (is_integer_literal(lit)) return WholeNumber{canonical_integer(lit)};
    if (numeric) return d;
    return Text{raw};  // not a number at all: keep what is stored
  }

  // Sign and digits without leading zeros.
  std::string_view canonical_integer(std::string_view lit) {
    bool negative = lit.front() == '-';
    if (lit.front() == '-' || lit.front() == '+') lit.remove_prefix(1);
    std::size_t zeros = lit.find_first_not_of('0');
    lit = zeros == std::string_view::npos ? std::string_view("0") : lit.substr(zeros);
    if (!negative || lit == "0") return lit;
    std::size_t at = out->texts.size();
    out->texts += '-';
    out->texts += lit;
    return std::string_view(out->texts).substr(at);
  }
};

SheetReader::SheetReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SheetReader::SheetReader(SheetReader&&) noexcept = default;
SheetReader& SheetReader::operator=(SheetReader&&) noexcept = default;
SheetReader::~SheetReader() = default;

bool SheetReader::next_row() { return impl_->next_row(); }
bool SheetReader::scanned() const { return impl_->scanning; }
std::uint32_t SheetReader::row() const { return impl_->given->index; }
const std::vector<Cell>& SheetReader::cells() const { return impl_->given->cells; }

// ---- Workbook -------------------------------------------------------------

Workbook::Workbook(const std::filesystem::path& path, std::uint64_t max_member_size)
    : package_(std::make_unique<Package>(open_zip(path, max_member_size))) {
  const Package& pkg = *package_;
  std::string workbook_part = "xl/workbook.xml";
  for (const Relationship& rel : pkg.relationships(""))
    if (rel.kind() == "officeDocument" && !rel.external) {
      workbook_part = rel.target;
      break;
    }
  auto member = pkg.find(workbook_part);
  if (!member)
    throw WorkbookError("«" + io::path_text(path.filename()) +
                        "» no es un libro de Excel: falta la parte «" + workbook_part + "»");
  workbook_part = *member;

  std::unordered_map<std::string, Relationship> by_id;
  std::string strings_part, styles_part;
  for (Relationship& rel : pkg.relationships(workbook_part)) {
    if (rel.external) continue;
    if (rel.kind() == "sharedStrings" && strings_part.empty()) strings_part = rel.target;
    if (rel.kind() == "styles" && styles_part.empty()) styles_part = rel.target;
    by_id.emplace(rel.id, std::move(rel));
  }

  auto reader = pkg.open_xml(workbook_part);
  io::XmlStreamReader& r = *reader;
  while (r.next()) {
    if (r.node() != Node::kElement || !ooxml::in_vocab(r.ns_uri(), ooxml::Vocab::kSheet)) continue;
    std::string_view name = r.local_name();
    if (name == "workbookPr") {
      if (auto v = r.attr("", "date1904")) date1904_ = xml_true(*v);
    } else if (name == "sheet") {
      std::string title, id;
      r.for_each_attr([&](std::string_view ns, std::string_view local, std::string_view value) {
        if (ns.empty() && local == "name") title = value;
        else if (ooxml::in_vocab(ns, ooxml::Vocab::kRelationships) && local == "id") id = value;
      });
      auto it = by_id.find(id);
      if (it == by_id.end())
        throw WorkbookError("la hoja «" + title + "» remite a la relación «" + id +
                            "», que el libro no define");
      const Relationship& rel = it->second;
      // Chart sheets and dialog sheets hold no cells; macro sheets keep
      // their cells like worksheets.
      if (rel.kind() != "worksheet" && rel.kind() != "xlMacrosheet" && rel.kind() != "xlIntlMacrosheet")
        continue;
      auto part = pkg.find(rel.target);
      if (!part)
        throw WorkbookError("la hoja «" + title + "» está en la parte «" + rel.target +
                            "», que falta en el libro");
      sheets_.push_back(SheetInfo{std::move(title), *part});
    }
  }

  strings_ = std::make_unique<SharedStrings>(
      pkg, strings_part.empty() ? "xl/sharedStrings.xml" : strings_part);
  styles_ = std::make_unique<Styles>(pkg, styles_part.empty() ? "xl/styles.xml" : styles_part);
}

Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

SheetReader Workbook::open_sheet(std::size_t index, SheetParsing parsing) const {
  const SheetInfo& sheet = sheets_.at(index);
  return SheetReader(std::make_unique<SheetReader::Impl>(package_->zip(), sheet.part, sheet.title,
                                                         *strings_, *styles_, date1904_, parsing));
}

}  // namespace tolvane::converters::xlsx
