// The usual capture after an edit or a refresh: the same subscriptions at the same addresses, and
// the articles of the last capture in the same order, some of them gone, with other flags or with
// other content, and new articles anywhere between them. Only what changed is projected and looked
// up in the baseline. None when the lists changed in any other way (an article moved or changed
// subscription, two articles share an id, a new key meets one already in use), or the cache does
// not describe this state's baseline; the whole capture runs then, since it alone settles which of
// two items with one key wins.
//
// Every step that may give up runs before anything is stored, so giving up leaves the state and
// the cache as they were.
#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "library/library_sync_state.h"
#include "library/projection_cache.h"

namespace vennic {

struct LibrarySyncState::ChangeCapture {
  ChangeCapture(LibrarySyncState& captured, const std::vector<Feed>& currentFeeds,
                const std::vector<Article>& currentArticles, Date time, const ListChanges& listChanges)
      : state(captured),
        cache(*captured.cache_),
        positions(cache.positions),
        feeds(currentFeeds),
        articles(currentArticles),
        now(time),
        told(listChanges) {}

  std::optional<bool> run() {
    if (cache.baselineVersion != state.baselineVersion_ || state.baselineVersion_ == 0 || !cache.keysDistinct) {
      return std::nullopt;
    }
    if (!lineUpFeeds() || !(toldRemovals() ? lineUpAsTold() : lineUpArticles()) || !projectFresh() ||
        !settleKeys()) {
      return std::nullopt;
    }
    storeFeeds();
    storeArticles();
    storeFlags();
    remember();
    return changed;
  }

 private:
  // A new or rewritten article's projection, made before anything is stored.
  struct Fresh {
    std::size_t article;
    std::optional<std::size_t> position;  // the position rewritten; none for a new article
    ProjectedArticle projected;
  };

  LibrarySyncState& state;
  ProjectionCache& cache;
  const std::vector<CapturedPosition>& positions;  // the last capture's
  const std::vector<Feed>& feeds;
  const std::vector<Article>& articles;
  const Date now;
  const ListChanges& told;

  // The subscriptions, by lineUpFeeds.
  bool feedsChanged = false;
  std::unordered_set<Uuid> removedFeeds;
  std::unordered_set<Uuid> addedFeeds;
  std::vector<const Feed*> touchedFeeds;  // added, or with another title or policy
  // The articles against the last capture's positions, by lineUpArticles.
  std::vector<std::size_t> removed;                            // position
  std::vector<std::pair<std::size_t, std::size_t>> reflagged;  // position, article
  std::vector<std::pair<std::size_t, std::size_t>> rewritten;  // position, article
  std::vector<std::size_t> inserted;                           // article
  // By projectFresh and settleKeys.
  std::vector<Fresh> fresh;
  // Key to its value after this capture; null for a key that leaves.
  std::unordered_map<std::string_view, const SharedText*, TextHash, std::equal_to<>> updates;
  bool changed = false;

  // The subscriptions: the last capture's in their order, some of them removed and new ones
  // anywhere, none at another address.
  bool lineUpFeeds() {
    const std::vector<Feed>& lastFeeds = cache.lastFeeds;
    if (feeds.size() == lastFeeds.size() &&
        std::equal(feeds.begin(), feeds.end(), lastFeeds.begin(),
                   [](const Feed& a, const Feed& b) { return a.id == b.id && a.url == b.url; })) {
      for (std::size_t i = 0; i < feeds.size(); ++i) {
        if (feeds[i] != lastFeeds[i]) touchedFeeds.push_back(&feeds[i]);
      }
      feedsChanged = !touchedFeeds.empty();
      return true;
    }
    std::unordered_map<Uuid, std::size_t> lastByID;
    for (std::size_t i = 0; i < lastFeeds.size(); ++i) {
      if (!lastByID.try_emplace(lastFeeds[i].id, i).second) return false;  // two with one id
    }
    std::unordered_set<Uuid> seen;
    std::size_t next = 0;
    for (const Feed& feed : feeds) {
      if (!seen.insert(feed.id).second) return false;
      auto last = lastByID.find(feed.id);
      if (last == lastByID.end()) {
        addedFeeds.insert(feed.id);
        touchedFeeds.push_back(&feed);
        continue;
      }
      if (last->second < next || feed.url != lastFeeds[last->second].url) return false;
      while (next < last->second) removedFeeds.insert(lastFeeds[next++].id);
      if (feed != lastFeeds[next]) touchedFeeds.push_back(&feed);
      ++next;
    }
    while (next < lastFeeds.size()) removedFeeds.insert(lastFeeds[next++].id);
    feedsChanged = true;
    return true;
  }

