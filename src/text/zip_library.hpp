// libzip's functions as this program calls them.
//
// Only packages (Word, Excel, PowerPoint, EPUB, ZIP...) need libzip, and with
// it the loader binds thousands of symbols of the cryptography library it
// depends on, about a millisecond of every process. Where the build knows
// its file, libzip is therefore opened on the first package read; otherwise
// (and on Windows) it is linked as usual and the table points straight at it.
#pragma once

#include <zip.h>

namespace tolvane::text {

struct ZipLibrary {
  decltype(&::zip_open) open;
  decltype(&::zip_discard) discard;
  decltype(&::zip_get_error) get_error;
  decltype(&::zip_get_num_entries) get_num_entries;
  decltype(&::zip_get_name) get_name;
  decltype(&::zip_name_locate) name_locate;
  decltype(&::zip_stat_init) stat_init;
  decltype(&::zip_stat_index) stat_index;
  decltype(&::zip_fopen_index) fopen_index;
  decltype(&::zip_fread) fread;
  decltype(&::zip_fclose) fclose;
  decltype(&::zip_file_get_error) file_get_error;
  decltype(&::zip_error_init_with_code) error_init_with_code;
  decltype(&::zip_error_strerror) error_strerror;
  decltype(&::zip_error_fini) error_fini;
  decltype(&::zip_error_code_zip) error_code_zip;
  decltype(&::zip_error_code_system) error_code_system;
  decltype(&::zip_error_system_type) error_system_type;
};

// Loaded once, on the first call, by any thread. When libzip cannot be
// opened it throws std::runtime_error with the loader's reason: not a
// ZipError, which callers take for a damaged package.
const ZipLibrary& zip_library();

#ifndef _WIN32
// Opens the libzip at `file` (a name for the loader or a path): how
// zip_library() opens it; exposed for tests.
ZipLibrary open_zip_library(const char* file);
#endif

}  // namespace tolvane::text
