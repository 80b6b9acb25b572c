// Files for the PDF tests: temporary copies and encrypted variants.
#pragma once

#include <filesystem>
#include <string>

namespace tolvane::converters::pdf::testing {

// Writes bytes to a file under the test's temporary folder and returns its
// path.
std::filesystem::path write_temp(const std::string& name, const std::string& bytes);

// Saves `source` encrypted (RC4 128) with the given user and owner passwords,
// using MuPDF's own writer.
void encrypt_pdf(const std::filesystem::path& source, const std::filesystem::path& target,
                 const std::string& user_password, const std::string& owner_password);

}  // namespace tolvane::converters::pdf::testing
