// Text in another encoding, through ICU, so a test states its text once in
// readable form and derives the bytes of each encoding from it.
#pragma once

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <string>

namespace tolvane::testing {

inline std::string encode(const std::string& utf8, const char* encoding) {
  UErrorCode err = U_ZERO_ERROR;
  std::string out(utf8.size() * 4 + 16, '\0');
  const int32_t n = ucnv_convert(encoding, "UTF-8", out.data(), static_cast<int32_t>(out.size()),
                                 utf8.data(), static_cast<int32_t>(utf8.size()), &err);
  EXPECT_TRUE(U_SUCCESS(err)) << encoding;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace tolvane::testing
