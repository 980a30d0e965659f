#include "platform/base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vennic {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six-bit value of each alphabet character; every other byte ("=" included) has the top bit
// set, so OR-ing the values of a block tells at once whether any of them was junk.
constexpr std::uint8_t kInvalid = 0x80;
constexpr std::array<std::uint8_t, 256> makeValues() {
  std::array<std::uint8_t, 256> values{};
  for (auto& v : values) v = kInvalid;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  return values;
}
constexpr std::array<std::uint8_t, 256> kValues = makeValues();

// The two characters of every 12-bit value, so that a 3-byte block takes two look-ups.
constexpr std::array<std::array<char, 2>, 4096> makePairs() {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (int i = 0; i < 4096; ++i) pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  return pairs;
}
constexpr std::array<std::array<char, 2>, 4096> kPairs = makePairs();

}  // namespace

// The sync state holds hundreds of megabytes of Base64 in a large library, so both directions
// write into a buffer sized up front, a whole block at a time.
std::string Base64::encode(std::string_view bytes) {
  std::string out;
  append(out, bytes);
  return out;
}

void Base64::append(std::string& out, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t start = out.size();
  out.resize(start + (n + 2) / 3 * 4);
  char* w = out.data() + start;
  std::size_t i = 0;
  // Two blocks at a time from one 8-byte load (of which 6 bytes are used), while 8 bytes remain.
  for (; i + 8 <= n; i += 6) {
    std::uint64_t x;
    std::memcpy(&x, p + i, 8);
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);  // first byte on top
    std::memcpy(w, kPairs[(x >> 52) & 0xFFF].data(), 2);
    std::memcpy(w + 2, kPairs[(x >> 40) & 0xFFF].data(), 2);
    std::memcpy(w + 4, kPairs[(x >> 28) & 0xFFF].data(), 2);
    std::memcpy(w + 6, kPairs[(x >> 16) & 0xFFF].data(), 2);
    w += 8;
  }
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8) | p[i + 2];
    std::memcpy(w, kPairs[v >> 12].data(), 2);
    std::memcpy(w + 2, kPairs[v & 0xFFF].data(), 2);
    w += 4;
  }
  if (n - i == 1) {
    const std::uint32_t v = std::uint32_t{p[i]} << 16;
    w[0] = kAlphabet[v >> 18];
    w[1] = kAlphabet[(v >> 12) & 63];
    w[2] = '=';
    w[3] = '=';
  } else if (n - i == 2) {
    const std::uint32_t v = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8);
    w[0] = kAlphabet[v >> 18];
    w[1] = kAlphabet[(v >> 12) & 63];
    w[2] = kAlphabet[(v >> 6) & 63];
    w[3] = '=';
  }
}

std::optional<std::string> Base64::decode(std::string_view text) {
  const std::size_t n = text.size();
  if (n % 4 != 0) return std::nullopt;
  if (n == 0) return std::string();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const int padding = p[n - 1] != '=' ? 0 : p[n - 2] == '=' ? 2 : 1;
  std::string out(n / 4 * 3 - static_cast<std::size_t>(padding), '\0');
  char* w = out.data();

  // Every block but the last is four alphabet characters; padding may only end the text.
  const std::size_t last = n - 4;
  for (std::size_t i = 0; i < last; i += 4) {
    const std::uint8_t a = kValues[p[i]], b = kValues[p[i + 1]], c = kValues[p[i + 2]], d = kValues[p[i + 3]];
    if ((a | b | c | d) & kInvalid) return std::nullopt;
    const std::uint32_t v = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
    w[0] = static_cast<char>(v >> 16);
    w[1] = static_cast<char>((v >> 8) & 0xFF);
    w[2] = static_cast<char>(v & 0xFF);
    w += 3;
  }

  const unsigned char* q = p + last;
  std::uint8_t bad = 0;
  std::uint32_t v = 0;
  for (int k = 0; k < 4 - padding; ++k) {
    const std::uint8_t d = kValues[q[k]];
    bad |= d;
    v |= static_cast<std::uint32_t>(d) << (18 - 6 * k);
  }
  if (bad & kInvalid) return std::nullopt;
  // The bits the encoder leaves zero in a padded block must be zero.
  if ((padding == 2 && (v & 0xFFFF) != 0) || (padding == 1 && (v & 0xFF) != 0)) return std::nullopt;
  w[0] = static_cast<char>(v >> 16);
  if (padding < 2) w[1] = static_cast<char>((v >> 8) & 0xFF);
  if (padding < 1) w[2] = static_cast<char>(v & 0xFF);
  return out;
}

}  // namespace vennic
