#pragma once

#include <functional>
#include <string>
#include <vector>

#include "library/article.h"
#include "library/library_store.h"

namespace vennic {

// One entry of an article menu: its text (a key for L()), its symbol, what it does and whether it
// destroys something. A divider comes before an entry that starts a section. The entries are data:
// the menus, the swipe buttons and the tests read the same tables.
struct ArticleActionEntry {
  enum class Operation { setRead, setUnread, toggleReadLater, toggleStar, requestDeletion,
                         markRead, markUnread, star, addToReadLater };

  std::string textKey;
  std::string symbol;
  Operation operation;
  bool destructive = false;
  bool startsSection = false;

  bool operator==(const ArticleActionEntry&) const = default;
};

// The menu of one article: read, read later, star, then deletion; texts and symbols follow the
// article's flags as they were when the menu was made.
class ArticleActions {
 public:
  ArticleActions() = delete;
  static std::vector<ArticleActionEntry> entries(const Article& article);
  // The one store call of an entry, on the article with that id.
  static void perform(const ArticleActionEntry& entry, const std::string& articleID, LibraryStore& store);
};

// The menu of several selected articles: it only sets flags (no entry unstars or takes articles out
// of read later), and asks for deletion. Each entry calls `onComplete` after its store call, also
// the deletion request, so select mode ends before the confirmation is answered.
class BatchArticleActions {
 public:
  BatchArticleActions() = delete;
  static std::vector<ArticleActionEntry> entries();
  static void perform(const ArticleActionEntry& entry, const LibraryStore::IDSet& ids, LibraryStore& store,
                      const std::function<void()>& onComplete);
};

}  // namespace vennic
