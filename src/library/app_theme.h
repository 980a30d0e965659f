#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vennic {

// The colour scheme of both windows: follow the desktop, or force light or dark.
enum class AppTheme { system, light, dark };

namespace app_theme {
inline constexpr std::array<AppTheme, 3> kAllCases = {AppTheme::system, AppTheme::light,
                                                      AppTheme::dark};
std::string_view rawValue(AppTheme theme);
std::optional<AppTheme> fromRaw(std::string_view raw);  // exact, case-sensitive
}  // namespace app_theme

}  // namespace vennic
