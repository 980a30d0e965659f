// The store's edits of articles and subscriptions on the user's behalf.
#include <algorithm>
#include <bitset>

#include "library/article_id_prefix.h"
#include "library/library_store.h"

namespace vennic {

namespace {

// Edits articles and feeds and keeps the data derived from them in step. Article ids are first
// turned into ascending positions, which one compacting pass then removes; flag changes go through
// a path that leaves the translation sources standing. Lists are searched read-only before edit()
// is called, so a request that changes nothing in a list leaves its version alone. The removals
// also drop the contents and reading progress kept under the same ids, then prune translations
// once articles and contents are gone. Changes end with notify for the affected fields and a save.
template <typename Map>
void eraseKeys(Map& map, const LibraryStore::IDSet& ids) {
  for (const std::string& id : ids) map.erase(id);
}

template <typename Map>
bool holdsAny(const Map& map, const LibraryStore::IDSet& ids) {
  // Walks the smaller side and looks up in the larger: 3 stored entries against 500 ids cost 3
  // lookups. With no ids the answer is false.
  if (map.size() < ids.size()) {
    return std::any_of(map.begin(), map.end(), [&](const auto& item) { return ids.contains(item.first); });
  }
  return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return map.contains(id); });
}

}  // namespace

// Returns null for an unknown id, without starting an edit. If several articles share the id, only
// the first is returned. The pointer goes into the list itself, so use it before the next edit.
Article* LibraryStore::firstArticle(std::string_view articleID) {
  const auto& articles = *articles_;
  auto it = std::find_if(articles.begin(), articles.end(),
                         [&](const Article& article) { return article.id == articleID; });
  if (it == articles.end()) return nullptr;
  // An index survives edit() copying the list, where the iterator would still point into the old
  // one.
  const auto index = static_cast<std::size_t>(it - articles.begin());
  return &editFlags()[index];
}

// For changes to flags only. Both records are compared with the version before edit() and stamped
// with the new one after it, so neither goes stale over a flag. Changing a title or id through
// this would leave sources_ claiming to describe a list it does not.
std::vector<Article>& LibraryStore::editFlags() {
  // A flag is nothing a translation depends on.
  const bool tracked = tracksSources();
  const bool listed = listEdits_.version == articles_.version();
  std::vector<Article>& articles = articles_.edit();
  if (tracked) sources_.advanceTo(articles_.version());
  if (listed) listEdits_.version = articles_.version();
  return articles;
}

// Positions must be ascending, without repeats, and counted in the current list, as positionsOf
// returns them.
void LibraryStore::eraseArticlesAt(const std::vector<std::size_t>& positions) {
  if (positions.empty()) return;
  const bool tracked = tracksSources();
  // Positions in the list of the last capture only while nothing was removed since.
  const bool listed = listEdits_.version == articles_.version() && listEdits_.removed.empty();
  std::vector<Article>& articles = articles_.edit();
  // Survivors slide down over the gaps in one pass. With A B C D E and positions 1 and 3, C moves
  // to slot 1 and E to slot 2, then the tail from slot 3 is erased.
  std::size_t kept = positions.front();
  auto next = positions.begin();
  for (std::size_t i = kept; i < articles.size(); ++i) {
    if (next != positions.end() && *next == i) {
      // Must see the article before a later survivor is moved into its slot.
      if (tracked) sources_.remove(articles[i]);
      ++next;
      continue;
    }
    articles[kept++] = std::move(articles[i]);
  }
  articles.erase(articles.begin() + static_cast<std::ptrdiff_t>(kept), articles.end());
  // When untracked, sources_ keeps its old version, and the next pruning that needs it rebuilds it
  // from the list.
  if (tracked) sources_.advanceTo(articles_.version());
  if (listed) {
    listEdits_.version = articles_.version();
    listEdits_.removed = positions;
  } else {
    listEdits_.since = 0;
  }
}

