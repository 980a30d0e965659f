#include "feeds/text_trim.h"

#include <cstdint>

namespace vennic {
namespace {

bool isSpaceCodePoint(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The code point that starts at `at` and its length, or length 0 when the bytes are not a
// well-formed sequence (such bytes are never white space).
std::uint32_t decodeAt(std::string_view t, std::size_t at, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(t[at]);
  if (b0 < 0x80) {
    length = 1;
    return b0;
  }
  const std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (n == 0 || at + n > t.size()) {
    length = 0;
    return 0;
  }
  std::uint32_t c = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(t[at + i]);
    if ((b & 0xC0) != 0x80) {
      length = 0;
      return 0;
    }
    c = (c << 6) | (b & 0x3F);
  }
  length = n;
  return c;
}

// Where the code point that ends just before `end` starts, or `end` when none is well-formed.
std::size_t startBefore(std::string_view t, std::size_t end) {
  std::size_t at = end;
  while (at > 0 && end - at < 4) {
    --at;
    if ((static_cast<unsigned char>(t[at]) & 0xC0) != 0x80) return at;
  }
  return end;
}

}  // namespace

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    const auto c = decodeAt(text, begin, length);
    if (length == 0 || !isSpaceCodePoint(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = startBefore(text, end);
    if (start == end) break;
    std::size_t length = 0;
    const auto c = decodeAt(text, start, length);
    if (length != end - start || !isSpaceCodePoint(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace vennic
