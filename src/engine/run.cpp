#include "engine/run.hpp"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "engine/failure.hpp"
#include "postprocess/cleaner.hpp"
#include "text/files.hpp"
#include "text/names.hpp"
#include "text/unicode.hpp"

namespace tolvane::engine {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGone = "el archivo ya no existe: se borró o se movió";

// A path as the log shows it: on one line, whatever its name holds.
std::string display(const fs::path& p) { return text::escape_controls(text::path_text(p)); }

class Run {
 public:
  Run(const Engine& engine, const OutputFolder& output, const std::set<std::string>& bloqueados,
      Reporter& reporter, const Platform& platform)
      : engine_(engine),
        output_(output),
        bloqueados_(bloqueados),
        reporter_(reporter),
        platform_(platform) {}

  RunCounts all(const std::vector<std::string>& files) {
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
      if (ahead.converter != nullptr) {
        std::vector<fs::path> paths;
        paths.reserve(total);
        for (const auto& f : files) paths.push_back(path_from_text(f));
        ahead.converter->begin_run(paths);
      }
      for (std::size_t i = 0; i < total; ++i) one(files[i], i + 1, total);
    }
    const std::string summary = resumen(counts_);
    reporter_.log("\nListo. " + summary);
    reporter_.set_status("Terminado — " + summary);
    reporter_.conversion_done(counts_);
    return counts_;
  }

