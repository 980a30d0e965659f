#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vennic {

// SHA-256 of raw bytes, through GLib's GChecksum.
class Sha256 {
 public:
  Sha256() = delete;

  static std::array<std::uint8_t, 32> hash(std::string_view bytes);
  // The 64 lower-case hexadecimal digits of the hash.
  static std::string hex(std::string_view bytes);
};

}  // namespace vennic
