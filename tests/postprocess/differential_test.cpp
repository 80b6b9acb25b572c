// The hand-written passes against their pattern-based references, on many
// small texts drawn from the characters that matter to the patterns.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "postprocess/autolink.hpp"
#include "postprocess/repair.hpp"
#include "reference_passes.hpp"

namespace pp = tolvane::postprocess;
namespace ref = tolvane::reference;

namespace {

std::string random_text(std::mt19937& rng) {
  static const char* pieces[] = {
      "a", "Z", "_", "\\_", "\\", "1", " ", "\n", "\t", ".", ",", ";", ":", "!", "?", "@",
      "/", "(", ")", "[", "]", "<", ">", "`", "```", "*", "|", "\"", "'", "-", "+", "%",
      "=", "www.", "WWW.", "http://", "HTTPS://", "x.com", "b.co", "!["," ](", "data:",
      "data:image/png;base64,", "iVBO", "AAAA", "QQ==", "...", "\u00f1", "\u00a0", "\x1f",
      "\u2028", "\u4e2d", "~", "#"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> len(0, 24);
  std::string s;
  for (int n = len(rng); n > 0; --n) s += pieces[pick(rng)];
  return s;
}

TEST(Differential, HandScannersMatchTheirPatterns) {
  std::mt19937 rng(20261215);
  for (int i = 0; i < 100000; ++i) {
    std::string s = random_text(rng);
    SCOPED_TRACE(s);
    const std::string linked = ref::autolink(s);
    ASSERT_EQ(pp::autolink(s), linked);
    ASSERT_EQ(pp::autolink(std::string(s)), linked);  // a text given up
    ASSERT_EQ(pp::desescapar_guiones_bajos(s), ref::desescapar_guiones_bajos(s));
    pp::Warnings got, want;
    ASSERT_EQ(pp::extraer_imagenes_incrustadas(s, std::nullopt, "p", got),
              ref::extract_without_folder(s, want));
    ASSERT_EQ(got, want);
  }
}

// Large texts are linked a piece of whole lines at a time; the result must
// not show where the pieces were cut.
TEST(Differential, LongTextsLinkLikeShortOnes) {
  std::mt19937 rng(16122026);
  std::string s;
  while (s.size() < 300000) {
    s += random_text(rng);
    s += '\n';
  }
  ASSERT_EQ(pp::autolink(s), ref::autolink(s));
}

// A piece of lines with no sign of a web address is not scanned for one.
// Each sign alone, on one line somewhere in a long table, must still be
// found; so must many of them, mixed with pieces that hold none.
TEST(Differential, TextsWithFewAddressesLinkLikeTheReference) {
  std::mt19937 rng(20261216);
  const std::string row = "| sensor_03 1234 | -5.25 | 2024-01-05 | x\\|y | C:\\\\datos |";
  const std::vector<std::string> odd_ones = {"", "www.x.com", "WwW.y.org", "wWw.z.net", "w.", "W.",
                                          "http://a.b", "HTTPS://c.d", ":/", "://", "ftp://q",
                                          "correo@x.es", "w", "@"};
  for (const std::string& odd : odd_ones) {
    std::string s;
    const std::size_t rows = 200000 / row.size();
    const std::size_t where = std::uniform_int_distribution<std::size_t>(0, rows - 1)(rng);
    for (std::size_t k = 0; k < rows; ++k) s += row + (k == where ? odd : "") + "\n";
    const std::string linked = ref::autolink(s);
    ASSERT_EQ(pp::autolink(s), linked) << odd;
    ASSERT_EQ(pp::autolink(std::move(s)), linked) << odd;
  }
  std::string s;
  std::uniform_int_distribution<std::size_t> pick(1, odd_ones.size() - 1);
  std::uniform_int_distribution<int> chance(0, 1500);
  while (s.size() < 400000) s += row + (chance(rng) == 0 ? odd_ones[pick(rng)] : "") + "\n";
  const std::string linked = ref::autolink(s);
  ASSERT_EQ(pp::autolink(s), linked);
  ASSERT_EQ(pp::autolink(std::move(s)), linked);
}

}  // namespace
