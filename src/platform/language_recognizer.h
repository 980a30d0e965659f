#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vennic {

// Finds the dominant language of a text. Implementations keep no state between calls and may be
// used from any thread at once.
class LanguageRecognizer {
 public:
  virtual ~LanguageRecognizer() = default;

  // The language most of `utf8` is written in, as a BCP-47 tag ("en", "de", "ja", "zh-Hans",
  // "zh-Hant"), or none when no language is recognised (empty text, emoji, numbers, and many short
  // titles). Tags are compared as exact strings by callers.
  virtual std::optional<std::string> dominantLanguage(std::string_view utf8) const = 0;

  // The program's recognizer (CLD2). Lives as long as the process.
  static const LanguageRecognizer& standard();
};

}  // namespace vennic
