/*
 * Looks a block's language up by its full text, running the recognizer on a miss only, and
 * compares the result with the target language.
 */
#include "reader/block_languages.h"

#include "library/language_routing.h"
#include "platform/text_cut.h"

namespace vennic {

const std::optional<std::string>& BlockLanguages::of(const ContentBlock& block) {
  auto found = byText_.find(block.text);
  if (found != byText_.end()) return found->second;
  std::optional<std::string> language = recognizer_->dominantLanguage(
      prefixOfGraphemes(block.text, LanguageRouting::kRecognizedCharacters));
  // A missing language is stored too; the returned reference survives later insertions, since
  // unordered_map never moves its elements.
  return byText_.emplace(block.text, std::move(language)).first->second;
}

bool BlockLanguages::needsTranslation(const ContentBlock& block, std::string_view targetLanguage) {
  if (!block.isText()) return false;
  const std::optional<std::string>& language = of(block);
  if (!language) return true;
  return !LanguageRouting::matches(std::string_view(*language), targetLanguage);
}

}  // namespace vennic
