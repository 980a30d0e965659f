// The store's edits of articles and subscriptions on the user's behalf.
#include <algorithm>

#include "library/library_store.h"

namespace vennic {

namespace {

template <typename Map>
void eraseKeys(Map& map, const LibraryStore::IDSet& ids) {
  for (const std::string& id : ids) map.erase(id);
}

template <typename Map>
bool holdsAny(const Map& map, const LibraryStore::IDSet& ids) {
  if (map.size() < ids.size()) {
    return std::any_of(map.begin(), map.end(), [&](const auto& item) { return ids.contains(item.first); });
  }
  return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return map.contains(id); });
}

}  // namespace

Article* LibraryStore::firstArticle(std::string_view articleID) {
  const auto& articles = *articles_;
  auto it = std::find_if(articles.begin(), articles.end(),
                         [&](const Article& article) { return article.id == articleID; });
  if (it == articles.end()) return nullptr;
  const auto index = static_cast<std::size_t>(it - articles.begin());
  return &editFlags()[index];
}

std::vector<Article>& LibraryStore::editFlags() {
  // A flag is nothing a translation depends on.
  const bool tracked = sources_.describes(articles_.version());
  std::vector<Article>& articles = articles_.edit();
  if (tracked) sources_.advanceTo(articles_.version());
  return articles;
}

void LibraryStore::eraseArticles(const IDSet& ids) {
  const bool tracked = sources_.describes(articles_.version());
  std::vector<Article>& articles = articles_.edit();
  std::erase_if(articles, [&](const Article& article) {
    if (!ids.contains(article.id)) return false;
    if (tracked) sources_.remove(article);
    return true;
  });
  if (tracked) sources_.advanceTo(articles_.version());
}

LibraryStore::IDSet LibraryStore::existingIDs(const IDSet& articleIDs) const {
  IDSet existing;
  if (articleIDs.empty()) return existing;
  for (const Article& article : *articles_) {
    if (articleIDs.contains(article.id)) existing.insert(article.id);
  }
  return existing;
}

void LibraryStore::setPolicy(Uuid feedID, TranslationPolicy policy) {
  const auto& feeds = *feeds_;
  auto it = std::find_if(feeds.begin(), feeds.end(), [&](const Feed& feed) { return feed.id == feedID; });
  if (it == feeds.end()) return;
  // The position before the edit: an edit may copy the list.
  const auto index = static_cast<std::size_t>(it - feeds.begin());
  if (it->policy != policy) feeds_.edit()[index].policy = policy;
  notify(Field::feeds);
  save();
}

void LibraryStore::setRead(std::string_view articleID, bool isRead) {
  const std::string id(articleID);
  auto it = std::find_if(articles_->begin(), articles_->end(),
                         [&](const Article& article) { return article.id == id; });
  if (it == articles_->end() || it->isRead == isRead) return;
  firstArticle(id)->isRead = isRead;
  notify(Field::articles);
  save();
}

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
  return {&Article::isRead, true};
}

}  // namespace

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

void LibraryStore::requestDeletion(const IDSet& articleIDs) { setPendingDeletionIDs(existingIDs(articleIDs)); }

void LibraryStore::deleteArticles(const IDSet& articleIDs) {
  const IDSet existing = existingIDs(articleIDs);
  if (!existing.empty()) deletedArticleIDs_.edit().insert(existing.begin(), existing.end());
  notify(Field::deletedArticleIDs);
  if (!existing.empty()) eraseArticles(existing);
  notify(Field::articles);
  if (holdsAny(*readingProgress_, existing)) {
    eraseKeys(readingProgress_.edit(), existing);
    notify(Field::readingProgress);
  }
  if (holdsAny(*contents_, existing)) eraseKeys(contents_.edit(), existing);
  notify(Field::contents);
  pruneTranslations();
  setPendingDeletionIDs({});
  save();
}

void LibraryStore::removeFeed(Uuid feedID) {
  IDSet removed;
  for (const Article& article : *articles_) {
    if (article.feedID == feedID) removed.insert(article.id);
  }
  if (std::any_of(feeds_->begin(), feeds_->end(), [&](const Feed& feed) { return feed.id == feedID; })) {
    std::erase_if(feeds_.edit(), [&](const Feed& feed) { return feed.id == feedID; });
  }
  notify(Field::feeds);
  if (!removed.empty()) eraseArticles(removed);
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