 private:
  void one(const std::string& src_text, std::size_t position, std::size_t total) {
    const fs::path src = path_from_text(src_text);
    const std::string name = display(src.filename());
    const std::string tag = "[" + std::to_string(position) + "/" + std::to_string(total) + "]";
    reporter_.set_status(tag + " " + name);
    reporter_.log(tag + " Procesando: " + name);
    const auto start = std::chrono::steady_clock::now();
    FileOutcome outcome;
    outcome.source = src_text;
    try {
      if (convert_and_write(src_text, src, name, outcome)) {
        outcome.kind = FileOutcome::Kind::converted;
      } else {
        reporter_.log("   ⚠ Sin texto extraíble (¿escaneado o imagen sin OCR?). No se genera archivo.");
        outcome.kind = FileOutcome::Kind::blank;
        ++counts_.vacios;
      }
    } catch (...) {
      const auto failure = std::current_exception();
      // Whatever a reader made of a file that went away under it ("not a
      // valid document", say), the user needs to hear that it is gone.
      std::error_code ec;
      const bool gone = fs::symlink_status(src, ec).type() == fs::file_type::not_found;
      outcome.kind = FileOutcome::Kind::failed;
      outcome.output.clear();
      outcome.bytes = 0;
      outcome.error = gone ? std::string(kGone) : failure_message(failure);
      reporter_.log("   ❌ Error con " + name + ": " + outcome.error);
      reporter_.diagnostic(failure_description(src_text, failure));
      ++counts_.failed;
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    reporter_.file_outcome(outcome);
    reporter_.file_finished(counts_);
    reporter_.set_progress(position, total);
  }

  // Returns false for a blank result (nothing written); throws on failure.
  // `outcome` learns the converter, the warnings and what was written.
  bool convert_and_write(const std::string& src_text, const fs::path& src, const std::string& name,
                         FileOutcome& outcome) {
    const std::string output = output_.get();  // once per file
    fs::path dest_dir = output.empty() ? src.parent_path() : path_from_text(output);
    if (dest_dir.empty()) dest_dir = ".";
    text::make_dirs(dest_dir);

    const std::string src_name = text::path_text(src.filename());
    const std::string stem(text::stem_of(src_name));
    fs::path dest_path = dest_dir / path_from_text(stem + ".md");
    if (escritos_.count(key(dest_path))) {
      const std::string_view ext = text::extension_of(src_name);
      dest_path = dest_dir / path_from_text(stem + "_" + std::string(ext.substr(ext.empty() ? 0 : 1)) + ".md");
      reporter_.log("   ⚠ Ya existía un .md con ese nombre; se guarda como " +
                    display(dest_path.filename()));
    }
    if (same_file(dest_path, src)) throw std::runtime_error("el destino sería el propio archivo de origen");
    std::error_code ec;
    if (fs::is_directory(dest_path, ec))
      throw std::runtime_error("«" + display(dest_path.filename()) +
                               "» ya existe y es una carpeta, no un archivo. Renómbrala o elige "
                               "otra carpeta de salida");

    postprocess::Avisos avisos;
    if (bloqueados_.count(src_text))
      avisos.push_back(name + " estaba abierto en Office al convertirlo: esta copia puede no "
                              "incluir los últimos cambios");
    // Only a regular file is read: a device would never end and a pipe
    // would wait for ever. Checked at the file's turn, since anything may
    // have happened to it since it was queued.
    text::check_regular_file(src);
    const std::string prefijo = postprocess::prefijo_imagenes(text::path_text(dest_path.filename()));
    ConversionResult result = convert_one(engine_, src, dest_dir, prefijo, reporter_, &outcome.route);
    for (auto& aviso : result.avisos) avisos.push_back(std::move(aviso));
    std::string texto = postprocess::clean_markdown(result.texto);
    // Large results are held once, not three times: the converter's text is
    // no longer needed once it is cleaned.
    std::string().swap(result.texto);
    outcome.warnings = avisos;
    if (text::is_blank(texto)) return false;

    // The warning comments go on top of the text as it is written, not by
    // moving a large text along to make room for them.
    std::string head;
    if (!avisos.empty()) {
      for (const auto& aviso : avisos) {
        head += postprocess::comentario_advertencia(aviso);
        head += '\n';
        reporter_.log("   ⚠ " + text::escape_controls(aviso));
      }
      head += '\n';
    }
    if (platform_.windows) {
      head = platform_.line_ends(head);
      texto = platform_.line_ends(texto);
    }

    text::write_file(dest_path, {head, texto});
    const std::uintmax_t size = fs::file_size(dest_path);
    if (size == 0) throw std::runtime_error("el archivo se escribió vacío");
    escritos_.insert(key(dest_path));
    const fs::path written = fs::weakly_canonical(dest_path);
    outcome.output = text::path_text(written);
    outcome.bytes = size;
    reporter_.log("   ✅ Guardado (" + con_miles(size) + " bytes) en: " + display(written));
    ++counts_.ok;
    return true;
  }

  // How destinations of this run are compared: absolute, and without regard
  // to letter case on Windows.
  std::string key(const fs::path& p) const {
    return platform_.path_key(text::path_text(fs::absolute(p).lexically_normal()));
  }

  // Whether writing `dest` would replace the source: the same path once links
  // are followed, or (when it exists) the same file by another name, as a
  // hard link or a disk that ignores letter case makes it.
  bool same_file(const fs::path& dest, const fs::path& src) const {
    std::error_code ec;
    if (fs::exists(dest, ec) && fs::equivalent(dest, src, ec)) return true;
    return platform_.path_key(text::path_text(fs::weakly_canonical(dest))) ==
           platform_.path_key(text::path_text(fs::weakly_canonical(src)));
  }

  const Engine& engine_;
  const OutputFolder& output_;
  const std::set<std::string>& bloqueados_;
  Reporter& reporter_;
  const Platform& platform_;
  RunCounts counts_;
  std::unordered_set<std::string> escritos_;
};

}  // namespace

RunCounts convert_all(const Engine& engine, const std::vector<std::string>& files,
                      const OutputFolder& output, const std::set<std::string>& bloqueados,
                      Reporter& reporter, const Platform& platform) {
  return Run(engine, output, bloqueados, reporter, platform).all(files);
}

std::string resumen(const RunCounts& c) {
  return "Convertidos: " + std::to_string(c.ok) + "  |  Sin texto: " + std::to_string(c.vacios) +
         "  |  Con error: " + std::to_string(c.failed);
}

std::string texto_fin(const RunCounts& c) {
  std::string out = "Archivos convertidos correctamente: " + std::to_string(c.ok) + "\n";
  if (c.vacios > 0) out += "Sin texto extraíble: " + std::to_string(c.vacios) + "\n";
  out += "Con errores: " + std::to_string(c.failed);
  return out;
}

std::string con_miles(std::uintmax_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace tolvane::engine
