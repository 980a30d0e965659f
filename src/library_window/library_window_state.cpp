/*
 * Holds what the library window shows: the listed articles as positions in the store's vector, the
 * selection, the opened article and the mode flags. Store signals and changes of source, filter or
 * retained id lead to recomputeVisible(), which filters again and compares the listed ids with a
 * kept copy, so listeners hear only of real changes. The field setters return at once on an equal
 * value, then store, notify and run their follow-up rule. That early return also ends the chains
 * in which rules call further setters.
 */
#include "library_window/library_window_state.h"

#include <algorithm>
#include <cstring>

#include "library/app_settings.h"
#include "library/localization.h"
#include "library_window/select_mode_click.h"

namespace vennic {
namespace {

// A static set, so that articleListSelection() can return a reference while select mode is on.
const LibraryStore::IDSet& emptySet() {
  static const LibraryStore::IDSet empty;
  return empty;
}

bool passes(const Article& article, ArticleCollection collection) {
  switch (collection) {
    case ArticleCollection::all: return true;
    case ArticleCollection::unread: return !article.isRead;
    case ArticleCollection::read: return article.isRead;
    case ArticleCollection::later: return article.isReadLater;
    case ArticleCollection::starred: return article.isStarred;
  }
  return false;
}

}  // namespace

// IdList

bool LibraryWindowState::IdList::equals(const std::vector<Article>& articles,
                                        const std::vector<std::uint32_t>& positions) const {
  // The ids lie end to end in chars_ and ends_ holds where each one stops: "a1" and "b22" become
  // "a1b22" with ends 2 and 5, so row 1 spans 2 to 5.
  if (positions.size() != ends_.size()) return false;
  std::uint32_t start = 0;
  for (std::size_t row = 0; row < positions.size(); ++row) {
    const std::string& id = articles[positions[row]].id;
    const std::uint32_t end = ends_[row];
    // The length is compared first; this keeps memcmp inside chars_ and tells "ab", "c" from "a",
    // "bc".
    if (id.size() != end - start || std::memcmp(id.data(), chars_.data() + start, id.size()) != 0) {
      return false;
    }
    start = end;
  }
  return true;
}

// Copies the id texts, because by the next comparison the store's vector may already have changed.
void LibraryWindowState::IdList::assign(const std::vector<Article>& articles,
                                        const std::vector<std::uint32_t>& positions) {
  chars_.clear();
  ends_.clear();
  ends_.reserve(positions.size());
  for (std::uint32_t position : positions) {
    chars_.append(articles[position].id);
    ends_.push_back(static_cast<std::uint32_t>(chars_.size()));
  }
}

// Construction

LibraryWindowState::LibraryWindowState(LibraryStore& store, AppSettings& settings,
                                       std::optional<std::string> source)
    : store_(store), settings_(settings), source_(std::move(source)) {
  if (source_ && !sourceCollection()) {
    // Only the canonical text names a subscription, as the comparison with a feed id's text would.
    if (auto id = Uuid::parse(*source_); id && id->text() == *source_) sourceFeedID_ = id;
  }
  indexFeeds();
  for (const Feed& feed : store_.feeds()) feedIDs_.push_back(feed.id);
  // The list, its ids and the paused flag are set directly, without notifying; they are the
  // baseline that later changes are compared with.
  computeVisible(store_.articles(), selection(), visible_);
  visibleIDs_.assign(store_.articles(), visible_);
  paused_ = paused();
  connections_.push_back(store_.signalChanged(LibraryStore::Field::articles)
                             .connect(sigc::mem_fun(*this, &LibraryWindowState::onStoreArticles)));
  connections_.push_back(store_.signalChanged(LibraryStore::Field::feeds)
                             .connect(sigc::mem_fun(*this, &LibraryWindowState::onStoreFeeds)));
  // Translations change what rows say, not which rows are listed, so nothing is filtered again.
  connections_.push_back(store_.signalChanged(LibraryStore::Field::translations).connect([this] {
    notify(Field::listContent);
  }));
  connections_.push_back(settings_.signalChanged.connect([this](AppSettings::Setting setting) {
    if (setting == AppSettings::Setting::translateTitles) updatePaused();
  }));
}

LibraryWindowState::~LibraryWindowState() {
  for (auto& connection : connections_) connection.disconnect();
}

// Visible

void LibraryWindowState::computeVisible(const std::vector<Article>& articles, const Selection& selection,
                                        std::vector<std::uint32_t>& out) {
  // The positions written to out fit only the vector passed in; any change to that vector calls
  // for a new run.
  out.clear();
  const auto count = static_cast<std::uint32_t>(articles.size());
  // Without a collection the source is a subscription, and without a feed id either the list stays
  // empty.
  if (!selection.collection) {
    if (!selection.feedID) return;
    const Uuid& feedID = *selection.feedID;
    for (std::uint32_t at = 0; at < count; ++at) {
      if (articles[at].feedID == feedID) out.push_back(at);
    }
    return;
  }
  switch (*selection.collection) {
    case ArticleCollection::all:
      // The filter counts only under the "all" collection; the other collections and subscriptions
      // ignore it, although selection() fills it in regardless.
      if (selection.filter == ArticleCollection::all) {
        out.resize(count);
        for (std::uint32_t at = 0; at < count; ++at) out[at] = at;
        return;
      }
      for (std::uint32_t at = 0; at < count; ++at) {
        if (passes(articles[at], selection.filter)) out.push_back(at);
      }
      return;
    case ArticleCollection::unread:
      for (std::uint32_t at = 0; at < count; ++at) {
        const Article& article = articles[at];
        // The retained article stays listed after it is read; otherwise its row would vanish from
        // the unread list while it is open.
        if (!article.isRead || (selection.retainedUnreadID && article.id == *selection.retainedUnreadID)) {
          out.push_back(at);
        }
      }
      return;
    case ArticleCollection::read:
    case ArticleCollection::later:
    case ArticleCollection::starred:
      for (std::uint32_t at = 0; at < count; ++at) {
        if (passes(articles[at], *selection.collection)) out.push_back(at);
      }
      return;
  }
}

LibraryWindowState::Selection LibraryWindowState::selection() const {
  Selection result;
  result.collection = sourceCollection();
  result.feedID = sourceFeedID_;
  result.filter = allArticlesFilter_;
  result.retainedUnreadID = retainedUnreadID_;
  return result;
}

std::optional<ArticleCollection> LibraryWindowState::sourceCollection() const {
  // No source at all is treated as "all"; a text that names no collection gives nullopt and may be
  // a subscription's id.
  return article_collection::fromRaw(source_ ? std::string_view(*source_) : std::string_view("all"));
}

void LibraryWindowState::recomputeVisible() {
  // The positions are renewed even when the ids are the same. If an unread list holds positions 0
  // and 2 and a read article is inserted at the front, they become 1 and 3: the rows are unchanged
  // and nobody is notified, but the old positions would point at the wrong articles.
  computeVisible(store_.articles(), selection(), visible_);
  if (visibleIDs_.equals(store_.articles(), visible_)) return;
  // Stored before notifying, so a listener that causes another recompute is compared with the new
  // list.
  visibleIDs_.assign(store_.articles(), visible_);
  notify(Field::visible);
  onVisibleIDsChanged();
}

// Gives the row in the list, not the position in the store, by walking the visible rows in order.
std::optional<std::size_t> LibraryWindowState::rowOf(std::string_view articleID) const {
  const auto& articles = store_.articles();
  for (std::size_t row = 0; row < visible_.size(); ++row) {
    if (articles[visible_[row]].id == articleID) return row;
  }
  return std::nullopt;
}

// The views point into the store's own strings and last only until its articles change;
// visibleIDSet() is the one to keep across a change.
std::vector<std::string_view> LibraryWindowState::visibleIDs() const {
  std::vector<std::string_view> ids;
  ids.reserve(visible_.size());
  const auto& articles = store_.articles();
  for (std::uint32_t position : visible_) ids.emplace_back(articles[position].id);
  return ids;
}

LibraryWindowState::IDSet LibraryWindowState::visibleIDSet() const {
  IDSet ids;
  ids.reserve(visible_.size());
  const auto& articles = store_.articles();
  for (std::uint32_t position : visible_) ids.insert(articles[position].id);
  return ids;
}

std::string LibraryWindowState::listTitle() const {
  if (source_ && *source_ == "all" && allArticlesFilter_ != ArticleCollection::all) {
    return article_collection::title(allArticlesFilter_);
  }
  if (auto collection = sourceCollection()) return article_collection::title(*collection);
  if (sourceFeedID_) {
    if (const Feed* named = feed(*sourceFeedID_)) return named->title;
  }
  // Reached when the source names neither a collection nor a subscription the store holds.
  return L("文章");
}

// The pointer leads into the store's vector, so it must not be kept across a change of the feeds.
// The index has to be rebuilt first after such a change, which onStoreFeeds() does.
const Feed* LibraryWindowState::feed(const Uuid& id) const {
  auto at = feedIndex_.find(id);
  return at == feedIndex_.end() ? nullptr : &store_.feeds()[at->second];
}

void LibraryWindowState::indexFeeds() {
  feedIndex_.clear();
  const auto& feeds = store_.feeds();
  for (std::size_t at = 0; at < feeds.size(); ++at) feedIndex_.emplace(feeds[at].id, at);  // first wins
}

const Article* LibraryWindowState::storeArticle(std::string_view id) const {
  for (const Article& article : store_.articles()) {
    if (article.id == id) return &article;
  }
  return nullptr;
}

// Rules

void LibraryWindowState::onStoreArticles() {
  // Comes first because visible_ still holds positions in the former vector, and the rules below
  // may look rows up through it.
  recomputeVisible();
  // Rule 1. The opened article can only go missing through a change of the ids.
  if (openedArticle_ && !storeArticle(openedArticle_->id)) {
    setSelectedArticles({});
    setOpenedArticle(std::nullopt);
    setReaderVisible(false);
    setFullWindowReading(false);
  }
  // Sent even when the ids are the same, since a listed article's flags or texts may have changed.
  notify(Field::listContent);
}

void LibraryWindowState::onStoreFeeds() {
  indexFeeds();
  std::vector<Uuid> ids;
  ids.reserve(store_.feeds().size());
  for (const Feed& feed : store_.feeds()) ids.push_back(feed.id);
  // The order counts too, so a mere reordering passes this test; the existence check below then
  // leaves the source alone.
  const bool idsChanged = ids != feedIDs_;
  feedIDs_ = std::move(ids);
  // Rule 2.
  if (idsChanged && !sourceCollection()) {
    // A source that is no valid id has no sourceFeedID_ and falls back to "all" just like a
    // removed subscription.
    const bool exists = sourceFeedID_ && feedIndex_.contains(*sourceFeedID_);
    if (!exists) setSource(std::string("all"));
  }
  notify(Field::listContent);
}

void LibraryWindowState::onVisibleIDsChanged() {
  // Rule 3.
  if (!selectedArticles_.empty()) {
    const IDSet listed = visibleIDSet();
    IDSet kept;
    for (const std::string& id : selectedArticles_) {
      if (listed.contains(id)) kept.insert(id);
    }
    // Pruning opens nothing: if two of three selected articles leave the list, rule 5 sees an old
    // size of 3 and returns.
    setSelectedArticles(std::move(kept));
  }
  if (selectionAnchor_ && !rowOf(*selectionAnchor_)) setSelectionAnchor(std::nullopt);
}

// Runs once the new source's list is in place and clears what belonged to the old one. Dropping a
// retained id may filter the list once more.
void LibraryWindowState::onSourceChanged() {
  // Rule 4.
  setRetainedUnreadID(std::nullopt);
  setSelectedArticles({});
  setSelectionAnchor(std::nullopt);
  setOpenedArticle(std::nullopt);
  setReaderVisible(false);
  setFullWindowReading(false);
}

// A selection that becomes a single article opens it. Going from none to one or from one article
// to another does so; narrowing from three to one does not, nor does any change in select mode.
void LibraryWindowState::onSelectedArticlesChanged(const IDSet& old) {
  // Rule 5.
  if (isSelecting_ || old.size() > 1 || selectedArticles_.size() != 1) return;
  const Article* article = storeArticle(*selectedArticles_.begin());
  if (!article) return;
  const Article opened = *article;  // the rules below may change the store's list
  // Retained before it is opened, so that an article marked read as it opens keeps its row in the
  // unread list.
  retainUnreadWhileReading(opened);
  setOpenedArticle(opened);
}

// Setters

void LibraryWindowState::setSource(std::optional<std::string> source) {
  if (source_ == source) return;
  source_ = std::move(source);
  sourceFeedID_.reset();
  if (source_ && !sourceCollection()) {
    if (auto id = Uuid::parse(*source_); id && id->text() == *source_) sourceFeedID_ = id;
  }
  // The source and its feed id already agree here, but visible_ still holds the old source's rows
  // until the next line.
  notify(Field::source);
  recomputeVisible();
  onSourceChanged();
}

void LibraryWindowState::setAllArticlesFilter(ArticleCollection filter) {
  if (allArticlesFilter_ == filter) return;
  allArticlesFilter_ = filter;
  notify(Field::allArticlesFilter);
  // Under a source that ignores the filter this finds the same ids and stays silent.
  recomputeVisible();
}

void LibraryWindowState::setSelectedArticles(IDSet selected) {
  if (selectedArticles_ == selected) return;
  // Listeners already see the new set, while rule 5 needs the old one for its size.
  IDSet old = std::exchange(selectedArticles_, std::move(selected));
  notify(Field::selectedArticles);
  onSelectedArticlesChanged(old);
}

void LibraryWindowState::setIsSelecting(bool selecting) {
  if (isSelecting_ == selecting) return;
  isSelecting_ = selecting;
  notify(Field::isSelecting);
  updatePaused();
}

void LibraryWindowState::setSelectionAnchor(std::optional<std::string> anchor) {
  if (selectionAnchor_ == anchor) return;
  selectionAnchor_ = std::move(anchor);
  notify(Field::selectionAnchor);
}

void LibraryWindowState::setFeedToRemove(std::optional<Feed> feed) {
  if (feedToRemove_ == feed) return;
  feedToRemove_ = std::move(feed);
  notify(Field::feedToRemove);
}

void LibraryWindowState::setOpenedArticle(std::optional<Article> article) {
  if (openedArticle_ == article) return;
  openedArticle_ = std::move(article);
  notify(Field::openedArticle);
}

void LibraryWindowState::setReaderVisible(bool visible) {
  if (readerVisible_ == visible) return;
  readerVisible_ = visible;
  notify(Field::readerVisible);
  updatePaused();
}

void LibraryWindowState::setFullWindowReading(bool fullWindow) {
  if (fullWindowReading_ == fullWindow) return;
  fullWindowReading_ = fullWindow;
  notify(Field::fullWindowReading);
}

void LibraryWindowState::setShowingAdd(bool showing) {
  if (showingAdd_ == showing) return;
  showingAdd_ = showing;
  notify(Field::showingAdd);
}

void LibraryWindowState::setDismissedPersistenceError(bool dismissed) {
  if (dismissedPersistenceError_ == dismissed) return;
  dismissedPersistenceError_ = dismissed;
  notify(Field::dismissedPersistenceError);
}

void LibraryWindowState::setRetainedUnreadID(std::optional<std::string> id) {
  if (retainedUnreadID_ == id) return;
  retainedUnreadID_ = std::move(id);
  notify(Field::retainedUnreadID);
  // The article retained before, if read by now, drops out here, and the new one is held in its
  // place.
  recomputeVisible();
}

void LibraryWindowState::setListHasFocus(bool focus) {
  if (listHasFocus_ == focus) return;
  listHasFocus_ = focus;
  notify(Field::listHasFocus);
}

// Selection

const LibraryWindowState::IDSet& LibraryWindowState::articleListSelection() const {
  // In select mode the selected articles are the batch, which the list's own selection must not
  // mirror.
  return isSelecting_ ? emptySet() : selectedArticles_;
}

void LibraryWindowState::setArticleListSelection(IDSet selection) {
  // Without this, the empty selection handed out above could be written back and wipe the batch.
  if (isSelecting_) return;
  setSelectedArticles(std::move(selection));
}

bool LibraryWindowState::contextMenuIsBatch(std::string_view articleID) const {
  // A menu on a row outside the selection, or with only one article selected, concerns that row
  // alone.
  return selectedArticles_.size() >= 2 && selectedArticles_.contains(articleID);
}

void LibraryWindowState::retainUnreadWhileReading(const Article& article) {
  // Under any source but "unread" this clears the retained id instead.
  setRetainedUnreadID(source_ && *source_ == "unread" ? std::optional<std::string>(article.id) : std::nullopt);
}

void LibraryWindowState::finishSelection() {
  setSelectedArticles({});
  setSelectionAnchor(std::nullopt);
  // Comes last, so listeners of the mode find the selection already empty.
  setIsSelecting(false);
}

void LibraryWindowState::selectModeClick(std::string_view articleID, bool shift) {
  setListHasFocus(true);
  SelectModeClick click =
      SelectModeClick::apply(visibleIDs(), selectedArticles_, selectionAnchor_, articleID, shift);
  // While select mode is on, rule 5 returns early, so ticking a first article does not open it.
  setSelectedArticles(std::move(click.selected));
  setSelectionAnchor(std::move(click.anchor));
}

void LibraryWindowState::toggleSelecting() {
  // Serves both directions: entering drops the ordinary selection, leaving drops the batch. An
  // empty set never triggers rule 5, so the opened article stays.
  setIsSelecting(!isSelecting_);
  setSelectedArticles({});
  setSelectionAnchor(std::nullopt);
}

void LibraryWindowState::selectAllListed() {
  setSelectedArticles(visibleIDSet());
  // The anchor goes to the first row; an empty list has none, and visibleArticle(0) would have
  // nothing to return.
  setSelectionAnchor(visible_.empty() ? std::nullopt : std::optional<std::string>(visibleArticle(0).id));
}

// Only the rows listed now are marked, so a filter narrows it. The ids are a separate copy,
// because the store's change signal may rebuild visible_.
void LibraryWindowState::markListRead() { store_.markAllRead(visibleIDSet()); }

bool LibraryWindowState::paused() const {
  // Any one of the three reasons is enough to pause.
  return readerVisible_ || isSelecting_ || !settings_.translateTitles();
}

void LibraryWindowState::updatePaused() {
  const bool now = paused();
  // A reason may come or go while another holds: leaving select mode with the reader visible keeps
  // the flag true, and nobody is notified.
  if (now == paused_) return;
  paused_ = now;
  notify(Field::paused);
}

}  // namespace vennic
