// A MuPDF error caught by fz_catch, copied out before the next MuPDF call
// can overwrite it, and worded for the user on the C++ side.
#pragma once

#include <cstring>
#include <string>

extern "C" {
#include <mupdf/fitz.h>
}

#include "converters/pdf/mupdf_errors.hpp"
#include "text/unicode.hpp"

namespace tolvane::converters::pdf {

struct Failure {
  bool failed = false;
  int code = 0;
  char message[512] = {};
  void take(fz_context* ctx) {
    failed = true;
    code = fz_caught(ctx);
    const char* m = fz_caught_message(ctx);
    std::strncpy(message, m ? m : "", sizeof message - 1);
  }
  // In Spanish where MuPDF's error is known.
  std::string text() const { return text::repair_utf8(describe_mupdf_error(code, message)); }
};

}  // namespace tolvane::converters::pdf
