/*
 * Turns arbitrary bytes into valid UTF-8 and steps through text by code point. In-place repair
 * validates first and rebuilds the string only on failure; the rebuild copies good stretches whole
 * and asks sequenceLength about each non-ASCII byte it meets. Trimming works from both ends,
 * forward with decodeAt and backward with startBefore, and returns a view into the caller's text,
 * which must therefore outlive the result. Nothing is remembered between calls.
 */
#include "platform/utf8.h"

#include <glib.h>

#include "platform/ascii.h"
#include <simdjson.h>

namespace vennic {
namespace {

// Length of the valid sequence starting at `p`, or 0 when the bytes there are no valid
// sequence; `bad` then receives the length of the maximal subpart to replace with one U+FFFD
// (the longest prefix that could still have begun a valid sequence, at least one byte).
std::size_t sequenceLength(const unsigned char* p, const unsigned char* end, std::size_t& bad) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;  // no overlong forms
    if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    bad = 1;
    return 0;
  }
  std::size_t i = 1;
  // On leaving the loop, `i` counts the bytes that fitted. E2 82 41 stops at i = 2, so `bad` is 2
  // and the 41 is read afresh; E0 80 stops at i = 1, because after E0 the second byte must be at
  // least A0.
  for (; i <= need; ++i) {
    if (p + i >= end) break;
    const unsigned char b = p[i];
    const unsigned char low = i == 1 ? lo : 0x80;
    const unsigned char high = i == 1 ? hi : 0xBF;
    if (b < low || b > high) break;
  }
  if (i == need + 1) return need + 1;
  bad = i;
  return 0;
}

}  // namespace

bool Utf8::isValid(std::string_view text) {
  return simdjson::validate_utf8(text.data(), text.size());
}

std::string Utf8::makeValid(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  // Start of the valid bytes not copied yet; they are appended in one piece when a bad sequence or
  // the end is reached.
  const auto* run = p;
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    std::size_t bad = 0;
    std::size_t length = sequenceLength(p, end, bad);
    if (length > 0) {
      p += length;
      continue;
    }
    out.append(reinterpret_cast<const char*>(run), reinterpret_cast<const char*>(p));
    out.append(kReplacement);
    // `bad` is at least 1, so the loop advances even on a lone stray byte.
    p += bad;
    run = p;
  }
  out.append(reinterpret_cast<const char*>(run), reinterpret_cast<const char*>(end));
  return out;
}

void Utf8::makeValidInPlace(std::string& text) {
  if (!isValid(text)) text = makeValid(text);
}

bool Utf8::isWhiteSpace(char32_t c) {
  if (c < 0x80) return isAsciiSpace(static_cast<char>(c));
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view Utf8::trimmed(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    const auto c = decodeAt(text, begin, length);
    if (!c || !isWhiteSpace(*c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = startBefore(text, end);
    std::size_t length = 0;
    const auto c = decodeAt(text, start, length);
    // The length test keeps stray bytes: for 20 80 startBefore goes back to the space, which
    // decodes with length 1 although 2 bytes lie before `end`, so trimming stops there.
    if (!c || length != end - start || !isWhiteSpace(*c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

void Utf8::append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c >= 0xD800 && c <= 0xDFFF) {
    // Tested ahead of the three-byte branch, whose range would otherwise take surrogates in.
    out.append(kReplacement);
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out.append(kReplacement);
  }
}

std::optional<char32_t> Utf8::decodeAt(std::string_view t, std::size_t at, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(t[at]);
  length = 1;
  if (b0 < 0x80) return b0;
  const std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (n == 0 || at + n > t.size()) return std::nullopt;
  // Keeps the payload bits of the lead byte: the mask is 1F for two bytes, 0F for three and 07 for
  // four.
  char32_t c = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(t[at + i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  length = n;
  return c;
}

// `end` must be above 0, or the fallback `end` - 1 would wrap around; the loop in trimmed ensures
// this.
std::size_t Utf8::startBefore(std::string_view t, std::size_t end) {
  std::size_t at = end;
  while (at > 0 && end - at < 4) {
    --at;
    if ((static_cast<unsigned char>(t[at]) & 0xC0) != 0x80) return at;
  }
  return end - 1;
}

}  // namespace vennic
