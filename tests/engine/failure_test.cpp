/*
 * Throws failures of several kinds and checks the two texts made from them. failure_message gives
 * the reason on one line, in Spanish for the error codes tried here; failure_description puts the
 * program and the file name in front of it and adds a nested cause below. Both take an
 * exception_ptr, which caught supplies.
 */
#include "engine/failure.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "io/disk.hpp"
#include "text/limits.hpp"

namespace e = tolvane::engine;
namespace fs = std::filesystem;

namespace {

// Runs fn and hands back what it threw, of whatever type, so that even an int can be examined. A
// null pointer means that nothing was thrown.
template <class Fn>
std::exception_ptr caught(Fn&& fn) {
  try {
    fn();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(FailureMessage, FileSystemFailuresReadInSpanishWithTheirPath) {
  auto full = caught([] {
    throw fs::filesystem_error("x", "/salida/a.md", std::make_error_code(std::errc::no_space_on_device));
  });
  // The "x" given to the exception does not appear: the reason comes from the error code and the
  // name from the exception's path.
  EXPECT_EQ(e::failure_message(full), "no queda espacio en el disco: «/salida/a.md»");

  auto missing = caught([] { tolvane::io::read_file("/no/existe/a.txt"); });
  EXPECT_EQ(e::failure_message(missing),
            "no se pudo abrir «/no/existe/a.txt»: no existe el archivo o la carpeta");

  auto denied = caught([] {
    throw std::system_error(std::make_error_code(std::errc::read_only_file_system), "no se pudo escribir «b»");
  });
  EXPECT_EQ(e::failure_message(denied), "no se pudo escribir «b»: el disco es de solo lectura");
}

TEST(FailureMessage, OtherFailuresKeepTheirTextRepaired) {
  // The byte FF cannot occur in UTF-8, so it is replaced by U+FFFD. In the next check a line break
  // inside a name is written as a backslash and n, which keeps the message on one line.
  EXPECT_EQ(e::failure_message(caught([] { throw std::runtime_error("mal \xFF"); })), "mal \uFFFD");
  EXPECT_EQ(e::failure_message(caught([] { throw std::runtime_error("en «a\nb.txt»"); })),
            "en «a\\nb.txt»");
  EXPECT_EQ(e::failure_message(caught([] { throw 42; })), "error desconocido");
  const auto d = e::failure_description("a.pdf", caught([] { throw std::runtime_error("roto"); }));
  EXPECT_EQ(d, "tolvane: a.pdf: roto");
}

TEST(FailureMessage, ACauseGoesToTheDescriptionNotToTheMessage) {
  const auto failure = caught([] {
    try {
      throw std::runtime_error("LibreOffice escribió: soffice_main+0x126");
    } catch (...) {
      // Thrown inside the handler, so the exception being handled becomes the nested cause of this
      // one.
      std::throw_with_nested(std::runtime_error("LibreOffice terminó de forma anormal al convertir «x.doc»"));
    }
  });
  EXPECT_EQ(e::failure_message(failure), "LibreOffice terminó de forma anormal al convertir «x.doc»");
  const std::string d = e::failure_description("x.doc", failure);
  EXPECT_NE(d.find("anormal al convertir «x.doc»\n  causa: LibreOffice escribió: soffice_main+0x126"),
            std::string::npos)
      << d;
}

// Standard error gives the log's reason, never the name of a type.
TEST(FailureMessage, TheDescriptionGivesTheLogsReasonWithoutATypeName) {
  const std::exception_ptr failures[] = {
      caught([] { throw tolvane::text::TooLarge("la hoja pasa del límite de tamaño"); }),
      caught([] { tolvane::io::read_file("/no/existe/a.txt"); }),
      caught([] { throw std::bad_alloc(); }),
  };
  for (const auto& failure : failures) {
    const std::string d = e::failure_description("a.docx", failure);
    EXPECT_EQ(d, "tolvane: a.docx: " + e::failure_message(failure));
    // A qualified C++ type name would give itself away by its "::".
    EXPECT_EQ(d.find("::"), std::string::npos) << d;
  }
}

TEST(FailureMessage, AFileTooLargeForTheDiskSaysSo) {
  const auto too_big = caught([] {
    throw tolvane::io::WriteError(std::make_error_code(std::errc::file_too_large), "no se pudo escribir «b»");
  });
  EXPECT_EQ(e::failure_message(too_big), "no se pudo escribir «b»: el archivo es más grande de lo que admite el disco");
}

}  // namespace
