/*
 * Narrows a view from both ends, one decoded code point at a time, and returns a part of the
 * caller's text, so the result lives only as long as that text.
 */
#include "feeds/text_trim.h"

#include <cstdint>

#include "platform/utf8.h"

namespace vennic {
namespace {

bool isSpaceCodePoint(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    const auto c = Utf8::decodeAt(text, begin, length);
    if (!c || !isSpaceCodePoint(*c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  // Stopping at begin keeps an all-blank text from being walked twice; it yields an empty view.
  while (end > begin) {
    const std::size_t start = Utf8::startBefore(text, end);
    std::size_t length = 0;
    const auto c = Utf8::decodeAt(text, start, length);
    // The decoded sequence must reach exactly to end, so malformed trailing bytes stop the
    // trimming and stay.
    if (!c || length != end - start || !isSpaceCodePoint(*c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace vennic
