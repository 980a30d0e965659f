#pragma once

#include <optional>
#include <string_view>

namespace vennic {

// The first "-"-separated piece of a language tag ("zh" of "zh-Hans", "en" of "en-GB"), none when
// the tag has no piece at all (empty, or hyphens only). Case is kept: tags compare exactly.
std::optional<std::string_view> primaryLanguageSubtag(std::string_view tag);

// Whether two tags name one language: their first pieces are equal (two tags without any piece
// count as equal).
inline bool sameLanguage(std::string_view a, std::string_view b) {
  return primaryLanguageSubtag(a) == primaryLanguageSubtag(b);
}

}  // namespace vennic
