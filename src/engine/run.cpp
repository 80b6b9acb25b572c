#include "engine/run.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "engine/failure.hpp"
#include "engine/destination_names.hpp"
#include "engine/queue.hpp"
#include "general/services/stop.hpp"
#include "markdown/numbers.hpp"
#include "markdown/warning.hpp"
#include "postprocess/cleaner.hpp"
#include "postprocess/conventions.hpp"
#include "io/disk.hpp"
#include "text/names.hpp"
#include "text/unicode.hpp"
#include "io/xml.hpp"

namespace tolvane::engine {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGone = "el archivo ya no existe: se borró o se movió";

// A path as the log shows it: on one line, whatever its name holds.
std::string display(const fs::path& p) { return text::escape_controls(io::path_text(p)); }

// What one file of a parallel run tells its reporter, kept until every file
// before it has been told, so that the log reads as a sequential run's.
class FileLog final : public Reporter {
 public:
  void log(std::string_view line) override { entries_.push_back({Kind::log, std::string(line)}); }
  void set_status(std::string_view text) override { entries_.push_back({Kind::status, std::string(text)}); }
  void diagnostic(std::string_view description) override {
    entries_.push_back({Kind::diagnostic, std::string(description)});
  }
  // The run reports its own progress and end as each file is replayed.
  void set_progress(std::size_t, std::size_t) override {}
  void conversion_done(const RunCounts&) override {}
  // Nothing is asked once files are being converted.
  bool ask(std::string_view, std::string_view) override { return false; }

  void replay(Reporter& to) const {
    for (const auto& e : entries_) switch (e.kind) {
        case Kind::log: to.log(e.text); break;
        case Kind::status: to.set_status(e.text); break;
        case Kind::diagnostic: to.diagnostic(e.text); break;
      }
  }

 private:
  enum class Kind { log, status, diagnostic };
  struct Entry {
    Kind kind;
    std::string text;
  };
  std::vector<Entry> entries_;
};

// How far past the first file not yet reported a parallel run may start
// files: what waits to be reported is a few log lines per file, but it
// must not grow without end behind one slow file.
constexpr std::size_t kMaxAhead = 1024;

class Run {
 public:
  Run(const Engine& engine, const OutputFolder& output, const std::set<std::string>& bloqueados,
      Reporter& reporter, const Platform& platform, const UpToDate& up_to_date)
      : engine_(engine),
        output_(output),
        bloqueados_(bloqueados),
        reporter_(reporter),
        platform_(platform),
        up_to_date_(up_to_date) {}

  RunCounts all(const std::vector<std::string>& files, std::size_t jobs) {
    const std::size_t total = files.size();
    reporter_.set_progress(0, total);
    {
      // The general converter may work ahead on slow files of the run
      // (old Office files); what it started ends with the loop, whichever
      // way the loop ends.
      struct Ahead {
        general::DocumentConverter* converter;
        ~Ahead() {
          if (converter != nullptr) converter->end_run();
        }
      } ahead{engine_.md_converter.get()};
      jobs = std::clamp<std::size_t>(jobs, 1, std::max<std::size_t>(total, 1));
      if (ahead.converter != nullptr) {
        ahead.converter->files_at_once(jobs);
        std::vector<fs::path> paths;
        paths.reserve(total);
        for (const auto& f : files) {
          // A file that an update leaves as it is needs nothing made ahead.
          // Its .md is guessed by its first name: a wrong guess only costs
          // time, never changes what the run writes.
          if (up_to_date_) {
            const fs::path src = path_from_text(f);
            const std::string stem(text::stem_of(io::path_text(src.filename())));
            if (up_to_date_(f, destination_folder(src, output_.get()) / path_from_text(stem + ".md"))) continue;
          }
          paths.push_back(path_from_text(f));
        }
        ahead.converter->begin_run(paths);
      }
      if (jobs > 1 && total > 1) {
        parallel(files, jobs);
      } else {
        for (std::size_t i = 0; i < total; ++i) {
          // A stop asked for lets the file going on finish (or cuts its
          // slow work short); the files after it are left as they are.
          if (general::stop_requested()) {
            counts_.left += total - i;
            break;
          }
          finish(convert_file(files[i], i + 1, total, reporter_), i + 1, total);
        }
      }
    }
    const std::string summary = summary_line(counts_);
    if (counts_.left > 0) {
      reporter_.log("\n" + std::string(kStoppedLine) + ". " + summary);
      reporter_.set_status(std::string(kStoppedLine) + " — " + summary);
    } else {
      reporter_.log("\nListo. " + summary);
      reporter_.set_status("Terminado — " + summary);
    }
    reporter_.conversion_done(counts_);
    return counts_;
  }

