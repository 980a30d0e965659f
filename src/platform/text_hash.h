#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace vennic {

// Hashing for maps and sets keyed by text that are looked up with string views (no copy per
// look-up): declare them with TextHash and std::equal_to<>.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

}  // namespace vennic
