/*
 * Converts between bytes and Base64 text, with one alphabet string behind both directions.
 * Encoding indexes it directly; decoding uses a reverse table built from it at compile time and
 * gives up at the first character that has no value.
 */
#include "text/base64.hpp"

#include <array>
#include <cstdint>

namespace tolvane::text {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> make_table() {
  std::array<signed char, 256> t{};
  // -1 marks bytes outside the alphabet; 0 cannot, being the value of "A".
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return t;
}

constexpr auto kTable = make_table();

}  // namespace

std::optional<std::string> decode_base64_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  const std::size_t groups = text.size() / 4;
  for (std::size_t g = 0; g < groups; ++g) {
    const char* p = text.data() + g * 4;
    const bool last = g + 1 == groups;
    int pad = 0;
    if (last) {
      // Only a final "=" counts as padding, so "xx=x" keeps pad at 0 and fails in the lookup
      // below.
      if (p[3] == '=') pad = p[2] == '=' ? 2 : 1;
    }
    std::uint32_t v = 0;
    for (int k = 0; k < 4 - pad; ++k) {
      signed char d = kTable[static_cast<unsigned char>(p[k])];
      if (d < 0) return std::nullopt;  // "=" in the middle lands here too
      // Each character adds six bits from the top down: "TWFu" is 19, 22, 5, 46, which makes the
      // bytes of "Man".
      v |= static_cast<std::uint32_t>(d) << (18 - 6 * k);
    }
    out.push_back(static_cast<char>((v >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((v >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(v & 0xFF));
  }
  return out;
}

std::string encode_base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Without the unsigned cast, a byte above 0x7F could sign-extend over its neighbours' bits.
  const auto u = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (u(i) << 16) | (u(i + 1) << 8) | u(i + 2);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte fills two characters, the spare low bits being zero: "M" gives "TQ==".
  if (bytes.size() - i == 1) {
    std::uint32_t v = u(i) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (bytes.size() - i == 2) {
    std::uint32_t v = (u(i) << 16) | (u(i + 1) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace tolvane::text
