#include "platform/cld2_language_recognizer.h"

#include <glib.h>

#include <algorithm>
#include <climits>
// CLD2's public header uses FILE without including <cstdio>.
#include <cstdio>
#include <cld2/public/compact_lang_det.h>

namespace vennic {

std::optional<std::string> Cld2LanguageRecognizer::tagForCode(std::string_view code) {
  if (code.empty() || code == "un" || code == "xxx") return std::nullopt;
  // "xx-Latn" and the like name a script, not a language; "zz*" are CLD2's joke languages.
  if (code.starts_with("xx-") || code.starts_with("zz")) return std::nullopt;
  // CLD2 says "zh" for Simplified Chinese and still uses withdrawn codes for two languages.
  if (code == "zh") return "zh-Hans";
  if (code == "iw") return "he";
  if (code == "jw") return "jv";
  return std::string(code);
}

std::optional<std::string> Cld2LanguageRecognizer::dominantLanguage(std::string_view utf8) const {
  // CLD2 gives up on the whole text at the first invalid byte; judge the readable text instead.
  std::string repaired;
  if (!g_utf8_validate_len(utf8.data(), utf8.size(), nullptr)) {
    gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
    repaired = valid;
    g_free(valid);
    utf8 = repaired;
  }
  const int length = static_cast<int>(std::min<std::size_t>(utf8.size(), INT_MAX));

  CLD2::Language languages[3];
  int percents[3];
  double scores[3];
  int textBytes = 0;
  bool reliable = false;
  int validPrefix = 0;
  CLD2::Language language = CLD2::ExtDetectLanguageSummaryCheckUTF8(
      utf8.data(), length, /*is_plain_text=*/true, /*cld_hints=*/nullptr, /*flags=*/0, languages, percents,
      scores, /*resultchunkvector=*/nullptr, &textBytes, &reliable, &validPrefix);
  return tagForCode(CLD2::LanguageCode(language));
}

}  // namespace vennic
