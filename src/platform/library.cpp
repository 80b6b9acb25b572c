/*
 * Finds the running program's file and looks up symbols in shared libraries, through the Windows
 * loader or through dlopen. open_library hands out the loader's handle as an opaque pointer, which
 * library_symbol and close_library take back.
 */
#include "platform/library.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tolvane::platform {

namespace fs = std::filesystem;

#ifdef _WIN32

fs::path program_file() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A return equal to the buffer size means the path was cut short, so the buffer doubles, from
    // 260 to 520 characters and so on, until the path fits.
    if (n < buffer.size()) return fs::path(buffer.substr(0, n));
    buffer.resize(buffer.size() * 2);
  }
}

void* open_library(const fs::path& file, std::string& error) {
  HMODULE module = ::LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) error = "código de error " + std::to_string(::GetLastError());
  return reinterpret_cast<void*>(module);
}

void* library_symbol(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void close_library(void* library) { ::FreeLibrary(static_cast<HMODULE>(library)); }

void* loaded_symbol(const char*, const char*) { return nullptr; }

#else

fs::path program_file() {
  std::error_code ec;
  auto program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return program;
}

void* open_library(const fs::path& file, std::string& error) {
  void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    // dlerror gives its message only once and may give null, from which a std::string must not be
    // assigned.
    const char* why = ::dlerror();
    error = why != nullptr ? why : "";
  }
  return module;
}

void* library_symbol(void* library, const char* name) { return ::dlsym(library, name); }

void close_library(void* library) { ::dlclose(library); }

void* loaded_symbol(const char* library, const char* name) {
  if (library == nullptr) return ::dlsym(RTLD_DEFAULT, name);
  // RTLD_NOLOAD gives null unless the library is already in the process. When it is, the handle
  // counts as one more use, which dlclose takes back.
  void* module = ::dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
  if (module == nullptr) return nullptr;
  // Still loaded by whoever loaded it first: the symbol outlives this
  // handle.
  void* symbol = ::dlsym(module, name);
  ::dlclose(module);
  return symbol;
}

#endif

}  // namespace tolvane::platform
