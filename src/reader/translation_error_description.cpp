/*
 * Words a translation error for the user in the interface language, taking language names from ICU
 * where the message needs them.
 */
#include "reader/translation_error_description.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "library/localization.h"
#include "reader/text_format.h"

namespace vennic {

std::string languageDisplayName(std::string_view tag, std::string_view displayLanguage) {
  UErrorCode status = U_ZERO_ERROR;
  // The length is passed along because a string view need not end in a null character.
  const icu::Locale language = icu::Locale::forLanguageTag(icu::StringPiece(tag.data(), tag.size()), status);
  UErrorCode displayStatus = U_ZERO_ERROR;
  const icu::Locale display =
      icu::Locale::forLanguageTag(icu::StringPiece(displayLanguage.data(), displayLanguage.size()), displayStatus);
  // Either tag failing to parse, or one without a language such as "und", gives back the tag as it
  // came, so the sentence around it still names something.
  if (U_FAILURE(status) || U_FAILURE(displayStatus) || *language.getLanguage() == '\0') return std::string(tag);
  icu::UnicodeString name;
  language.getDisplayLanguage(display, name);
  std::string text;
  name.toUTF8String(text);
  return text.empty() ? std::string(tag) : text;
}

std::string translationErrorDescription(const TranslationError& error) {
  switch (error.kind) {
    case TranslationError::Kind::unsupportedPair: {
      const std::string interface = Localization::currentLanguageCode();
      return fillFormat(L("本机无法将%@译为%@。"), {languageDisplayName(error.sourceLanguage, interface),
                                                    languageDisplayName(error.targetLanguage, interface)});
    }
    case TranslationError::Kind::notInstalled: return L("未安装翻译程序。");
    case TranslationError::Kind::timedOut: return L("翻译程序没有及时回应。");
    case TranslationError::Kind::translatorEnded: return L("翻译程序意外退出。");
    case TranslationError::Kind::cancelled: return L("翻译已取消。");
  }
  // Reached only by a value outside the listed kinds. Without a default case, the compiler can
  // warn when a new kind has no text.
  return L("翻译程序意外退出。");
}

}  // namespace vennic
