// Reading a worksheet's rows (SheetReader, declared in workbook.hpp).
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
//
// This file drives that: the source, the choice of parser, and the parsing
// thread with its batches. The rows are gathered in sheet_rows.cpp, typed
// in cell_typing.cpp, and libxml2 is driven from sheet_sax_parser.cpp.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "converters/xlsx/cell_typing.hpp"
#include "converters/xlsx/sheet_rows.hpp"
#include "converters/xlsx/sheet_sax_parser.hpp"
#include "converters/xlsx/workbook.hpp"
#include "converters/xlsx/xml_scanner.hpp"
#include "io/read_ahead.hpp"

namespace tolvane::converters::xlsx {

using detail::PendingRow;
using detail::TypedRow;

struct SheetReader::Impl final {
  const io::ZipArchive& zip;
  std::string part;
  std::string title;
  bool background;

  std::unique_ptr<io::ReadAhead> source;
  std::string chunk;
  detail::RowCollector rows;
  detail::RowTyper typer;
  // The scanner, and what feeds it.
  std::unique_ptr<detail::XmlScanner> scanner;
  detail::ScanFeed feed;
  // libxml2, once the scanner has given the part up.
  std::unique_ptr<detail::SaxSheetParser> libxml2;
  bool finished = false;
  // Rows given out of the parser so far.
  std::uint64_t handed = 0;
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

  TypedRow own;                  // where a small sheet's rows are typed
  const TypedRow* given = &own;  // the row handed out

  Impl(const io::ZipArchive& z, std::string p, std::string t, const SharedStrings& s,
       const Styles& st, bool d1904, SheetParsing parsing)
      : zip(z), part(std::move(p)), title(std::move(t)), rows(title), typer(s, st, d1904, title) {
    background = detail::read_ahead_worth_it(zip, part);
    open_source();
    if (parsing == SheetParsing::kScanner) scanner = std::make_unique<detail::XmlScanner>(rows);
    scanning = scanner != nullptr;
    if (background) worker = std::thread([this] { work(); });
  }

  ~Impl() {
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
    const std::size_t filled = rows.filled;
    if (b.rows.size() < filled) b.rows.resize(filled);
    if (b.typed.size() < filled) b.typed.resize(filled);
    for (std::size_t k = 0; k < filled; ++k) std::swap(b.rows[k], rows.pool[k]);
    b.count = filled;
    rows.head = filled;
    // Typed in the batch itself, which no longer moves: the views in the
    // values stay valid until the caller's thread has read them.
    for (std::size_t k = 0; k < filled; ++k) typer.type_row(b.rows[k], b.typed[k]);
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

  // ---- Pulling rows ----

  bool fill() {
    rows.reuse_pool();
    while (rows.filled == 0 && !finished) {
      if (stopping) throw Stopped{};
      if (!scanner) {
        if (!libxml2) libxml2 = std::make_unique<detail::SaxSheetParser>(rows, part);
        const bool more = source->next(chunk);
        libxml2->feed(chunk, !more);
        if (!more) finished = true;
        continue;
      }
      switch (feed.step(*source, *scanner)) {
        case detail::ScanFeed::Step::kGoOn: break;
        case detail::ScanFeed::Step::kEnd: finished = true; break;
        case detail::ScanFeed::Step::kGaveUp: parse_again(); break;
      }
    }
    handed += rows.filled;
    return rows.filled > 0;
  }

  // The scanner gave the part up: libxml2 reads it from the start, with
  // everything the scanner had gathered forgotten.
  void parse_again() {
    scanner.reset();
    scanning = false;
    rows.start_over(handed);
    open_source();
  }

  bool next_row() {
    if (worker.joinable()) {
      do {
        if (taken_head == taken.count && !take_batch()) return false;
        given = &taken.typed[taken_head++];
      } while (given->cells.empty());
      return true;
    }
    given = &own;
    do {
      if (rows.head == rows.filled && !fill()) return false;
      typer.type_row(rows.pool[rows.head++], own);
    } while (own.cells.empty());
    return true;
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

SheetReader Workbook::open_sheet(std::size_t index, SheetParsing parsing) const {
  const SheetInfo& sheet = sheets_.at(index);
  return SheetReader(std::make_unique<SheetReader::Impl>(package_->zip(), sheet.part, sheet.title,
                                                         *strings_, *styles_, date1904_, parsing));
}

}  // namespace tolvane::converters::xlsx
