#pragma once

#include <string_view>

namespace vennic {

// The appearance a reader page is shown in: the effective one (what the desktop and the theme
// setting together give), never the theme setting itself.
enum class ColorScheme { light, dark };

inline std::string_view colorSchemeName(ColorScheme scheme) {
  return scheme == ColorScheme::dark ? "dark" : "light";
}

}  // namespace vennic
