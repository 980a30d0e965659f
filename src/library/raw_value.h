#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vennic {

// The case of an enumeration whose raw value is exactly `raw` (case-sensitive), or none.
template <typename E, std::size_t N>
std::optional<E> caseForRawValue(const std::array<E, N>& cases, std::string_view raw,
                                 std::string_view (*rawValue)(E)) {
  for (E value : cases) {
    if (rawValue(value) == raw) return value;
  }
  return std::nullopt;
}

}  // namespace vennic