// The result is ascending and includes every article with a listed id, duplicates too; unknown ids
// add nothing.
std::vector<std::size_t> LibraryStore::positionsOf(const IDSet& articleIDs) const {
  std::vector<std::size_t> positions;
  if (articleIDs.empty()) return positions;
  const auto& articles = *articles_;
  // A few ids, as from a menu or a swipe, are compared as they stand rather than hashed.
  constexpr std::size_t kFew = 8;
  if (articleIDs.size() <= kFew) {
    const std::vector<std::string_view> wanted(articleIDs.begin(), articleIDs.end());
    for (std::size_t i = 0; i < articles.size(); ++i) {
      const std::string_view id = articles[i].id;
      if (std::find(wanted.begin(), wanted.end(), id) != wanted.end()) positions.push_back(i);
    }
    return positions;
  }
  for (std::size_t i = 0; i < articles.size(); ++i) {
    if (articleIDs.contains(articles[i].id)) positions.push_back(i);
  }
  return positions;
}

LibraryStore::IDSet LibraryStore::existingIDs(const IDSet& articleIDs) const {
  IDSet existing;
  for (std::size_t position : positionsOf(articleIDs)) existing.insert((*articles_)[position].id);
  return existing;
}

void LibraryStore::setPolicy(Uuid feedID, TranslationPolicy policy) {
  const auto& feeds = *feeds_;
  auto it = std::find_if(feeds.begin(), feeds.end(), [&](const Feed& feed) { return feed.id == feedID; });
  if (it == feeds.end()) return;
  // The position before the edit: an edit may copy the list.
  const auto index = static_cast<std::size_t>(it - feeds.begin());
  // An unchanged policy skips the edit, but the notification and save still follow.
  if (it->policy != policy) feeds_.edit()[index].policy = policy;
  notify(Field::feeds);
  save();
}

void LibraryStore::setRead(std::string_view articleID, bool isRead) {
  const std::string id(articleID);
  auto it = std::find_if(articles_->begin(), articles_->end(),
                         [&](const Article& article) { return article.id == id; });
  // Stops before any edit, notification or save when the flag already has the value. Past this
  // point the article exists, so firstArticle cannot return null.
  if (it == articles_->end() || it->isRead == isRead) return;
  firstArticle(id)->isRead = isRead;
  notify(Field::articles);
  save();
}

// Toggles the flag, so calling it twice restores the first state; apply sets a fixed value
// instead.
void LibraryStore::star(std::string_view articleID) {
  const std::string id(articleID);
  Article* article = firstArticle(id);
  if (!article) return;
  article->isStarred = !article->isStarred;
  notify(Field::articles);
  save();
}

void LibraryStore::readLater(std::string_view articleID) {
  const std::string id(articleID);
  Article* article = firstArticle(id);
  if (!article) return;
  article->isReadLater = !article->isReadLater;
  notify(Field::articles);
  save();
}

void LibraryStore::markAllRead(const IDSet& articleIDs) { apply(BatchAction::markRead, articleIDs); }

namespace {

// The flag that a batch action sets, and the value it sets it to.
std::pair<bool Article::*, bool> flagOf(LibraryStore::BatchAction action) {
  using BatchAction = LibraryStore::BatchAction;
  switch (action) {
    case BatchAction::markRead: return {&Article::isRead, true};
    case BatchAction::markUnread: return {&Article::isRead, false};
    case BatchAction::star: return {&Article::isStarred, true};
    case BatchAction::unstar: return {&Article::isStarred, false};
    case BatchAction::addToReadLater: return {&Article::isReadLater, true};
    case BatchAction::removeFromReadLater: return {&Article::isReadLater, false};
  }
  // An action that matches no case is handled as markRead.
  return {&Article::isRead, true};
}

}  // namespace

