#include "text/base64.hpp"

#include <gtest/gtest.h>

namespace t = tolvane::text;

namespace {

TEST(Base64Strict, DecodesWholeGroupsAndRejectsTheRest) {
  struct Case {
    const char* in;
    bool ok;
    const char* out;
  };
  const Case cases[] = {
      {"", true, ""},
      {"TWFu", true, "Man"},
      {"TWE=", true, "Ma"},
      {"TQ==", true, "M"},
      {"TR==", true, "M"},      // stray bits in the padding group are tolerated
      {"TWFuTQ==", true, "ManM"},
      {"TWF", false, nullptr},   // incomplete group
      {"TQ=", false, nullptr},
      {"====", false, nullptr},  // padding only
      {"=TWF", false, nullptr},  // padding at the start
      {"TQ==TWFu", false, nullptr},  // data after the padding
      {"TW=u", false, nullptr},      // padding in the middle of a group
      {"T===", false, nullptr},      // three pad characters
      {"TW u", false, nullptr},      // whitespace is the caller's business
      {"TW-_", false, nullptr},      // URL-safe alphabet is not ours
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = t::decode_base64_strict(c.in);
    ASSERT_EQ(got.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*got, c.out);
    }
  }
}

TEST(Base64Strict, RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    auto part = all.substr(0, n);
    EXPECT_EQ(t::decode_base64_strict(t::encode_base64(part)), part);
  }
}

}  // namespace
