/*
 * Builds the tables behind the article menus and carries out the entry that was picked. One half
 * serves a single article, with texts that follow its flags; the other serves a set of ids with a
 * fixed table. In each half, perform maps an operation to one store call. The halves share one
 * Operation enum, so each perform also lists the other's operations and ignores them.
 */
#include "library_window/article_actions.h"

namespace vennic {

using Operation = ArticleActionEntry::Operation;

std::vector<ArticleActionEntry> ArticleActions::entries(const Article& article) {
  std::vector<ArticleActionEntry> entries;
  // Read state is set to a named value, while read later and star are toggles: a toggle entry's
  // text holds only while the flag is as it was here.
  entries.push_back(article.isRead ? ArticleActionEntry{"标为未读", "circle", Operation::setUnread}
                                   : ArticleActionEntry{"标为已读", "checkmark.circle", Operation::setRead});
  entries.push_back(article.isReadLater
                        ? ArticleActionEntry{"移出稍后读", "bookmark.slash", Operation::toggleReadLater}
                        : ArticleActionEntry{"加入稍后读", "bookmark", Operation::toggleReadLater});
  entries.push_back(article.isStarred ? ArticleActionEntry{"取消收藏", "star.slash", Operation::toggleStar}
                                      : ArticleActionEntry{"收藏", "star", Operation::toggleStar});
  entries.push_back({"删除文章", "trash", Operation::requestDeletion, true, true});
  return entries;
}

void ArticleActions::perform(const ArticleActionEntry& entry, const std::string& articleID, LibraryStore& store) {
  switch (entry.operation) {
    case Operation::setRead: store.setRead(articleID, true); return;
    case Operation::setUnread: store.setRead(articleID, false); return;
    case Operation::toggleReadLater: store.readLater(articleID); return;
    case Operation::toggleStar: store.star(articleID); return;
    // The store takes a set of ids for deletion, so the single id is wrapped in one.
    case Operation::requestDeletion: store.requestDeletion({articleID}); return;
    // A batch menu's entries never reach a single article's.
    case Operation::markRead:
    case Operation::markUnread:
    case Operation::star:
    case Operation::addToReadLater: return;
  }
}

std::vector<ArticleActionEntry> BatchArticleActions::entries() {
  return {
      {"标为已读", "checkmark.circle", Operation::markRead},
      {"标为未读", "circle", Operation::markUnread},
      {"收藏", "star", Operation::star, false, true},
      {"加入稍后读", "bookmark", Operation::addToReadLater},
      {"删除文章", "trash", Operation::requestDeletion, true, true},
  };
}

void BatchArticleActions::perform(const ArticleActionEntry& entry, const LibraryStore::IDSet& ids,
                                  LibraryStore& store, const std::function<void()>& onComplete) {
  switch (entry.operation) {
    case Operation::markRead: store.apply(LibraryStore::BatchAction::markRead, ids); break;
    case Operation::markUnread: store.apply(LibraryStore::BatchAction::markUnread, ids); break;
    case Operation::star: store.apply(LibraryStore::BatchAction::star, ids); break;
    case Operation::addToReadLater: store.apply(LibraryStore::BatchAction::addToReadLater, ids); break;
    case Operation::requestDeletion: store.requestDeletion(ids); break;
    // A single article's entries never reach a batch menu.
    case Operation::setRead:
    case Operation::setUnread:
    case Operation::toggleReadLater:
    case Operation::toggleStar: return;
  }
  // The operations ignored above return before this point, so the callback follows only a store
  // call. It may be empty.
  if (onComplete) onComplete();
}

}  // namespace vennic
