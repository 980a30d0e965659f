/*
 * Turns the articles and subscriptions into the values the sidebar shows. One pass yields the
 * counts, which the row builders then pair with symbols and titles; a subscription finds its count
 * by its position in the same feed list.
 */
#include "library_window/sidebar_rows.h"

#include <unordered_map>

#include "library/article_collection.h"

namespace vennic {

SidebarCounts SidebarCounts::count(const std::vector<Article>& articles, const std::vector<Feed>& feeds) {
  SidebarCounts counts;
  // Sized once and never resized, so the pointer into it that the loop keeps stays valid.
  counts.feedUnread.assign(feeds.size(), 0);
  std::unordered_map<Uuid, std::size_t> index;
  index.reserve(feeds.size());
  for (std::size_t at = 0; at < feeds.size(); ++at) index.emplace(feeds[at].id, at);  // first one wins
  // Articles of one subscription often come in runs: the last answer is tried first.
  const Uuid* lastFeed = nullptr;
  std::int64_t* lastCount = nullptr;
  for (const Article& article : articles) {
    ++counts.all;
    if (article.isReadLater) ++counts.later;
    if (article.isStarred) ++counts.starred;
    if (article.isRead) continue;
    ++counts.unread;
    // In a run of ten unread articles of one feed only the first is looked up. The cached answer
    // may also be null, for a feed that is not in the list.
    if (!lastFeed || !(*lastFeed == article.feedID)) {
      auto found = index.find(article.feedID);
      lastFeed = &article.feedID;
      lastCount = found == index.end() ? nullptr : &counts.feedUnread[found->second];
    }
    if (lastCount) ++*lastCount;
  }
  return counts;
}

std::vector<SidebarRow> SidebarRows::collections(const SidebarCounts& counts) {
  auto row = [](ArticleCollection collection, const char* symbol, std::int64_t count) {
    return SidebarRow{std::string(article_collection::rawValue(collection)), article_collection::title(collection),
                      symbol, count};
  };
  return {
      row(ArticleCollection::all, "tray", counts.all),
      row(ArticleCollection::unread, "circle", counts.unread),
      row(ArticleCollection::later, "bookmark", counts.later),
      row(ArticleCollection::starred, "star", counts.starred),
  };
}

std::vector<SidebarRow> SidebarRows::subscriptions(const std::vector<Feed>& feeds, const SidebarCounts& counts) {
  std::vector<SidebarRow> rows;
  rows.reserve(feeds.size());
  for (std::size_t at = 0; at < feeds.size(); ++at) {
    // Counts taken from a shorter feed list give 0 for the feeds beyond its end.
    const std::int64_t count = at < counts.feedUnread.size() ? counts.feedUnread[at] : 0;
    rows.push_back({feeds[at].id.text(), feeds[at].title, "dot.radiowaves.up.forward", count});
  }
  return rows;
}

// Only ids go in, in list order, so a swap of two subscriptions changes the text and a new title
// does not.
std::string SidebarRows::identity(const std::string& localeIdentifier, const std::vector<Feed>& feeds) {
  std::string text = localeIdentifier;
  for (const Feed& feed : feeds) text += feed.id.text();
  return text;
}

}  // namespace vennic
