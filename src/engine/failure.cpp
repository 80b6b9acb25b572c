#include "engine/failure.hpp"

#include <filesystem>
#include <new>
#include <system_error>

#include "io/disk.hpp"
#include "io/library_errors.hpp"
#include "text/limits.hpp"
#include "text/unicode.hpp"

namespace tolvane::engine {

namespace {

// The platform's description of a file-system error, in the program's
// language for the errors a user can meet and act on.
std::string describe_code(const std::error_code& code) {
  if (code.category() == std::generic_category() || code.category() == std::system_category())
    return io::describe_system_error(code.value());
  return code.message();
}

std::string message_of(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
    return "la memoria no alcanzó para leerlo (el archivo es demasiado grande o está hecho para "
           "agotarla)";
  if (const auto* fe = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
    std::string out = describe_code(fe->code());
    if (!fe->path1().empty()) out += ": «" + io::path_text(fe->path1()) + "»";
    return out;
  }
  if (const auto* se = dynamic_cast<const std::system_error*>(&e)) {
    // The shared file helpers say what they were doing, in Spanish, and the
    // standard library appends ": " and its English text; swap that text.
    std::string what = se->what();
    const std::string tail = ": " + se->code().message();
    if (what.size() >= tail.size() && what.compare(what.size() - tail.size(), tail.size(), tail) == 0)
      return what.substr(0, what.size() - tail.size()) + ": " + describe_code(se->code());
    return what;
  }
  return e.what();
}

}  // namespace

std::string failure_message(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return text::escape_controls(message_of(e));
  } catch (...) {
    return "error desconocido";
  }
}

bool is_refusal(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const text::TooLarge&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string failure_description(std::string_view context, const std::exception_ptr& failure) {
  std::string out = "tolvane: " + std::string(context) + ": ";
  // A failure may carry the one that caused it (what an outside program
  // said, kept out of the log): each follows on a line of its own.
  for (std::exception_ptr current = failure; current;) {
    std::exception_ptr cause;
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      // The reason as the log gives it: a user reads this too, and the
      // name of the failure's type in the program tells them nothing.
      out += message_of(e);
      try {
        std::rethrow_if_nested(e);
      } catch (...) {
        cause = std::current_exception();
      }
    } catch (...) {
      out += "excepción desconocida";
    }
    if (cause) out += "\n  causa: ";
    current = cause;
  }
  return text::repair_utf8(out);
}

}  // namespace tolvane::engine
