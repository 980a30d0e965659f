#include "library/language_routing.h"

#include "platform/language_tag.h"
#include "platform/text_cut.h"
#include "platform/utf8.h"

namespace vennic {
namespace {

std::optional<std::string> recognize(std::string_view title, const LanguageRecognizer& recognizer) {
  return recognizer.dominantLanguage(prefixOfGraphemes(title, LanguageRouting::kRecognizedCharacters));
}

}  // namespace

bool LanguageRouting::matches(std::optional<std::string_view> a, std::string_view b) {
  return a && sameLanguage(*a, b);
}

bool LanguageRouting::containsHan(std::string_view text) {
  // Every scalar in the range is three bytes long, led by E3 (from U+3400) to E9 (to U+9FFF);
  // text is valid UTF-8 (it passed the boundary), so lead bytes are enough to find candidates.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i + 2 < n; ++i) {
    const unsigned char c = p[i];
    if (c < 0xE3 || c > 0xE9) continue;
    const std::uint32_t scalar = (c & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
    if ((p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80) continue;
    if (scalar >= 0x3400 && scalar <= 0x9FFF) return true;
    i += 2;
  }
  return false;
}


std::optional<std::string> LanguageRouting::titleSource(std::string_view title, std::string_view targetLanguage,
                                                        const LanguageRecognizer& recognizer) {
  if (Utf8::isBlank(title)) return std::nullopt;
  if (containsHan(title)) {
    // A title in Chinese characters is never translated into Chinese.
    if (targetLanguage.starts_with("zh")) return std::nullopt;
    std::optional<std::string> language = recognize(title, recognizer);
    // Han characters the recognizer cannot place, or reads as English (a mostly Latin title with
    // a few ideographs), are taken for Chinese.
    if (!language || *language == "en") return "zh-Hans";
    // Any other language (Japanese, for one) is the answer, as for a title without Han; the
    // recognizer is deterministic, so it is not asked twice.
    return language;
  }
  return recognize(title, recognizer);
}

}  // namespace vennic
