#include "app/failures.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <system_error>

#include <QtGlobal>
#include <QString>

#include "engine/failure.hpp"
#include "engine/host_rules.hpp"
#include "platform/system.hpp"
#include "io/disk.hpp"

namespace tolvane::app {

namespace fs = std::filesystem;

namespace {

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
    io::write_file(error_log_path(), engine::Platform::host().line_ends(text));
  } catch (...) {
    // Nothing better can be done while the program ends.
  }
}

std::string call_trace() { return platform::call_trace(); }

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
