#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/article.h"
#include "library/feed.h"

namespace vennic {

// The counts the sidebar shows, from one pass over the articles: every article, the unread ones,
// those for later, the starred ones, and the unread ones of each subscription (in the order of
// the subscriptions). The article kept listed in "unread" after it was read counts as read.
struct SidebarCounts {
  std::int64_t all = 0;
  std::int64_t unread = 0;
  std::int64_t later = 0;
  std::int64_t starred = 0;
  std::vector<std::int64_t> feedUnread;

  static SidebarCounts count(const std::vector<Article>& articles, const std::vector<Feed>& feeds);
  bool operator==(const SidebarCounts&) const = default;
};

// One row of the sidebar: its tag (a collection's raw value or a subscription's id text, the value
// `source` takes when it is chosen), its title, its symbol and its count. Titles of collections are
// in the interface language; a subscription's title is its own.
struct SidebarRow {
  std::string tag;
  std::string title;
  std::string symbol;
  std::int64_t count = 0;
  bool operator==(const SidebarRow&) const = default;
};

class SidebarRows {
 public:
  SidebarRows() = delete;

  // "全部文章", "未读", "稍后读", "收藏": "read" has no row of its own (the filter of "all" lists it).
  static std::vector<SidebarRow> collections(const SidebarCounts& counts);
  // One row per subscription, in the store's order.
  static std::vector<SidebarRow> subscriptions(const std::vector<Feed>& feeds, const SidebarCounts& counts);
  // The list is built afresh when this text changes: the interface language, or a subscription
  // added, removed or moved. A new title or count changes the rows in place.
  static std::string identity(const std::string& localeIdentifier, const std::vector<Feed>& feeds);
};

}  // namespace vennic
