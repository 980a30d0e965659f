#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vennic {

// The interface language the user picked; `system` follows the desktop's preferred languages.
enum class InterfaceLanguage { system, chinese, english };

namespace interface_language {
inline constexpr std::array<InterfaceLanguage, 3> kAllCases = {
    InterfaceLanguage::system, InterfaceLanguage::chinese, InterfaceLanguage::english};
std::string_view rawValue(InterfaceLanguage language);
std::optional<InterfaceLanguage> fromRaw(std::string_view raw);  // exact, case-sensitive
}  // namespace interface_language

}  // namespace vennic
