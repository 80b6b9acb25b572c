// The batch run: every queued file converted in turn and written as
// Markdown, one file's failure never stopping the others.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"
#include "engine/host_rules.hpp"
#include "engine/reporter.hpp"

namespace tolvane::engine {

// The output folder: empty for "beside each source". The user may choose
// another while a run is going; the run reads it once at the start of each
// file, so a change applies from the next file and is never seen half made.
class OutputFolder {
 public:
  OutputFolder() = default;
  explicit OutputFolder(std::string folder) : folder_(std::move(folder)) {}
  std::string get() const {
    std::lock_guard lock(mutex_);
    return folder_;
  }
  void set(std::string folder) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
  }

 private:
  mutable std::mutex mutex_;
  std::string folder_;
};

// Converts the run's copy of the queue, in order, on the calling thread (the
// window calls it on a worker). For each file: the destination (the output
// folder or the source's own; a second source mapping to a name already
// written in this run gets stem_ext.md; never the source itself, never over
// a folder), the routing with the pictures named after that .md, the cleaner, the warning comments on top (the
// Office warning first for files in `bloqueados`), and a write through a
// temporary file beside the destination renamed over it. Everything is
// reported through `reporter`, ending with the summary and conversion_done.
// With `jobs` above 1, up to that many files are converted at once on
// threads of the run's own, with the same results, log, counts and order
// as one at a time; the output folder must not change during such a run,
// and the engine's converters must take calls from several threads. The
// run changes the engine: its general converter learns the run's files and
// how many go at once (a Session runs one at a time).
//
// `up_to_date`, when given, is asked of each file once its .md's name is
// chosen, exactly as a full run chooses it: true leaves that .md as it is,
// logged and counted as skipped, and its names count as written in this
// run, so that the files after it take the same names as in a full run.
using UpToDate = std::function<bool(const std::string& source, const std::filesystem::path& md)>;
RunCounts convert_all(Engine& engine, const std::vector<std::string>& files,
                      const OutputFolder& output, const std::set<std::string>& bloqueados,
                      Reporter& reporter, const Platform& platform = Platform::host(),
                      std::size_t jobs = 1, const UpToDate& up_to_date = {});

// The lines the log gives the end of one file, without the indent that
// sets them under the file's own line; the window's rows repeat them.
inline constexpr std::string_view kFileIndent = "   ";
// "↷ Al día, no se convierte de nuevo: /ruta/informe.md", for a skipped file.
std::string skipped_line(const std::string& path);
inline constexpr std::string_view kNoTextLine =
    "⚠ Sin texto extraíble (¿escaneado o imagen sin OCR?). No se genera archivo.";
// "✅ Guardado (1,234 bytes) en: /ruta/informe.md"
std::string saved_line(std::uintmax_t bytes, const std::string& path);
// "❌ Error con informe.pdf: el motivo"
std::string error_line(const std::string& name, const std::string& reason);
// "⚠ la advertencia", on one line whatever it holds.
std::string warning_line(const std::string& warning);

// What the log and the status say of a run stopped by its user, before
// its summary.
inline constexpr std::string_view kStoppedLine = "Conversión detenida";

// "Convertidos: 3  |  Sin texto: 1  |  Con error: 0", and
// "  |  Al día: 4" after it when files were skipped, "  |  Sin convertir: 5"
// when a stop left files.
std::string summary_line(const RunCounts& counts);

// The text of the completion box: converted, blank (only when some were)
// and failed counts, one per line, and the files left by a stop when there
// were any.
std::string completion_text(const RunCounts& counts);

}  // namespace tolvane::engine
