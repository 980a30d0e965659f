#pragma once

#include <string>
#include <string_view>

#include "platform/translation_error.h"

namespace vennic {

// The error as the user reads it, in the interface language; never empty. An unsupported pair
// names both languages as ICU names them in the interface language ("本机无法将英语译为中文。").
std::string translationErrorDescription(const TranslationError& error);

// A language tag's name in the language of `displayLanguage` ("es" in "zh-Hans": "西班牙语"); the
// tag itself when ICU knows no name for it.
std::string languageDisplayName(std::string_view tag, std::string_view displayLanguage);

}  // namespace vennic
