#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "library/article.h"
#include "library/article_collection.h"
#include "library/feed.h"
#include "library/library_store.h"
#include "platform/uuid.h"

namespace vennic {

class AppSettings;

// The library window's state and the rules that keep it consistent with the library while the
// library changes underneath (refreshes, deletions, removals, sync imports). No widget lives here:
// the window shows these fields and writes user input back through the setters.
//
// Every setter compares before it assigns and notifies only a real change, so a value that GTK
// echoes back (a selection set by the window, a sidebar row announced again) runs no rule. The
// change rules run in this order, each only when what it watches changed, never for the initial
// value:
//   1. the store's article ids: the opened article left the library → selection emptied, reader
//      closed, full-window reading ended;
//   2. the store's subscription ids: the selected subscription left → `source` becomes "all";
//   3. the ids of `visible`: selected ids and the anchor that left the list are dropped;
//   4. `source`: the retained article, the selection, the anchor and the opened article are
//      cleared and reading ends; select mode and the filter stay;
//   5. `selectedArticles`: outside select mode, a selection that grows from at most one id to
//      exactly one opens that article.
//
// `visible` holds positions in LibraryStore::articles(), never copies: it is rebuilt on every change
// of the store's articles, before anything reads a row, so a position always names the current
// article of the current list.
class LibraryWindowState {
 public:
  using IDSet = LibraryStore::IDSet;

  enum class Field {
    source,
    allArticlesFilter,
    selectedArticles,
    isSelecting,
    selectionAnchor,
    feedToRemove,
    openedArticle,
    readerVisible,
    fullWindowReading,
    showingAdd,
    dismissedPersistenceError,
    retainedUnreadID,
    listHasFocus,
    // Derived: the ids of `visible` changed (the list is a new one).
    visible,
    // Derived: the store's articles, subscriptions or translations changed and `visible` is
    // current; listed rows may show other values.
    listContent,
    // Derived: the title translator's pause condition changed.
    paused,
  };
  static constexpr std::size_t kFieldCount = 16;

  // `source` is a collection's raw value or a subscription's id text; none lists "all" through
  // the filter.
  LibraryWindowState(LibraryStore& store, AppSettings& settings, std::optional<std::string> source);
  ~LibraryWindowState();
  LibraryWindowState(const LibraryWindowState&) = delete;
  LibraryWindowState& operator=(const LibraryWindowState&) = delete;

  sigc::signal<void()>& signalChanged(Field field) { return signals_[static_cast<std::size_t>(field)]; }

  LibraryStore& store() const { return store_; }
  AppSettings& settings() const { return settings_; }

  // The fields.
  const std::optional<std::string>& source() const { return source_; }
  ArticleCollection allArticlesFilter() const { return allArticlesFilter_; }
  const IDSet& selectedArticles() const { return selectedArticles_; }
  bool isSelecting() const { return isSelecting_; }
  const std::optional<std::string>& selectionAnchor() const { return selectionAnchor_; }
  const std::optional<Feed>& feedToRemove() const { return feedToRemove_; }
  const std::optional<Article>& openedArticle() const { return openedArticle_; }
  bool readerVisible() const { return readerVisible_; }
  bool fullWindowReading() const { return fullWindowReading_; }
  bool showingAdd() const { return showingAdd_; }
  bool dismissedPersistenceError() const { return dismissedPersistenceError_; }
  const std::optional<std::string>& retainedUnreadID() const { return retainedUnreadID_; }
  bool listHasFocus() const { return listHasFocus_; }

  void setSource(std::optional<std::string> source);
  void setAllArticlesFilter(ArticleCollection filter);
  void setSelectedArticles(IDSet selected);
  void setIsSelecting(bool selecting);
  void setSelectionAnchor(std::optional<std::string> anchor);
  void setFeedToRemove(std::optional<Feed> feed);
  void setOpenedArticle(std::optional<Article> article);
  void setReaderVisible(bool visible);
  void setFullWindowReading(bool fullWindow);
  void setShowingAdd(bool showing);
  void setDismissedPersistenceError(bool dismissed);
  void setRetainedUnreadID(std::optional<std::string> id);
  void setListHasFocus(bool focus);

