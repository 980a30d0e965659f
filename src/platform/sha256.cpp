/*
 * Feeds the bytes to a GLib checksum and copies out the raw 32-byte digest; the hexadecimal form
 * is built from that same digest.
 */
#include "platform/sha256.h"

#include <glib.h>

namespace vennic {

std::array<std::uint8_t, 32> Sha256::hash(std::string_view bytes) {
  std::array<std::uint8_t, 32> result{};
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  // g_checksum_update takes a signed length: feed very large inputs in pieces.
  const auto* data = reinterpret_cast<const guchar*>(bytes.data());
  std::size_t left = bytes.size();
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  // Empty input skips the loop, which leaves the digest of no bytes.
  while (left > 0) {
    std::size_t piece = left < kPiece ? left : kPiece;
    g_checksum_update(checksum, data, static_cast<gssize>(piece));
    data += piece;
    left -= piece;
  }
  // Goes in as the room in the buffer and comes back as the bytes written.
  gsize length = result.size();
  g_checksum_get_digest(checksum, result.data(), &length);
  g_checksum_free(checksum);
  return result;
}

std::string Sha256::hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::array<std::uint8_t, 32> hash = Sha256::hash(bytes);
  std::string text(64, '0');
  for (std::size_t i = 0; i < hash.size(); ++i) {
    // High half first: 0x3A becomes '3', then 'a'.
    text[2 * i] = kHex[hash[i] >> 4];
    text[2 * i + 1] = kHex[hash[i] & 0xF];
  }
  return text;
}

}  // namespace vennic
