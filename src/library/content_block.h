#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/shared_text.h"

namespace vennic {

// One block of extracted article content.
struct ContentBlock {
  std::string id;
  std::string kind;  // "h1", "p", "pre", "image", ...
  std::string text;
  SharedText html;
  std::optional<std::string> imageURL;  // held as text, never parsed

  bool operator==(const ContentBlock&) const = default;

  // Whether the block carries translatable text.
  bool isText() const;
  // The translation cache key of this block's text.
  std::string cacheKey(std::string_view sourceLanguage, std::string_view targetLanguage) const;
};

}  // namespace vennic
