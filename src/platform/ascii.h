#pragma once

#include <string>
#include <string_view>

namespace vennic {

// `text` with the letters A to Z in lower case and every other byte as it was: for names that
// protocols and formats compare without case (hosts, charsets, attribute names).
inline std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace vennic
