#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "library/content_block.h"
#include "platform/language_recognizer.h"

namespace vennic {

// The language each block of one article is written in, recognised once per text and then
// remembered. Recognition is nearly the whole cost of building the reader page (2–3 ms for a
// long article) and of finding the paragraphs to translate, and a reader screen's blocks never
// change while it lives, so one of these lives with the screen and serves both. Main thread only.
class BlockLanguages {
 public:
  explicit BlockLanguages(const LanguageRecognizer& recognizer = LanguageRecognizer::standard())
      : recognizer_(&recognizer) {}
  BlockLanguages(const BlockLanguages&) = delete;
  BlockLanguages& operator=(const BlockLanguages&) = delete;

  const LanguageRecognizer& recognizer() const { return *recognizer_; }

  // The dominant language of the first 8000 characters of the block's text, or none.
  const std::optional<std::string>& of(const ContentBlock& block);

  // Whether the block carries text whose own language is not `targetLanguage` (an unknown
  // language counts as not matching).
  bool needsTranslation(const ContentBlock& block, std::string_view targetLanguage);

 private:
  const LanguageRecognizer* recognizer_;
  std::unordered_map<std::string, std::optional<std::string>> byText_;
};

}  // namespace vennic
