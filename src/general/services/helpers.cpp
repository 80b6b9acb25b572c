// Loading the helper libraries, and the readers that stand in for theirs.
//
// A helper is looked for only in one place, the library folder of the
// installation the running program belongs to (bin/../lib, or the program's
// own folder on Windows), and opened by its full path: never through the
// loader's search path nor the working directory, so what runs is what was
// installed with the program.
#include "general/services/helpers.hpp"

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/host.hpp"
#include "platform/library.hpp"
#include "io/disk.hpp"

namespace tolvane::general {

namespace {

// Empty when the program's own file cannot be known: a relative guess would
// load whatever lies under the working directory.
std::filesystem::path helper_file(std::string_view name) {
  const std::filesystem::path program = platform::program_file();
  if (!program.is_absolute()) return {};
  if constexpr (platform::kWindows) return program.parent_path() / ("tolvane-" + std::string(name) + ".dll");
  return program.parent_path().parent_path() / "lib" / ("libtolvane-" + std::string(name) + ".so");
}

// The module's entry, or null with `error` set.
const void* open_entry(const std::filesystem::path& file, std::string& error) {
  // Opened for good: the readers it hands over are used until the end.
  void* module = platform::open_library(file, error);
  if (module == nullptr) return nullptr;
  const void* entry = platform::library_symbol(module, "tolvane_helper");
  if (entry == nullptr) error = "no es una biblioteca auxiliar de Tolvane";
  return entry;
}

}  // namespace

const HelperEntry& load_helper(std::string_view name) {
  static std::mutex mutex;
  static std::map<std::string, const HelperEntry*, std::less<>> loaded;
  const std::lock_guard lock(mutex);
  if (const auto it = loaded.find(name); it != loaded.end()) return *it->second;

  const std::filesystem::path file = helper_file(name);
  if (file.empty())
    throw std::runtime_error("no se encuentra la carpeta del programa, donde están sus bibliotecas auxiliares");
  const std::string shown = io::path_text(file);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    throw std::runtime_error("falta la biblioteca auxiliar «" + shown +
                             "», que lee estos archivos: reinstale Tolvane");
  std::string error;
  const auto* entry = static_cast<const HelperEntry*>(open_entry(file, error));
  if (entry == nullptr)
    throw std::runtime_error("no se pudo cargar la biblioteca auxiliar «" + shown + "» (" + error +
                             "): reinstale Tolvane");
  if (entry->version != kHelperVersion)
    throw std::runtime_error("la biblioteca auxiliar «" + shown +
                             "» es de otra versión de Tolvane: reinstale Tolvane");
  loaded.emplace(std::string(name), entry);
  return *entry;
}

std::string read_image(const std::filesystem::path& path, const ReadOptions& options) {
  return load_helper("pictures").read(path, options);
}

std::string read_audio(const std::filesystem::path& path, const ReadOptions& options) {
  return load_helper("sound").read(path, options);
}

std::string read_msg(const std::filesystem::path& path, const ReadOptions& options) {
  return load_helper("ole").read(path, options);
}

}  // namespace tolvane::general