  // The listed articles: positions in store().articles(), in store order.
  const std::vector<std::uint32_t>& visible() const { return visible_; }
  std::size_t visibleCount() const { return visible_.size(); }
  // The article at a list position; the position must be below visibleCount().
  const Article& visibleArticle(std::size_t row) const { return store_.articles()[visible_[row]]; }
  // The list position of an article id, none when it is not listed.
  std::optional<std::size_t> rowOf(std::string_view articleID) const;
  // The ids of `visible`, in order. Valid until the store's articles change.
  std::vector<std::string_view> visibleIDs() const;
  IDSet visibleIDSet() const;
  // The title of the current list.
  std::string listTitle() const;

  // The subscription with this id, null when there is none (current until the store's
  // subscriptions change).
  const Feed* feed(const Uuid& id) const;
  // Whether `source` names a collection, and which subscription it names (only an id in its
  // canonical upper-case text names one).
  std::optional<ArticleCollection> sourceCollection() const;
  const std::optional<Uuid>& sourceFeedID() const { return sourceFeedID_; }

  // The list's own selection: empty and read-only in select mode, else `selectedArticles`.
  const IDSet& articleListSelection() const;
  void setArticleListSelection(IDSet selection);

  // Whether a right-click on the row of `articleID` offers the batch menu: the selection (the
  // list's own or select mode's) holds two or more ids and that one among them.
  bool contextMenuIsBatch(std::string_view articleID) const;

  // Keeps an article opened in "unread" listed after it was marked read.
  void retainUnreadWhileReading(const Article& article);
  // Leaves select mode: selection emptied, anchor cleared, select mode off.
  void finishSelection();

  // User actions of the list column, each ending in state changes or one store call.
  // A click on a listed article in select mode (toggle, or a range from the anchor with Shift).
  void selectModeClick(std::string_view articleID, bool shift);
  // The header's select-mode toggle: either way the selection starts empty.
  void toggleSelecting();
  // The batch bar's "全选".
  void selectAllListed();
  // The header's mark-list-read button.
  void markListRead();

  // The title translator pauses while the reader shows, in select mode and while list titles are
  // not to be translated.
  bool paused() const;

  // The rule that lists an article, for one collection or subscription (exposed for benchmarks).
  struct Selection {
    std::optional<ArticleCollection> collection;  // none: a subscription
    std::optional<Uuid> feedID;                   // the subscription, when it is one and exists as text
    ArticleCollection filter = ArticleCollection::all;
    std::optional<std::string> retainedUnreadID;
  };
  static void computeVisible(const std::vector<Article>& articles, const Selection& selection,
                             std::vector<std::uint32_t>& out);

 private:
  // The ids of a list, packed in one buffer, for cheap comparison with the next list.
  class IdList {
   public:
    bool equals(const std::vector<Article>& articles, const std::vector<std::uint32_t>& positions) const;
    void assign(const std::vector<Article>& articles, const std::vector<std::uint32_t>& positions);

   private:
    std::string chars_;
    std::vector<std::uint32_t> ends_;
  };

  void notify(Field field) { signalChanged(field).emit(); }
  Selection selection() const;
  // Recomputes `visible`; runs rule 3 when its ids changed.
  void recomputeVisible();
  void onStoreArticles();
  void onStoreFeeds();
  void onVisibleIDsChanged();
  void onSourceChanged();
  void onSelectedArticlesChanged(const IDSet& old);
  void updatePaused();
  void indexFeeds();
  const Article* storeArticle(std::string_view id) const;

  LibraryStore& store_;
  AppSettings& settings_;

  std::optional<std::string> source_;
  ArticleCollection allArticlesFilter_ = ArticleCollection::all;
  IDSet selectedArticles_;
  bool isSelecting_ = false;
  std::optional<std::string> selectionAnchor_;
  std::optional<Feed> feedToRemove_;
  std::optional<Article> openedArticle_;
  bool readerVisible_ = false;
  bool fullWindowReading_ = false;
  bool showingAdd_ = false;
  bool dismissedPersistenceError_ = false;
  std::optional<std::string> retainedUnreadID_;
  bool listHasFocus_ = true;

  std::optional<Uuid> sourceFeedID_;
  std::vector<std::uint32_t> visible_;
  IdList visibleIDs_;
  std::vector<Uuid> feedIDs_;
  std::unordered_map<Uuid, std::size_t> feedIndex_;
  bool paused_ = false;

  std::array<sigc::signal<void()>, kFieldCount> signals_;
  std::vector<sigc::connection> connections_;
};

}  // namespace vennic
