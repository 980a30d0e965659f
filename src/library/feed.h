#pragma once

#include <string>

#include "library/translation_policy.h"
#include "platform/url.h"
#include "platform/uuid.h"

namespace vennic {

// One subscription.
struct Feed {
  Uuid id;
  Url url;
  std::string title;
  TranslationPolicy policy = TranslationPolicy::automatic;

  bool operator==(const Feed&) const = default;
};

}  // namespace vennic
