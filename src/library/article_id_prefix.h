#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vennic {

// The first eight bytes of an article id, with its length: equal for equal ids, and nearly always
// different for different ones, since ids are digests. Taking it costs a load, not a hash of the
// whole id, so it filters a walk over every article of a large library down to the few worth a
// real comparison.
inline std::uint64_t articleIDPrefix(std::string_view id) {
  std::uint64_t prefix = 0;
  std::memcpy(&prefix, id.data(), std::min(id.size(), sizeof prefix));
  return prefix ^ (static_cast<std::uint64_t>(id.size()) << 56);
}

}  // namespace vennic
