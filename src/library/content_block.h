#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/shared_text.h"
#include "platform/hash_combine.h"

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

template <>
struct std::hash<vennic::ContentBlock> {
  std::size_t operator()(const vennic::ContentBlock& block) const noexcept {
    std::size_t seed = 0;
    vennic::hashCombine(seed, block.id);
    vennic::hashCombine(seed, block.kind);
    vennic::hashCombine(seed, block.text);
    vennic::hashCombine(seed, block.html);
    vennic::hashCombine(seed, block.imageURL);
    return seed;
  }
};