  // Whether the caller told how the articles came from the last capture's: the positions left
  // once the removed ones go are the articles, in order, each made from what it was.
  bool toldRemovals() const {
    const std::vector<std::size_t>& gone = told.removed;
    return told.since != 0 && told.since == cache.list && gone.size() <= positions.size() &&
           positions.size() - gone.size() == articles.size() &&
           std::is_sorted(gone.begin(), gone.end(), std::less_equal<>()) &&
           (gone.empty() || gone.back() < positions.size());
  }

  // Lines the articles up by the removals told, looking only at their flags: what each was made
  // from is not compared, the costly part of a large list.
  bool lineUpAsTold() {
    removed = told.removed;
    std::size_t next = 0;
    auto gone = removed.begin();
    for (std::size_t j = 0; j < articles.size(); ++j, ++next) {
      while (gone != removed.end() && *gone == next) {
        ++gone;
        ++next;
      }
      if (!keep(next, j, true)) return false;
    }
    return true;
  }

  // The article at `j` is the one of the position `next`: whether the capture can go on, with the
  // article noted when it was rewritten (unless told `unchanged`) or reflagged.
  bool keep(std::size_t next, std::size_t j, bool unchanged) {
    const Article& article = articles[j];
    const CapturedPosition& position = positions[next];
    if (position.feedID != article.feedID) return false;
    // An article whose subscription went, or an article without one whose subscription came: its
    // keys change, which the whole capture settles.
    if (!removedFeeds.empty() && position.projected && removedFeeds.contains(position.feedID)) return false;
    if (!addedFeeds.empty() && !position.projected && addedFeeds.contains(position.feedID)) return false;
    if (!unchanged && position.projected && !position.projected->madeFrom(article)) {
      rewritten.emplace_back(next, j);
    } else if (position.flags != flagsOf(article)) {
      reflagged.emplace_back(next, j);
    }
    return true;
  }

  // Lines the articles up with the last capture's positions. An article is the next position's
  // when it has its id and subscription; otherwise either the positions up to the one with its id
  // were removed, or, with no position of its id left, it is new. A few removed positions are
  // stepped over and a new id is told by the cache; only when neither settles it is every
  // position's id indexed, so that the usual edits (flags, a deletion, a refresh that brings new
  // articles) never pay for the index.
  bool lineUpArticles() {
    std::unordered_map<std::string_view, std::size_t, TextHash, std::equal_to<>> positionByID;
    std::unordered_set<std::string_view, TextHash, std::equal_to<>> insertedIDs;
    auto indexPositions = [&] {
      if (!positionByID.empty() || positions.empty()) return true;
      positionByID.reserve(positions.size());
      for (std::size_t i = 0; i < positions.size(); ++i) {
        if (!positionByID.try_emplace(std::string_view(positions[i].id), i).second) return false;
      }
      return true;
    };
    // Whether no position holds `id`, told without the index: the cache holds the id of every
    // position with a projection, and no position is without one.
    auto surelyNew = [&](std::string_view id) { return cache.orphans == 0 && !cache.articles.contains(id); };
    // How far a removal is looked for before the index is built: a few articles removed together.
    constexpr std::size_t kLookAhead = 8;
    std::size_t next = 0;
    for (std::size_t j = 0; j < articles.size(); ++j) {
      const Article& article = articles[j];
      if (next == positions.size() || positions[next].id != article.id) {
        std::size_t ahead = next + 1;
        const std::size_t limit = std::min(positions.size(), next + kLookAhead);
        while (ahead < limit && positions[ahead].id != article.id) ++ahead;
        if (ahead < limit && positionByID.empty()) {
          while (next < ahead) removed.push_back(next++);
        } else if (positionByID.empty() && surelyNew(article.id)) {
          if (!insertedIDs.insert(std::string_view(article.id)).second) return false;
          inserted.push_back(j);
          continue;
        } else {
          if (!indexPositions()) return false;
          auto found = positionByID.find(std::string_view(article.id));
          if (found == positionByID.end()) {
            if (!insertedIDs.insert(std::string_view(article.id)).second) return false;
            inserted.push_back(j);
            continue;
          }
          if (found->second < next) return false;  // moved, or a second article with one id
          while (next < found->second) removed.push_back(next++);
        }
      }
      if (!keep(next, j, false)) return false;
      ++next;
    }
    while (next < positions.size()) removed.push_back(next++);
    return true;
  }

