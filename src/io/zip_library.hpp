// libzip's and ISA-L's functions as this program calls them.
//
// Only packages (Word, Excel, PowerPoint, EPUB, ZIP...) need libzip, and with
// it the loader binds thousands of symbols of the cryptography library it
// depends on, about a millisecond of every process; ISA-L, which inflates
// their deflated members, would add a fifth of one. Where the build knows
// their files, both are therefore opened on the first package read;
// otherwise (and on Windows) they are linked as usual and the tables point
// straight at them.
#pragma once

#include <isa-l/igzip_lib.h>
#include <zip.h>

namespace tolvane::io {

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

struct InflateLibrary {
  decltype(&::isal_inflate_init) init;
  decltype(&::isal_inflate) inflate;
};

// The same for ISA-L.
const InflateLibrary& inflate_library();

#ifndef _WIN32
// Opens the libzip (or ISA-L) at `file` (a name for the loader or a path):
// how zip_library() and inflate_library() open them; exposed for tests.
ZipLibrary open_zip_library(const char* file);
InflateLibrary open_inflate_library(const char* file);
#endif

}  // namespace tolvane::io
