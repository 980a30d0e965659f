/*
 * Describes one subscription as a plain value that can be compared, copied and used as a key in
 * hashed containers.
 */
#pragma once

#include <string>

#include "library/translation_policy.h"
#include "platform/hash_combine.h"
#include "platform/url.h"
#include "platform/uuid.h"

namespace vennic {

// One subscription.
struct Feed {
  Uuid id;
  Url url;
  std::string title;
  TranslationPolicy policy = TranslationPolicy::automatic;

  // Compares all the fields, so two feeds with the same id but different titles are unequal.
  bool operator==(const Feed&) const = default;
};

}  // namespace vennic

// Combines the same fields that equality compares; a field left out of equality must not be
// hashed, or equal feeds could get different hashes.
template <>
struct std::hash<vennic::Feed> {
  std::size_t operator()(const vennic::Feed& feed) const noexcept {
    std::size_t seed = 0;
    vennic::hashCombine(seed, feed.id);
    vennic::hashCombine(seed, feed.url);
    vennic::hashCombine(seed, feed.title);
    vennic::hashCombine(seed, feed.policy);
    return seed;
  }
};
