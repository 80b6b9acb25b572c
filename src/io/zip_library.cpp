/*
 * Fills the tables of libzip and ISA-L functions that archive reading calls through. When
 * TOLVANE_LIBZIP_SONAME is defined, a library is opened at run time and its functions are looked
 * up by name; otherwise the tables take the addresses of the linked symbols. A run-time table is
 * handed out only after every lookup has succeeded. Each table is built on first use and then kept
 * in a function-local static.
 */
#include "io/zip_library.hpp"

#include <stdexcept>
#include <string>

#include "platform/library.hpp"

namespace tolvane::io {

#ifndef _WIN32

namespace {

// Binds a library's functions by name. Kept open for good: archives may be
// read until the end of the process. `what` names the library for the user
// ("la biblioteca ZIP").
class Binder {
 public:
  Binder(const char* file, const char* what) : file_(file), what_(what) {
    std::string why;
    module_ = platform::open_library(file, why);
    if (module_ == nullptr)
      throw std::runtime_error(std::string("no se pudo cargar ") + what + " (" + file + "): " +
                               (why.empty() ? "motivo desconocido" : why) + "; reinstale Tolvane");
  }

  // F is deduced from the table's field, so the pointer gets the type declared in the library's
  // header. Nothing ties `name` to that field: a wrong pairing still compiles.
  template <class F>
  void operator()(const char* name, F& out) {
    out = reinterpret_cast<F>(platform::library_symbol(module_, name));
    // A miss does not stop the binding, so finish() must run before the table is used.
    if (out == nullptr && missing_.empty()) missing_ = name;
  }

  // Throws, naming the first function missing, unless all were there.
  void finish() {
    if (missing_.empty()) return;
    // Closed only on failure: after a success the table's pointers lead into the library.
    platform::close_library(module_);
    throw std::runtime_error(std::string(what_) + " (" + file_ + ") no tiene «" + missing_ + "»: reinstale Tolvane");
  }

 private:
  const char* file_;
  const char* what_;
  void* module_ = nullptr;
  std::string missing_;
};

}  // namespace

ZipLibrary open_zip_library(const char* file) {
  Binder bind(file, "la biblioteca ZIP");
  ZipLibrary lib{};
  bind("zip_open", lib.open);
  bind("zip_discard", lib.discard);
  bind("zip_get_error", lib.get_error);
  bind("zip_get_num_entries", lib.get_num_entries);
  bind("zip_get_name", lib.get_name);
  bind("zip_name_locate", lib.name_locate);
  bind("zip_stat_init", lib.stat_init);
  bind("zip_stat_index", lib.stat_index);
  bind("zip_fopen_index", lib.fopen_index);
  bind("zip_fread", lib.fread);
  bind("zip_fclose", lib.fclose);
  bind("zip_file_get_error", lib.file_get_error);
  bind("zip_error_init_with_code", lib.error_init_with_code);
  bind("zip_error_strerror", lib.error_strerror);
  bind("zip_error_fini", lib.error_fini);
  bind("zip_error_code_zip", lib.error_code_zip);
  bind("zip_error_code_system", lib.error_code_system);
  bind("zip_error_system_type", lib.error_system_type);
  bind.finish();
  return lib;
}

InflateLibrary open_inflate_library(const char* file) {
  Binder bind(file, "la biblioteca de descompresión ISA-L");
  InflateLibrary lib{};
  bind("isal_inflate_init", lib.init);
  bind("isal_inflate", lib.inflate);
  bind.finish();
  return lib;
}

#endif

namespace {

#ifdef TOLVANE_LIBZIP_SONAME

// Both SONAME macros must be defined together, and not on Windows, where the open functions are
// not compiled.
ZipLibrary load() { return open_zip_library(TOLVANE_LIBZIP_SONAME); }
InflateLibrary load_inflate() { return open_inflate_library(TOLVANE_ISAL_SONAME); }

#else

InflateLibrary load_inflate() { return {&::isal_inflate_init, &::isal_inflate}; }

ZipLibrary load() {
  // Matched to the fields by position, so the order must follow ZipLibrary. The last three share
  // one signature, and swapping them would compile unnoticed.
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

const InflateLibrary& inflate_library() {
  // Separate from libzip's table: reading only stored members never gets here.
  static const InflateLibrary lib = load_inflate();
  return lib;
}

}  // namespace tolvane::io
