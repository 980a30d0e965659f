#pragma once

#include "platform/language_recognizer.h"

namespace vennic {

// The recognizer backed by CLD2's extended detector in plain-text mode. CLD2 answers "unknown"
// for text it cannot judge rather than guessing English, which is what callers want.
class Cld2LanguageRecognizer final : public LanguageRecognizer {
 public:
  std::optional<std::string> dominantLanguage(std::string_view utf8) const override;

  // CLD2's code for a language as the tag this program uses, or none for codes that name no
  // language (unknown, script-only and joke languages).
  static std::optional<std::string> tagForCode(std::string_view code);
};

}  // namespace vennic
