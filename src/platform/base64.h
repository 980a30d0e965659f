#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vennic {

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks). The decoder is strict, unlike
// GLib's, which skips junk: a text is accepted only in the exact form encode() writes, so every
// byte string has one text and every accepted text one byte string.
class Base64 {
 public:
  Base64() = delete;

  static std::string encode(std::string_view bytes);
  // The same text appended to `out`.
  static void append(std::string& out, std::string_view bytes);
  // None for anything but canonical padded Base64: a length that is not a multiple of four, a
  // character outside the alphabet (white space included), misplaced padding, or padding bits
  // that are not zero.
  static std::optional<std::string> decode(std::string_view text);
};

}  // namespace vennic
