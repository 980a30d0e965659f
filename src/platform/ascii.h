#pragma once

#include <string>
#include <string_view>

namespace vennic {

// Tab, line feed, vertical tab, form feed, carriage return and space.
inline bool isAsciiSpace(char c) { return (c >= '\t' && c <= '\r') || c == ' '; }

inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` holds `lower` at `at`, its letters A to Z in either case; `lower` is written in
// lower case.
inline bool asciiMatchesLower(std::string_view text, std::size_t at, std::string_view lower) {
  if (at > text.size() || text.size() - at < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (asciiLower(text[at + i]) != lower[i]) return false;
  }
  return true;
}

// `text` with the letters A to Z in lower case and every other byte as it was: for names that
// protocols and formats compare without case (hosts, charsets, attribute names).
inline std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    c = asciiLower(c);
  }
  return out;
}

}  // namespace vennic
