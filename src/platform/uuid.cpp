/*
 * Converts between 16 raw bytes and their dashed hexadecimal text. Reading accepts both letter
 * cases and writing uses one, so parsing and then writing normalises the case.
 */
#include "platform/uuid.h"

#include <glib.h>

namespace vennic {
namespace {

// The value 0 to 15, or -1 for anything else, which parse takes as a rejection.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
  // 8-4-4-4-12 hexadecimal digits, nothing else: no braces, no "urn:uuid:", no white space.
  if (text.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  std::size_t byte = 0;
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    // Each group has an even number of digits, so a pair never straddles a dash and `i + 1` is at
    // most 35.
    int high = hexValue(text[i]);
    int low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
    i += 2;
  }
  return Uuid(bytes);
}

Uuid Uuid::random() {
  gchar* text = g_uuid_string_random();
  std::optional<Uuid> id = parse(text);
  g_free(text);
  // GLib returns the canonical dashed form, which parse accepts, so the optional holds a value.
  return *id;
}

std::string Uuid::text() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // Dashes precede these bytes, which puts them at characters 8, 13, 18 and 23, where parse
    // expects them.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes_[i] >> 4]);
    out.push_back(kHex[bytes_[i] & 0xF]);
  }
  return out;
}

}  // namespace vennic
