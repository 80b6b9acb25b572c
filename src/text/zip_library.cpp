/*
 * Fills one table of libzip function pointers and hands out a reference to it. With
 * TOLVANE_LIBZIP_SONAME defined, load() opens that library at run time and looks up every symbol
 * by name; without it, load() takes the addresses of the linked functions. Both ways end in the
 * static inside zip_library(), so callers use the table alike whichever was built.
 */
#include "text/zip_library.hpp"

#include <stdexcept>
#include <string>

#include "platform/library.hpp"

namespace tolvane::text {

#ifndef _WIN32

namespace {

// F is deduced from the table's field, so each symbol gets the type libzip's header declares for
// it. Only the first missing name is kept for the message.
template <class F>
void take(void* module, const char* name, F& out, std::string& missing) {
  out = reinterpret_cast<F>(platform::library_symbol(module, name));
  if (out == nullptr && missing.empty()) missing = name;
}

}  // namespace

ZipLibrary open_zip_library(const char* file) {
  // Kept open for good: archives may be read until the end of the process.
  std::string why;
  void* module = platform::open_library(file, why);
  if (module == nullptr)
    throw std::runtime_error(std::string("no se pudo cargar la biblioteca ZIP (") + file + "): " +
                             (why.empty() ? "motivo desconocido" : why) + "; reinstale Tolvane");
  ZipLibrary lib{};
  std::string missing;
  take(module, "zip_open", lib.open, missing);
  take(module, "zip_discard", lib.discard, missing);
  take(module, "zip_get_error", lib.get_error, missing);
  take(module, "zip_get_num_entries", lib.get_num_entries, missing);
  take(module, "zip_get_name", lib.get_name, missing);
  take(module, "zip_name_locate", lib.name_locate, missing);
  take(module, "zip_stat_init", lib.stat_init, missing);
  take(module, "zip_stat_index", lib.stat_index, missing);
  take(module, "zip_fopen_index", lib.fopen_index, missing);
  take(module, "zip_fread", lib.fread, missing);
  take(module, "zip_fclose", lib.fclose, missing);
  take(module, "zip_file_get_error", lib.file_get_error, missing);
  take(module, "zip_error_init_with_code", lib.error_init_with_code, missing);
  take(module, "zip_error_strerror", lib.error_strerror, missing);
  take(module, "zip_error_fini", lib.error_fini, missing);
  take(module, "zip_error_code_zip", lib.error_code_zip, missing);
  take(module, "zip_error_code_system", lib.error_code_system, missing);
  take(module, "zip_error_system_type", lib.error_system_type, missing);
  // Checked once, after all the lookups, so a table with a null entry is never returned. The
  // module is closed first because the throw would otherwise lose its only handle.
  if (!missing.empty()) {
    platform::close_library(module);
    throw std::runtime_error(std::string("la biblioteca ZIP (") + file + ") no tiene «" + missing +
                             "»: reinstale Tolvane");
  }
  return lib;
}

#endif

namespace {

#ifdef TOLVANE_LIBZIP_SONAME

ZipLibrary load() { return open_zip_library(TOLVANE_LIBZIP_SONAME); }

#else

ZipLibrary load() {
  // Filled by position: the order must be that of ZipLibrary's fields. Neighbours of the same
  // signature, such as zip_error_code_zip and zip_error_code_system, would compile even if
  // swapped.
  return {&::zip_open,           &::zip_discard,        &::zip_get_error,
          &::zip_get_num_entries, &::zip_get_name,       &::zip_name_locate,
          &::zip_stat_init,      &::zip_stat_index,     &::zip_fopen_index,
          &::zip_fread,          &::zip_fclose,         &::zip_file_get_error,
          &::zip_error_init_with_code, &::zip_error_strerror, &::zip_error_fini,
          &::zip_error_code_zip, &::zip_error_code_system, &::zip_error_system_type};
}

#endif

}  // namespace

const ZipLibrary& zip_library() {
  // A failed load throws out of the initialiser and is tried again next time.
  static const ZipLibrary lib = load();
  return lib;
}

}  // namespace tolvane::text
