/*
 * Hands the bytes unchanged to SHA-256, so even a differing space gives another digest.
 */
#include "library/digest.h"

#include "platform/sha256.h"

namespace vennic {

std::string digest(std::string_view text) {
  return Sha256::hex(text);
}

}  // namespace vennic
