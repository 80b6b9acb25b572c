// The errors that the system and the libraries under the readers report by
// code, in the words a user of this program reads: Spanish, saying what is
// wrong with the file. A library's own English text is kept only for a code
// this program does not know, and then in parentheses.
#pragma once

#include <string>

struct _xmlError;
struct zip_error;

namespace tolvane::io {

// A file-system error number (errno), for the errors a user can meet and act
// on; the C library's own text for the rest.
std::string describe_system_error(int code);

// A libzip error code as zip_open gives it, without the system's part.
std::string describe_zip_error(int zip_code);
// A libzip error with its system part: what libzip says went wrong, and, for
// a failed read or open, the system's reason.
std::string describe_zip_error(const zip_error& error);

// Why libxml2 found a document malformed, with the names it reports (the
// tag that was not closed, the entity that is not defined).
std::string describe_xml_error(const _xmlError& error);

}  // namespace tolvane::io