  // Projects what is new or rewritten.
  bool projectFresh() {
    std::unordered_map<Uuid, const Feed*> feedsByID;
    if (!inserted.empty() || !rewritten.empty()) {
      feedsByID.reserve(feeds.size());
      for (const Feed& feed : feeds) feedsByID.try_emplace(feed.id, &feed);  // the first with an id wins
    }
    fresh.reserve(rewritten.size() + inserted.size());
    for (const auto& [positionIndex, articleIndex] : rewritten) {
      const CapturedPosition& position = positions[positionIndex];
      // The rewritten position's projection is replaced where it lies, which must be the cache's
      // entry for its id.
      auto node = cache.articles.find(std::string_view(position.id));
      if (node == cache.articles.end() || &node->second != position.projected) return false;
      auto feed = feedsByID.find(articles[articleIndex].feedID);  // found: it had a projection
      if (feed == feedsByID.end()) return false;
      fresh.push_back(Fresh{articleIndex, positionIndex, project(articleIndex, *feed->second)});
    }
    for (std::size_t articleIndex : inserted) {
      auto feed = feedsByID.find(articles[articleIndex].feedID);
      if (feed == feedsByID.end()) continue;  // no subscription: nothing to project
      fresh.push_back(Fresh{articleIndex, std::nullopt, project(articleIndex, *feed->second)});
    }
    return true;
  }

  ProjectedArticle project(std::size_t articleIndex, const Feed& feed) {
    return ProjectedArticle::of(articles[articleIndex], feed, cache.feedKey(feed.url));
  }

  // Settles every key the articles touch before anything is stored: the old keys of removed and
  // rewritten articles go, unless a new projection gives them again; a new key that another
  // article still holds, or that two new projections give, is a collision.
  bool settleKeys() {
    auto leave = [&](const ProjectedArticle& projected) {
      for (const std::string* key : {&projected.articleKey, &projected.readKey, &projected.starKey,
                                     &projected.laterKey}) {
        updates.insert_or_assign(std::string_view(*key), nullptr);
      }
    };
    for (std::size_t index : removed) {
      if (positions[index].projected) leave(*positions[index].projected);
    }
    for (const auto& [positionIndex, articleIndex] : rewritten) leave(*positions[positionIndex].projected);
    for (const Fresh& item : fresh) {
      const Article& article = articles[item.article];
      const std::pair<const std::string*, const SharedText*> values[] = {
          {&item.projected.articleKey, &item.projected.value},
          {&item.projected.readKey, &syncedFlag(article.isRead)},
          {&item.projected.starKey, &syncedFlag(article.isStarred)},
          {&item.projected.laterKey, &syncedFlag(article.isReadLater)}};
      for (const auto& [key, value] : values) {
        auto it = updates.find(std::string_view(*key));
        if (it != updates.end()) {
          if (it->second) return false;  // two new projections with one key
          it->second = value;            // a key that was leaving stays, with this value
          continue;
        }
        if (state.baseline_.contains(*key)) return false;  // an article that stays holds it
        updates.emplace(std::string_view(*key), value);
      }
    }
    return true;
  }

  void set(std::string_view key, const SharedText& value) {
    auto old = state.baseline_.find(key);
    if (old != state.baseline_.end() && old->second == value) return;
    state.baseline_.insert_or_assign(std::string(key), value);
    state.stamp(key, value, now);
    changed = true;
  }

  void erase(std::string_view key) {
    if (!state.baseline_.erase(key)) return;
    state.stamp(key, std::nullopt, now);
    changed = true;
  }

