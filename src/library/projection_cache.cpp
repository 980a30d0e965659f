/*
 * Builds the sync projection of a library, reusing each article's encoded value for as long as its
 * inputs stand. view() starts a new generation, lays out the feed entries, then sends each article
 * that has a subscription through article(), which stamps what it returns; sweep() drops entries
 * with an older stamp. The view holds only pointers and string views into `articles`, `extras`,
 * `feedValues` and the shared flag values, so it is good until the next view(). None of these
 * functions locks `mutex`; the caller has to hold it.
 */
#include "library/projection_cache.h"

namespace vennic {

const std::string& LibrarySyncState::ProjectionCache::feedKey(const Url& url) {
  auto it = feedKeys.find(url.text());
  if (it == feedKeys.end()) {
    it = feedKeys.emplace(url.text(), LibrarySyncState::feedKey(url)).first;
  }
  return it->second;
}

const ProjectedArticle& LibrarySyncState::ProjectionCache::article(const Article& article, const Feed& feed) {
  auto it = articles.find(article.id);
  if (it != articles.end() && it->second.madeFrom(article, feed)) {
    // Equal but separate html (a refresh brought the same text): share it, so the next look is
    // a pointer comparison.
    if (!it->second.html.sameBuffer(article.html)) it->second.html = article.html;
    // The stamp protects the entry from sweep() and, for the rest of this generation, from being
    // overwritten below.
    it->second.generation = generation;
    return it->second;
  }
  ProjectedArticle fresh = ProjectedArticle::of(article, feed, feedKey(feed.url));
  fresh.generation = generation;
  if (it == articles.end()) return articles.emplace(article.id, std::move(fresh)).first->second;
  // Two articles with one id in one library: the second must not move the first's values away
  // while the view still points at them.
  if (it->second.generation == generation) return extras.emplace_back(std::move(fresh));
  // An entry from an earlier generation is not in the current view, so it can be replaced in
  // place.
  it->second = std::move(fresh);
  return it->second;
}

ProjectionView LibrarySyncState::ProjectionCache::view(const std::vector<Feed>& feeds,
                                                       const std::vector<Article>& articles) {
  ++generation;
  extras.clear();
  feedValues.clear();
  feedValues.reserve(feeds.size());
  // Keys of addresses no longer subscribed to pile up to this limit, 104 for ten feeds; after a
  // clear they are worked out again on demand.
  if (feedKeys.size() > 4 * feeds.size() + 64) feedKeys.clear();

  ProjectionView view;
  view.reserve(feeds.size() + 4 * articles.size());
  std::unordered_map<Uuid, const Feed*> feedsByID;
  feedsByID.reserve(feeds.size());
  for (const Feed& feed : feeds) {
    feedsByID.try_emplace(feed.id, &feed);  // the first subscription with an id wins
    feedValues.emplace_back(syncKey(kFeedPrefix, feedKey(feed.url)), syncedFeedValue(feed));
  }
  // Done only once `feedValues` is complete, since the view points at its elements. Of two feeds
  // with one key, the later one's value stands.
  for (const auto& [key, value] : feedValues) view.insert_or_assign(std::string_view(key), &value);

  keysDistinct = extras.empty();
  positions.clear();
  positions.reserve(articles.size());
  orphans = 0;
  for (const Article& article : articles) {
    auto feed = feedsByID.find(article.feedID);
    if (feed == feedsByID.end()) {
      // An article without a subscription still takes a slot, so that index i of `positions` is
      // article i of the list.
      positions.push_back(CapturedPosition{article.id, article.feedID, nullptr, flagsOf(article)});
      ++orphans;
      continue;
    }
    const ProjectedArticle& projected = this->article(article, *feed->second);
    positions.push_back(CapturedPosition{article.id, article.feedID, &projected, flagsOf(article)});
    // Turns false for good in this capture once an article key repeats, even when both articles
    // got the same cached entry.
    keysDistinct &= view.insert_or_assign(std::string_view(projected.articleKey), &projected.value).second;
    view.insert_or_assign(std::string_view(projected.readKey), &syncedFlag(article.isRead));
    view.insert_or_assign(std::string_view(projected.starKey), &syncedFlag(article.isStarred));
    view.insert_or_assign(std::string_view(projected.laterKey), &syncedFlag(article.isReadLater));
  }
  keysDistinct &= extras.empty();
  lastFeeds = feeds;
  return view;
}

void LibrarySyncState::ProjectionCache::sweep(std::size_t articleCount) {
  // With 1000 articles nothing is dropped until more than 1314 are cached.
  if (articles.size() <= articleCount + articleCount / 4 + 64) return;
  std::erase_if(articles, [this](const auto& item) { return item.second.generation != generation; });
}

}  // namespace vennic
