#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vennic {

// The one boundary where outside text becomes program text. Records only ever hold valid
// UTF-8, so writing them never fails: whatever enters from a feed, a file or a peer passes
// through makeValid first, which keeps every valid sequence and replaces each maximal invalid
// subpart (stray continuation bytes, overlong forms, surrogates, values past U+10FFFF, cut-off
// sequences) with one U+FFFD, as the Unicode standard recommends.
class Utf8 {
 public:
  Utf8() = delete;

  static bool isValid(std::string_view text);
  static std::string makeValid(std::string_view text);
  // Repairs `text` where it stands; cheap when it is already valid (the usual case).
  static void makeValidInPlace(std::string& text);
  // Unicode's White_Space: the ASCII spaces and line breaks, NEL, no-break spaces, the other
  // spaces and separators (U+2000 to U+200A, U+2028, U+2029, ideographic space, ...), the set a
  // user means by "spaces around the text".
  static bool isWhiteSpace(char32_t codePoint);
  // `text` without such characters at either end.
  static std::string_view trimmed(std::string_view text);
  // Whether the text holds nothing but such characters.
  static bool isBlank(std::string_view text) { return trimmed(text).empty(); }
  // Appends the UTF-8 form of `codePoint`; a surrogate or a value past U+10FFFF appends U+FFFD.
  static void append(std::string& out, char32_t codePoint);
  // The code point whose sequence starts at `at`, and in `length` how many bytes it takes; none
  // (with `length` 1) when the bytes there start no well-formed sequence.
  static std::optional<char32_t> decodeAt(std::string_view text, std::size_t at, std::size_t& length);
  // Where the sequence that ends just before `end` starts (`end` - 1 when none begins within the
  // four bytes before it).
  static std::size_t startBefore(std::string_view text, std::size_t end);

  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
};

}  // namespace vennic
