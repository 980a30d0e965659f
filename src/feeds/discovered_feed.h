#pragma once

#include <string>

#include "platform/url.h"

namespace vennic {

// One feed that discovery found behind an address, as the add-subscription sheet offers it.
struct DiscoveredFeed {
  Url url;            // absolute
  std::string title;  // the link's title, "Atom" or "RSS", or the parsed feed's title

  // For lists: the address's text.
  const std::string& id() const { return url.text(); }

  bool operator==(const DiscoveredFeed&) const = default;
};

}  // namespace vennic
