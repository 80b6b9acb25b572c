#include "app/failures.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <system_error>

#include <QtGlobal>
#include <QString>

#include "engine/failure.hpp"
#include "engine/platform.hpp"
#include "text/files.hpp"

namespace tolvane::app {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxFrames = 64;

// "binary(mangled+0x1f) [0x...]" with the name demangled where it can be.
std::string readable_frame(const char* frame) {
  std::string line = frame;
  const auto open = line.find('(');
  const auto plus = line.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return line;
  const std::string mangled = line.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !name) return line;
  return line.substr(0, open + 1) + name.get() + line.substr(plus);
}

void end_with(const std::string& description) {
  write_error_log(description);
  std::fputs(description.c_str(), stderr);
  std::fputc('\n', stderr);
}

// An exception that nothing caught. No handler was found, so the stack was
// not unwound: the trace still shows where it was thrown.
[[noreturn]] void on_terminate() {
  std::string description;
  if (const auto failure = std::current_exception())
    description = engine::failure_description("fallo fatal", failure);
  else
    description = "tolvane: fallo fatal: el programa se detuvo sin una excepción";
  end_with(description + "\n\nLlamadas:\n" + call_trace());
  std::abort();
}

void on_toolkit_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const QByteArray text = qFormatLogMessage(type, context, message).toUtf8();
  if (type != QtFatalMsg) {
    std::fprintf(stderr, "%s\n", text.constData());
    return;
  }
  // The toolkit ends the program once this returns.
  end_with("tolvane: fallo fatal de Qt: " + std::string(text.constData()) + "\n\nLlamadas:\n" +
           call_trace());
}

}  // namespace

fs::path error_log_path() {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  return dir / "conversor_error.log";
}

void write_error_log(std::string_view description) {
  try {
    std::string text(description);
    if (text.empty() || text.back() != '\n') text += '\n';
    text::write_file(error_log_path(), engine::Platform::host().line_ends(text));
  } catch (...) {
    // Nothing better can be done while the program ends.
  }
}

std::string call_trace() {
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += "  ";
    out += symbols ? readable_frame(symbols.get()[i]) : "?";
    out += '\n';
  }
  return out;
}

void install_fatal_handlers() {
  std::set_terminate(on_terminate);
  qInstallMessageHandler(on_toolkit_message);
}

void guarded(std::string_view what, const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (...) {
    try {
      std::cerr << engine::failure_description(what, std::current_exception()) << std::endl;
    } catch (...) {
    }
  }
}

}  // namespace tolvane::app
