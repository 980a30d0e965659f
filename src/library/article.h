#pragma once

#include <optional>
#include <string>

#include "platform/date.h"
#include "platform/shared_text.h"
#include "platform/url.h"
#include "platform/uuid.h"

namespace vennic {

// One item of a subscription. `html` is shared, so copies of large libraries stay cheap.
struct Article {
  std::string id;  // 64 lower-case hex digits from digest()
  Uuid feedID;
  std::string title;
  std::optional<Url> url;
  std::optional<Date> date;
  SharedText html;
  bool isRead = false;
  bool isStarred = false;
  bool isReadLater = false;

  bool operator==(const Article&) const = default;
};

}  // namespace vennic
