#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/language_recognizer.h"

namespace vennic {

// Two language decisions the store, the reader and the title translator share: whether two tags
// name one language, and which language a title is written in. Tags compare as exact strings.
class LanguageRouting {
 public:
  LanguageRouting() = delete;

  // The recognizer never sees more than this many characters (grapheme clusters) of a text.
  static constexpr std::size_t kRecognizedCharacters = 8000;

  // Whether the first "-"-separated pieces of both tags are equal (en-US matches en, zh-Hans
  // matches zh-Hant, EN does not match en); false when `a` is none. Two tags without any piece
  // (empty, or hyphens only) match each other.
  static bool matches(std::optional<std::string_view> a, std::string_view b);

  // Whether the text holds a scalar in U+3400...U+9FFF (Extension A, the Yijing hexagrams and
  // the unified ideographs); kana, hangul, compatibility ideographs and later extensions do not count.
  static bool containsHan(std::string_view text);

  // The language a title is written in, or none when it needs no translation: none for a blank
  // title; none for a title with Han ideographs when the target is Chinese; else the recognizer's
  // dominant language, with a Han title read as English or as nothing taken for "zh-Hans".
  static std::optional<std::string> titleSource(std::string_view title, std::string_view targetLanguage,
                                                const LanguageRecognizer& recognizer);
  static std::optional<std::string> titleSource(std::string_view title, std::string_view targetLanguage) {
    return titleSource(title, targetLanguage, LanguageRecognizer::standard());
  }
};

}  // namespace vennic