  // Only the keys of subscriptions added, changed or removed can take another value: the last
  // subscription in the list with a key gives its value, and the key of one removed goes unless
  // another still gives it.
  void storeFeeds() {
    if (!feedsChanged) return;
    std::unordered_map<std::string_view, const Feed*> lastWithKey;
    for (const Feed& feed : feeds) lastWithKey.insert_or_assign(std::string_view(cache.feedKey(feed.url)), &feed);
    std::unordered_set<std::string_view> affected;
    for (const Feed* feed : touchedFeeds) affected.insert(cache.feedKey(feed->url));
    for (const Feed& last : cache.lastFeeds) {
      if (removedFeeds.contains(last.id)) affected.insert(cache.feedKey(last.url));
    }
    for (std::string_view feedKey : affected) {
      const std::string key = syncKey(kFeedPrefix, feedKey);
      auto giver = lastWithKey.find(feedKey);
      if (giver != lastWithKey.end()) {
        set(key, syncedFeedValue(*giver->second));
      } else {
        erase(key);
      }
    }
  }

  void storeArticles() {
    for (const auto& [key, value] : updates) {
      if (value) {
        set(key, *value);
      } else {
        erase(key);
      }
    }
    updates.clear();  // its keys point into projections that remember() replaces
  }

  void storeFlags() {
    for (const auto& [positionIndex, articleIndex] : reflagged) {
      const CapturedPosition& position = positions[positionIndex];
      if (!position.projected) continue;
      const ArticleFlags flags = flagsOf(articles[articleIndex]);
      const std::string* keys[] = {&position.projected->readKey, &position.projected->starKey,
                                   &position.projected->laterKey};
      for (std::size_t f = 0; f < flags.size(); ++f) {
        if (flags[f] != position.flags[f]) set(*keys[f], syncedFlag(flags[f]));
      }
    }
  }

  // Remembers this capture as the last one. A removed article's projection is dropped with it (no
  // other position shares it while keys are distinct); a rewritten one is replaced in place, so its
  // position keeps pointing at it.
  void remember() {
    for (const auto& [positionIndex, articleIndex] : reflagged) {
      cache.positions[positionIndex].flags = flagsOf(articles[articleIndex]);
    }
    for (std::size_t index : removed) {
      const CapturedPosition& position = cache.positions[index];
      auto node = cache.articles.find(std::string_view(position.id));
      if (position.projected && node != cache.articles.end() && &node->second == position.projected) {
        cache.articles.erase(node);
      }
    }
    std::vector<std::pair<std::size_t, const ProjectedArticle*>> insertedProjections;  // article, projection
    insertedProjections.reserve(inserted.size());
    for (Fresh& item : fresh) {
      item.projected.generation = cache.generation;
      if (item.position) {
        auto node = cache.articles.find(std::string_view(cache.positions[*item.position].id));
        node->second = std::move(item.projected);
        cache.positions[*item.position].flags = flagsOf(articles[item.article]);
      } else {
        auto [node, added] = cache.articles.insert_or_assign(articles[item.article].id, std::move(item.projected));
        insertedProjections.emplace_back(item.article, &node->second);
      }
    }
    if (!removed.empty() || !inserted.empty()) rememberPositions(insertedProjections);
    if (feedsChanged) cache.lastFeeds = feeds;
  }

  // The positions of this capture: the kept ones, in order, with the inserted ones between them.
  void rememberPositions(const std::vector<std::pair<std::size_t, const ProjectedArticle*>>& insertedProjections) {
    std::vector<CapturedPosition> kept;
    kept.reserve(articles.size());
    std::size_t r = 0;
    std::size_t positionIndex = 0;
    auto projection = insertedProjections.begin();
    auto insertion = inserted.begin();
    std::size_t orphans = 0;
    for (std::size_t j = 0; j < articles.size(); ++j) {
      if (insertion != inserted.end() && *insertion == j) {
        ++insertion;
        const Article& article = articles[j];
        const ProjectedArticle* projected = nullptr;
        if (projection != insertedProjections.end() && projection->first == j) projected = (projection++)->second;
        kept.push_back(CapturedPosition{article.id, article.feedID, projected, flagsOf(article)});
        orphans += projected ? 0 : 1;
        continue;
      }
      while (r < removed.size() && removed[r] == positionIndex) {
        ++r;
        ++positionIndex;
      }
      kept.push_back(std::move(cache.positions[positionIndex++]));
      orphans += kept.back().projected ? 0 : 1;
    }
    cache.positions = std::move(kept);
    cache.orphans = orphans;
  }
};

std::optional<bool> LibrarySyncState::captureChanges(const std::vector<Feed>& feeds,
                                                     const std::vector<Article>& articles, Date now,
                                                     const ListChanges& changes) {
  return ChangeCapture(*this, feeds, articles, now, changes).run();
}

}  // namespace vennic
