#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vennic {

// A subscription's translation behaviour; stored as its raw value.
enum class TranslationPolicy { automatic, always, disabled };

namespace translation_policy {
inline constexpr std::array<TranslationPolicy, 3> kAllCases = {
    TranslationPolicy::automatic, TranslationPolicy::always, TranslationPolicy::disabled};
std::string_view rawValue(TranslationPolicy policy);
std::optional<TranslationPolicy> fromRaw(std::string_view raw);
// The policy's text wherever one is offered (settings, sidebar menu, add sheet), in the interface
// language.
std::string title(TranslationPolicy policy);
}  // namespace translation_policy

}  // namespace vennic
