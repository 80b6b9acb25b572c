// The general converter: each file goes to the reader its format's row names.
#include <stdexcept>
#include <string_view>

#include "general/converter.hpp"
#include "general/formats.hpp"
#include "general/services/ocr.hpp"
#include "general/services/libreoffice.hpp"
#include "general/services/stop.hpp"
#include "general/readers/readers.hpp"
#include "io/disk.hpp"
#include "text/names.hpp"

namespace tolvane::general {

// Gives nullptr when no row matches the extension; convert_with_log turns that into the error the
// user sees.
Reader find_reader(std::string_view extension) {
  const Format* format = find_format(extension);
  return format == nullptr ? nullptr : format->read;
}

// An empty result means the extension has no office target, which is how begin_run leaves a file
// out of the batch.
std::string_view office_target_format(std::string_view extension) {
  const Format* format = find_format(extension);
  return format == nullptr ? std::string_view() : format->office_format;
}

GeneralConverter::GeneralConverter() = default;

// Hands over the recogniser given back last, or makes one when none is idle, so the pool grows
// only to the number of conversions that overlapped. Thread limit and stop signal are set on each
// loan, because files_at_once may have changed the limit while the recogniser sat idle.
std::unique_ptr<Ocr> GeneralConverter::take_ocr() {
  const std::lock_guard lock(ocr_mutex_);
  std::unique_ptr<Ocr> ocr;
  if (idle_ocr_.empty()) {
    ocr = std::make_unique<Ocr>();
  } else {
    ocr = std::move(idle_ocr_.back());
    idle_ocr_.pop_back();
  }
  ocr->keep_to_threads(ocr_threads_);
  ocr->stop_with(&stop_signal());
  return ocr;
}

void GeneralConverter::give_back(std::unique_ptr<Ocr> ocr) {
  const std::lock_guard lock(ocr_mutex_);
  idle_ocr_.push_back(std::move(ocr));
}

// With 4 files at once each recogniser is kept to 1 thread; with 1 file the value is 0. It applies
// from the next take_ocr on, so call it before the conversions start.
void GeneralConverter::files_at_once(std::size_t files) {
  const std::lock_guard lock(ocr_mutex_);
  ocr_threads_ = files > 1 ? 1 : 0;
}

// Defined here because destroying a unique_ptr needs the complete type, and this file includes the
// headers of Ocr and OfficeBatch.
GeneralConverter::~GeneralConverter() = default;

std::string GeneralConverter::convert(const std::filesystem::path& path, bool keep_images) {
  postprocess::Warnings ignored;
  return convert_with_warnings(path, keep_images, ignored);
}

std::string GeneralConverter::convert_with_warnings(const std::filesystem::path& path,
                                                    bool keep_images, postprocess::Warnings& avisos) {
  return convert_with_log(path, keep_images, avisos, {});
}

std::string GeneralConverter::convert_with_log(const std::filesystem::path& path, bool keep_images,
                                               postprocess::Warnings& avisos, const LogLine& log) {
  const std::string ext = text::lower_extension(io::path_text(path.filename()));
  const Reader read = find_reader(ext);
  if (read == nullptr) {
    if (ext.empty()) throw std::runtime_error("el conversor general no lee archivos sin extensión");
    throw std::runtime_error("el conversor general no lee archivos " + ext);
  }
  // A recogniser is not for two threads at once: each conversion has one
  // to itself while it lasts.
  struct Lease {
    GeneralConverter& owner;
    std::unique_ptr<Ocr> ocr;
    // Runs when the reader throws as well, so a failed file still returns its recogniser to the
    // pool.
    ~Lease() { owner.give_back(std::move(ocr)); }
  } lease{*this, take_ocr()};
  // The values fill ReadOptions by position, so their order must follow its fields. The office
  // pointer is null when begin_run made no batch.
  return read(path, ReadOptions{keep_images, &avisos, lease.ocr.get(), log, office_.get()});
}

void GeneralConverter::begin_run(const std::vector<std::filesystem::path>& files) {
  // Dropped first, so that every early return below leaves no batch from an earlier run.
  office_.reset();
  std::vector<std::filesystem::path> legacy;
  for (const auto& file : files)
    if (!office_target_format(text::lower_extension(io::path_text(file.filename()))).empty()) legacy.push_back(file);
  // One file gains nothing from the batch: it pays the same start.
  if (legacy.size() < 2) return;
  const OfficeSetup setup;
  const auto office = find_office(setup.lookup);
  if (!office) return;  // each file then says what to install
  try {
    office_ = std::make_unique<OfficeBatch>(*office, legacy, setup.limit);
  } catch (const std::exception&) {
    // No private folder or thread: each file converts alone.
  }
}

void GeneralConverter::end_run() { office_.reset(); }

std::string_view GeneralConverter::display_name() const { return "el conversor general"; }

std::vector<std::string_view> readable_extensions() {
  std::vector<std::string_view> out;
  for (const Format& f : kFormats) out.push_back(f.extension);
  return out;
}

}  // namespace tolvane::general
