/*
 * Decides which blocks are translated and names their cached translations. The key depends only on
 * the two languages and the text, so blocks with the same text share one translation whatever
 * their id or kind.
 */
#include "library/content_block.h"

#include "library/digest.h"
#include "library/language_routing.h"
#include "platform/utf8.h"

namespace vennic {

bool ContentBlock::isText() const {
  // Code and images are never translated.
  return kind != "pre" && kind != "image" && !Utf8::isBlank(text);
}

std::string ContentBlock::cacheKey(std::string_view sourceLanguage, std::string_view targetLanguage) const {
  std::string material;
  material.reserve(24 + sourceLanguage.size() + targetLanguage.size() + text.size());
  // Any change to this prefix, the separators or the order gives every text a new key, so
  // translations cached under the old keys are no longer found.
  material.append("apple-system-v1|").append(sourceLanguage).append("|").append(targetLanguage);
  material.append("|").append(text);
  return digest(material);
}

}  // namespace vennic
