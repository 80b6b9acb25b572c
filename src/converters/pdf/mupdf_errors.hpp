// MuPDF's errors in the words the PDF converter's messages use.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::converters::pdf {

// What a caught MuPDF error (its code and message) says about the file, in
// Spanish. MuPDF sorts nearly everything under one generic code, so its
// messages are recognised too; one it has no Spanish for is kept as MuPDF
// wrote it, in parentheses.
std::string describe_mupdf_error(int code, std::string_view message);

}  // namespace tolvane::converters::pdf