// The first pass only reads and stops at the first article that needs changing, so the list is
// edited only if some flag differs. Marking already read articles as read still notifies, while
// ids that match nothing only save.
void LibraryStore::apply(BatchAction action, const IDSet& articleIDs) {
  const auto [flag, value] = flagOf(action);
  bool any = false;
  bool changes = false;
  if (!articleIDs.empty()) {
    for (const Article& article : *articles_) {
      if (!articleIDs.contains(article.id)) continue;
      any = true;
      if (article.*flag != value) {
        changes = true;
        break;
      }
    }
  }
  if (changes) {
    for (Article& article : editFlags()) {
      if (articleIDs.contains(article.id)) article.*flag = value;
    }
  }
  if (any) notify(Field::articles);
  save();
}

// Ids without an article are dropped here, and nothing is removed yet; deleteArticles does that
// and empties the pending set.
void LibraryStore::requestDeletion(const IDSet& articleIDs) { setPendingDeletionIDs(existingIDs(articleIDs)); }

void LibraryStore::deleteArticles(const IDSet& articleIDs) {
  // Every article with a listed id goes, and the ids found become the marks.
  const std::vector<std::size_t> positions = positionsOf(articleIDs);
  IDSet existing;
  // The ids have to be copied out now, since the positions mean nothing once the articles are
  // erased.
  for (std::size_t position : positions) existing.insert((*articles_)[position].id);
  if (!existing.empty()) deletedArticleIDs_.edit().insert(existing.begin(), existing.end());
  notify(Field::deletedArticleIDs);
  eraseArticlesAt(positions);
  notify(Field::articles);
  if (holdsAny(*readingProgress_, existing)) {
    eraseKeys(readingProgress_.edit(), existing);
    notify(Field::readingProgress);
  }
  if (holdsAny(*contents_, existing)) eraseKeys(contents_.edit(), existing);
  notify(Field::contents);
  // Runs after both articles and contents have shrunk, because it works out from them which
  // translations are still needed.
  pruneTranslations();
  setPendingDeletionIDs({});
  save();
}

// Unlike deleteArticles, this adds nothing to deletedArticleIDs_ and leaves the pending deletions
// as they are.
void LibraryStore::removeFeed(Uuid feedID) {
  IDSet removed;
  for (const Article& article : *articles_) {
    if (article.feedID == feedID) removed.insert(article.id);
  }
  // The subscription's articles go, and any other article with one of their ids. The ids' first
  // bytes pass a filter first, so that most articles cost a load and a bit test.
  std::vector<std::size_t> positions;
  if (!removed.empty()) {
    std::bitset<4096> filter;
    // Shifting a 64-bit product right by 52 leaves 12 bits, 0 to 4095, which is exactly the range
    // of the filter.
    const auto bit = [](std::string_view id) { return (articleIDPrefix(id) * 0x9E3779B97F4A7C15ull) >> 52; };
    for (const std::string& id : removed) filter.set(bit(id));
    const auto& articles = *articles_;
    for (std::size_t i = 0; i < articles.size(); ++i) {
      // Equal ids give equal bits, so the filter never misses a listed id; different ids can share
      // a bit, so the set makes the final decision.
      if (filter.test(bit(articles[i].id)) && removed.contains(articles[i].id)) positions.push_back(i);
    }
  }
  if (std::any_of(feeds_->begin(), feeds_->end(), [&](const Feed& feed) { return feed.id == feedID; })) {
    std::erase_if(feeds_.edit(), [&](const Feed& feed) { return feed.id == feedID; });
  }
  notify(Field::feeds);
  eraseArticlesAt(positions);
  notify(Field::articles);
  if (holdsAny(*contents_, removed)) eraseKeys(contents_.edit(), removed);
  notify(Field::contents);
  pruneTranslations();
  if (holdsAny(*readingProgress_, removed)) {
    eraseKeys(readingProgress_.edit(), removed);
    notify(Field::readingProgress);
  }
  save();
}

}  // namespace vennic