 private:
  // Converts and writes one file, telling `reporter` what happens to it;
  // the run's counts and progress are left to finish().
  FileOutcome convert_file(const std::string& src_text, std::size_t position, std::size_t total,
                           Reporter& reporter) {
    const fs::path src = path_from_text(src_text);
    const std::string name = display(src.filename());
    const std::string tag = "[" + std::to_string(position) + "/" + std::to_string(total) + "]";
    reporter.set_status(tag + " " + name);
    reporter.log(tag + " Procesando: " + name);
    const auto start = std::chrono::steady_clock::now();
    FileOutcome outcome;
    outcome.source = src_text;
    general::begin_file_under_stop();
    try {
      if (convert_and_write(src_text, src, name, outcome, reporter)) {
        outcome.kind = FileOutcome::Kind::converted;
      } else {
        reporter.log(std::string(kFileIndent) + std::string(kNoTextLine));
        outcome.kind = FileOutcome::Kind::blank;
      }
    } catch (...) {
      const auto failure = std::current_exception();
      if (general::file_was_cut()) {
        // Not the file's failure: the user stopped the run in the middle of
        // it. Nothing of it was written.
        outcome.kind = FileOutcome::Kind::failed;
        outcome.stopped = true;
        outcome.output.clear();
        outcome.bytes = 0;
        outcome.error = general::kStoppedMessage;
        reporter.log("   ⚠ Se detuvo a medias: no se genera archivo.");
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return outcome;
      }
      // Whatever a reader made of a file that went away under it ("not a
      // valid document", say), the user needs to hear that it is gone.
      std::error_code ec;
      const bool gone = fs::symlink_status(src, ec).type() == fs::file_type::not_found;
      outcome.kind = FileOutcome::Kind::failed;
      outcome.output.clear();
      outcome.bytes = 0;
      outcome.error = gone ? std::string(kGone) : failure_message(failure);
      reporter.log(std::string(kFileIndent) + error_line(name, outcome.error));
      reporter.diagnostic(failure_description(src_text, failure));
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
  }

  // The file is counted and its end reported, in queue order.
  void finish(const FileOutcome& outcome, std::size_t position, std::size_t total) {
    if (outcome.stopped) ++counts_.left;
    else if (outcome.skipped) ++counts_.skipped;
    else switch (outcome.kind) {
      case FileOutcome::Kind::converted: ++counts_.ok; break;
      case FileOutcome::Kind::blank: ++counts_.vacios; break;
      case FileOutcome::Kind::failed: ++counts_.failed; break;
    }
    reporter_.file_outcome(outcome);
    reporter_.file_finished(counts_);
    reporter_.set_progress(position, total);
  }

  // Up to `jobs` files at once, on as many threads, with exactly the
  // results of a sequential run. What ties one file to another is a name:
  // a file takes its second name only when an earlier one was written at
  // its first, and pictures are named after the .md. So a file waits for
  // the last earlier file that could write any name it might write or
  // read (see names_touched); the others run freely. Each file's log is
  // held and given to the reporter in queue order as soon as every file
  // before it has been given; the counts and the report follow that order.
  void parallel(const std::vector<std::string>& files, std::size_t jobs) {
    const std::size_t total = files.size();
    // Libraries that set themselves up on first use must do it once, here,
    // before two files can reach them at the same moment.
    io::prepare_xml_for_threads();

    std::vector<std::vector<std::size_t>> unblocks(total);
    std::vector<std::size_t> waits_for(total, 0);
    {
      const std::string output = output_.get();
      RealFolders folders;
      std::vector<Bases> bases;
      bases.reserve(total);
      NameFamilies families;
      for (std::size_t i = 0; i < total; ++i) {
        bases.push_back(bases_of(files[i], output, folders));
        families.add(bases.back());
      }
      std::unordered_map<std::string, std::size_t> last;
      for (std::size_t i = 0; i < total; ++i)
        for (const std::string& name : names_touched(bases[i], families)) {
          const auto [it, first] = last.try_emplace(name, i);
          if (first || it->second == i) continue;
          auto& after = unblocks[it->second];
          if (after.empty() || after.back() != i) {
            after.push_back(i);
            ++waits_for[i];
          }
          it->second = i;
        }
    }

    struct Done {
      FileLog log;
      FileOutcome outcome;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::size_t> ready;
    for (std::size_t i = 0; i < total; ++i)
      if (waits_for[i] == 0) ready.insert(i);
    std::vector<std::unique_ptr<Done>> done(total);
    std::size_t started = 0;
    std::size_t reported = 0;
    std::exception_ptr broken;

    auto work = [&] {
      std::unique_lock lock(mutex);
      for (;;) {
        changed.wait(lock, [&] {
          return broken || started == total || (!ready.empty() && *ready.begin() < reported + kMaxAhead);
        });
        if (broken || started == total) return;
        const std::size_t i = *ready.begin();
        ready.erase(ready.begin());
        ++started;
        lock.unlock();
        try {
          auto d = std::make_unique<Done>();
          d->outcome = convert_file(files[i], i + 1, total, d->log);
          lock.lock();
          done[i] = std::move(d);
          for (const std::size_t next : unblocks[i])
            if (--waits_for[next] == 0) ready.insert(next);
          while (reported < total && done[reported]) {
            const auto d_next = std::move(done[reported]);
            ++reported;
            struct Group {
              Reporter& r;
              explicit Group(Reporter& to) : r(to) { r.begin_group(); }
              ~Group() { r.end_group(); }
            } group(reporter_);
            d_next->log.replay(reporter_);
            finish(d_next->outcome, reported, total);
          }
        } catch (...) {
          if (!lock.owns_lock()) lock.lock();
          if (!broken) broken = std::current_exception();
        }
        changed.notify_all();
      }
    };
    {
      // The calling thread is one of the workers. A thread the system
      // refuses only makes the run go with fewer.
      std::vector<std::jthread> workers;
      workers.reserve(jobs - 1);
      try {
        for (std::size_t k = 1; k < jobs; ++k) workers.emplace_back(work);
      } catch (const std::system_error&) {
      }
      work();
    }
    if (broken) std::rethrow_exception(broken);
  }

  // Each folder of a run, as it is once links are followed; looked up once.
  class RealFolders {
   public:
    const fs::path& operator()(const fs::path& dir) {
      const auto [it, added] = known_.try_emplace(dir.native());
      if (added) {
        const fs::path absolute = fs::absolute(dir.empty() ? fs::path(".") : dir).lexically_normal();
        std::error_code ec;
        fs::path real = fs::weakly_canonical(absolute, ec);
        it->second = ec ? absolute : std::move(real);
      }
      return it->second;
    }

   private:
    std::unordered_map<std::string, fs::path> known_;
  };

  // What a file's names are made from: its destination folder (links
  // followed) and its .md's first and second stem, as keys (see path_key),
  // with the picture prefixes of both; and the source itself.
  struct Bases {
    std::string folder;
    std::string md[2];
    std::string prefix[2];
    std::string source;
    std::string source_pictures;  // the prefix whose picture the source may be
  };

  Bases bases_of(const std::string& src_text, const std::string& output, RealFolders& real_folder) const {
    const fs::path src = path_from_text(src_text);
    const fs::path dest_dir = real_folder(destination_folder(src, output));
    const std::string src_name = io::path_text(src.filename());
    const std::string stem(text::stem_of(src_name));
    const std::string folder = io::path_text(dest_dir);
    Bases b;
    b.folder = platform_.path_key(folder) + "\n";
    const std::string stems[2] = {stem, second_stem(stem, src_name)};
    for (int k = 0; k < 2; ++k) {
      b.md[k] = platform_.path_key(stems[k]);
      b.prefix[k] = platform_.path_key(postprocess::image_prefix(stems[k] + ".md"));
    }
    const fs::path src_dir = real_folder(src.parent_path());
    b.source = platform_.path_key(io::path_text(src_dir / src.filename()));
    if (src_dir.filename() == postprocess::ASSETS_REL) {
      // "informe_img01.png" was written for "informe.md".
      const std::size_t img = stem.rfind("_img");
      if (img != std::string::npos && img + 4 < stem.size() &&
          stem.find_first_not_of("0123456789", img + 4) == std::string::npos)
        b.source_pictures = platform_.path_key(io::path_text(src_dir.parent_path())) + "\n" +
                            platform_.path_key(stem.substr(0, img));
    }
    return b;
  }

  // The names of a run that numbering can grow from: every second stem
  // (only second names are numbered) and every picture prefix, per folder.
  class NameFamilies {
   public:
    void add(const Bases& b) {
      seconds_.insert(b.folder + b.md[1]);
      for (const auto& p : b.prefix) prefixes_.insert(b.folder + p);
    }
    bool has_second(const std::string& key) const { return seconds_.count(key) > 0; }
    bool has_prefix(const std::string& key) const { return prefixes_.count(key) > 0; }

   private:
    std::unordered_set<std::string> seconds_;
    std::unordered_set<std::string> prefixes_;
  };

  // The names a file may write or read, as keys. Two files that share none
  // cannot change each other's results:
  //  - its .md under its first and second stem; a numbered name
  //    ("informe_docx_3") is one of the family of its second stem, so a file
  //    whose own stem is some second stem followed by run numbers joins that
  //    family too;
  //  - its picture prefixes, with the families of the prefixes its own ones
  //    can be numbered from;
  //  - the source itself, which an earlier file may have written (as a .md,
  //    or as a picture in an assets folder).
  // Folders are compared once links are followed, so that two ways to one
  // folder are one folder.
  static std::vector<std::string> names_touched(const Bases& b, const NameFamilies& families) {
    std::vector<std::string> names;
    const auto with_families = [&](const std::string& kind, const std::string& base, bool of_prefix) {
      names.push_back(kind + b.folder + base);
      std::string_view rest = base;
      while (const auto shorter = without_number(rest)) {
        rest = *shorter;
        const std::string key = b.folder + std::string(rest);
        if (of_prefix ? families.has_prefix(key) : families.has_second(key)) names.push_back(kind + key);
      }
    };
    for (const auto& m : b.md) with_families("md\n", m, false);
    for (const auto& p : b.prefix) with_families("img\n", p, true);
    names.push_back("md\n" + b.source);
    if (!b.source_pictures.empty()) names.push_back("img\n" + b.source_pictures);
    return names;
  }

  static fs::path destination_folder(const fs::path& src, const std::string& output) {
    fs::path dest_dir = output.empty() ? src.parent_path() : path_from_text(output);
    if (dest_dir.empty()) dest_dir = ".";
    return dest_dir;
  }

  // Returns false for a blank result (nothing written); throws on failure.
  // `outcome` learns the converter, the warnings and what was written.
  bool convert_and_write(const std::string& src_text, const fs::path& src, const std::string& name,
                         FileOutcome& outcome, Reporter& reporter) {
    const fs::path dest_dir = destination_folder(src, output_.get());  // read once per file
    io::make_dirs(dest_dir);

    const std::string src_name = io::path_text(src.filename());
    const std::string stem(text::stem_of(src_name));
    fs::path dest_path = dest_dir / path_from_text(stem + ".md");
    if (written(dest_path)) {
      const std::string second = second_stem(stem, src_name);
      dest_path = dest_dir / path_from_text(second + ".md");
      for (unsigned n = 2; written(dest_path); ++n) dest_path = dest_dir / path_from_text(numbered(second, n) + ".md");
      reporter.log("   ⚠ Ya existía un .md con ese nombre; se guarda como " +
                    display(dest_path.filename()));
    }
    if (same_file(dest_path, src)) throw std::runtime_error("el destino sería el propio archivo de origen");
    std::error_code ec;
    if (fs::is_directory(dest_path, ec))
      throw std::runtime_error("«" + display(dest_path.filename()) +
                               "» ya existe y es una carpeta, no un archivo. Renómbrala o elige "
                               "otra carpeta de salida");

    postprocess::Warnings avisos;
    if (bloqueados_.count(src_text))
      avisos.push_back(name + " estaba abierto en Office al convertirlo: esta copia puede no "
                              "incluir los últimos cambios");
    // Only a regular file is read: a device would never end and a pipe
    // would wait for ever. Checked at the file's turn, since anything may
    // have happened to it since it was queued.
    io::check_regular_file(src);
    if (up_to_date_ && up_to_date_(src_text, dest_path)) {
      // Left as it is, but its names are taken as if it were written now.
      const std::string prefijo = picture_prefix(dest_dir, dest_path);
      {
        const std::lock_guard lock(escritos_mutex_);
        escritos_.insert(key(dest_path));
        prefixes_.insert(prefix_key(dest_dir, prefijo));
      }
      outcome.skipped = true;
      outcome.output = io::path_text(fs::weakly_canonical(dest_path));
      outcome.bytes = fs::file_size(dest_path);
      reporter.log(std::string(kFileIndent) + skipped_line(outcome.output));
      return true;
    }
    if (has_lock_file_name(src_name) && is_office_lock_file(src_name, fs::file_size(src)))
      throw std::runtime_error("es un archivo de bloqueo de Office, no un documento");
    const std::string prefijo = picture_prefix(dest_dir, dest_path);
    ConversionResult result = convert_one(engine_, src, dest_dir, prefijo, reporter, &outcome.route);
    // A reader may have taken the stop of some slow part for a part it
    // could do without; the file is not whole all the same.
    if (general::file_was_cut()) throw std::runtime_error(general::kStoppedMessage);
    for (auto& warning : result.avisos) avisos.push_back(std::move(warning));
    std::string cleaned = postprocess::clean_markdown(result.text);
    // Large results are held once, not three times: the converter's text is
    // no longer needed once it is cleaned.
    std::string().swap(result.text);
    outcome.warnings = avisos;
    if (text::is_blank(cleaned)) return false;

    // The warning comments go on top of the text as it is written, not by
    // moving a large text along to make room for them.
    std::string head;
    if (!avisos.empty()) {
      for (const auto& warning : avisos) {
        head += markdown::warning_comment(warning);
        head += '\n';
        reporter.log(std::string(kFileIndent) + warning_line(warning));
      }
      head += '\n';
    }
    if (platform_.windows) {
      head = platform_.line_ends(head);
      cleaned = platform_.line_ends(cleaned);
    }

    io::write_file(dest_path, {head, cleaned});
    const std::uintmax_t size = fs::file_size(dest_path);
    if (size == 0) throw std::runtime_error("el archivo se escribió vacío");
    {
      const std::lock_guard lock(escritos_mutex_);
      escritos_.insert(key(dest_path));
      prefixes_.insert(prefix_key(dest_dir, prefijo));
    }
    const fs::path canonical = fs::weakly_canonical(dest_path);
    outcome.output = io::path_text(canonical);
    outcome.bytes = size;
    reporter.log(std::string(kFileIndent) + saved_line(size, outcome.output));
    return true;
  }

  // Whether a file of this run was written at `dest`.
  bool written(const fs::path& dest) const {
    const std::string k = key(dest);
    const std::lock_guard lock(escritos_mutex_);
    return escritos_.count(k) > 0;
  }

  // The prefix of the pictures of `dest`: its stem's slug, or, when a file
  // written in this run to the same folder already used that prefix
  // ("a b.md" and "a+b.md" both give "a_b"), the same numbered.
  std::string picture_prefix(const fs::path& dest_dir, const fs::path& dest) const {
    const std::string base = postprocess::image_prefix(io::path_text(dest.filename()));
    const std::lock_guard lock(escritos_mutex_);
    std::string prefix = base;
    for (unsigned n = 2; prefixes_.count(prefix_key(dest_dir, prefix)) > 0; ++n) prefix = numbered(base, n);
    return prefix;
  }

  std::string prefix_key(const fs::path& dest_dir, const std::string& prefix) const {
    return key(dest_dir) + "\n" + platform_.path_key(prefix);
  }

  // How destinations of this run are compared: absolute, and without regard
  // to letter case on Windows.
  std::string key(const fs::path& p) const {
    return platform_.path_key(io::path_text(fs::absolute(p).lexically_normal()));
  }

  // Whether writing `dest` would replace the source: the same path once links
  // are followed, or (when it exists) the same file by another name, as a
  // hard link or a disk that ignores letter case makes it.
  bool same_file(const fs::path& dest, const fs::path& src) const {
    std::error_code ec;
    if (fs::exists(dest, ec) && fs::equivalent(dest, src, ec)) return true;
    return platform_.path_key(io::path_text(fs::weakly_canonical(dest))) ==
           platform_.path_key(io::path_text(fs::weakly_canonical(src)));
  }

  const Engine& engine_;
  const OutputFolder& output_;
  const std::set<std::string>& bloqueados_;
  Reporter& reporter_;
  const Platform& platform_;
  const UpToDate& up_to_date_;
  RunCounts counts_;
  // The files written so far; files running at once that could meet here
  // never run at once (see parallel), the lock only keeps the set whole.
  mutable std::mutex escritos_mutex_;
  std::unordered_set<std::string> escritos_;
  // The picture prefixes of the files written so far, with their folders.
  std::unordered_set<std::string> prefixes_;
};

}  // namespace

RunCounts convert_all(Engine& engine, const std::vector<std::string>& files,
                      const OutputFolder& output, const std::set<std::string>& bloqueados,
                      Reporter& reporter, const Platform& platform, std::size_t jobs,
                      const UpToDate& up_to_date) {
  return Run(engine, output, bloqueados, reporter, platform, up_to_date).all(files, jobs);
}

std::string skipped_line(const std::string& path) {
  return "↷ Al día, no se convierte de nuevo: " + text::escape_controls(path);
}

std::string saved_line(std::uintmax_t bytes, const std::string& path) {
  return "✅ Guardado (" + markdown::with_thousands(bytes) + " bytes) en: " + text::escape_controls(path);
}

std::string error_line(const std::string& name, const std::string& reason) {
  return "❌ Error con " + name + ": " + reason;
}

std::string warning_line(const std::string& warning) { return "⚠ " + text::escape_controls(warning); }

std::string summary_line(const RunCounts& c) {
  std::string line = "Convertidos: " + std::to_string(c.ok) + "  |  Sin texto: " + std::to_string(c.vacios) +
                     "  |  Con error: " + std::to_string(c.failed);
  if (c.skipped > 0) line += "  |  Al día: " + std::to_string(c.skipped);
  if (c.left > 0) line += "  |  Sin convertir: " + std::to_string(c.left);
  return line;
}

std::string completion_text(const RunCounts& c) {
  std::string out = "Archivos convertidos correctamente: " + std::to_string(c.ok) + "\n";
  if (c.vacios > 0) out += "Sin texto extraíble: " + std::to_string(c.vacios) + "\n";
  out += "Con errores: " + std::to_string(c.failed);
  if (c.skipped > 0) out += "\nAl día: " + std::to_string(c.skipped);
  if (c.left > 0) out += "\nSin convertir: " + std::to_string(c.left);
  return out;
}

}  // namespace tolvane::engine
