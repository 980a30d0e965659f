#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "library/article.h"
#include "library/feed.h"
#include "platform/date.h"
#include "platform/shared_text.h"
#include "platform/url.h"

namespace vennic {

// One article's part of the sync projection as the capture keeps it: what it was made from, its
// four entry keys and its encoded value. The flags are not kept here: their values are the shared
// bytes of syncedFlag.
struct ProjectedArticle {
  std::string title;
  std::optional<std::string> keyIdentity;
  std::optional<Url> url;
  std::optional<Date> date;
  SharedText html;
  std::string feedUrl;

  std::string articleKey;  // the full entry keys
  std::string readKey;
  std::string starKey;
  std::string laterKey;
  SharedText value;
  std::uint64_t generation = 0;  // the cache's generation that last used it

  // `article` of `feed`, whose feed key is `feedKey`.
  static ProjectedArticle of(const Article& article, const Feed& feed, std::string_view feedKey);

  // Whether the values would be the same: what they are made from is unchanged.
  bool madeFrom(const Article& article) const {
    return title == article.title && url == article.url && date == article.date &&
           html == article.html && keyIdentity == article.keyIdentity;
  }
  bool madeFrom(const Article& article, const Feed& feed) const {
    return feedUrl == feed.url.text() && madeFrom(article);
  }
};

// The value of a flag entry ("read:", "star:", "later:"), one shared buffer for each value.
const SharedText& syncedFlag(bool flag);
// The value of a "feed:" entry: the subscription with its local id zeroed, compact with sorted keys.
SharedText syncedFeedValue(const Feed& feed);
// An entry key: its prefix and the digest.
std::string syncKey(std::string_view prefix, std::string_view digest);

}  // namespace vennic
