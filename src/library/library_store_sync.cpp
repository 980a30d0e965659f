// The store's operations for the folder sync: binding to a folder whose marker was doubled, and the
// import of a merged entry document.

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "library/library_store.h"
#include "library/library_sync_error.h"

namespace vennic {

Result<Ok, Error> LibraryStore::prepareDirectorySync(std::string_view accountID,
                                                     const std::vector<std::string>& sameFolderIDs) {
  const std::optional<std::string> bound = syncState_->directoryAccountID;
  const bool rebind = bound && *bound != accountID &&
                      std::find(sameFolderIDs.begin(), sameFolderIDs.end(), *bound) != sameFolderIDs.end();
  if (rebind) {
    syncState_.edit().directoryAccountID = std::string(accountID);
    notify(Field::syncState);
  }
  auto prepared = prepareDirectorySync(accountID);
  if (!prepared && rebind) {
    syncState_.edit().directoryAccountID = bound;
    notify(Field::syncState);
  }
  return prepared;
}

LibraryStore::SyncImportInput LibraryStore::syncImportInput() const {
  return SyncImportInput{feeds_.share(), articles_.share(), deletedArticleIDs_.share(), syncState_.share(),
                         keptByLastImport_};
}

namespace {

const std::string& key(const std::string& id) { return id; }
template <typename Pair>
const std::string& key(const Pair& item) {
  return item.first;
}

// Whether a part held since then has still the same value now (the same part, or an equal one).
template <typename T>
bool same(const std::shared_ptr<const T>& then, const std::shared_ptr<const T>& now) {
  return then == now || *then == *now;
}

}  // namespace

LibraryStore::PreparedSyncImport LibraryStore::prepareSyncImport(SyncImportInput input,
                                                                 const LibrarySyncDocument& document) {
  PreparedSyncImport prepared{std::move(input), LibrarySyncState(), LibrarySyncImport(), false, false};
  const SyncImportInput& in = prepared.input;
  prepared.syncState = *in.syncState;
  (void)prepared.syncState.capture(*in.feeds, *in.articles, Date::now());
  prepared.syncState.document.merge(document);
  if (in.keptBefore) {
    const SyncImportInput& before = in.keptBefore->after;
    if (prepared.syncState.document == before.syncState->document && same(in.feeds, before.feeds) &&
        same(in.articles, before.articles) && same(in.deletedArticleIDs, before.deletedArticleIDs)) {
      // The capture above made the baseline the projection of these very lists.
      prepared.keepsLibrary = true;
      prepared.library.issue = in.keptBefore->issue;
      return prepared;
    }
  }
  prepared.library = LibrarySyncImport::build(prepared.syncState.document, *in.feeds, *in.articles,
                                              *in.deletedArticleIDs);
  prepared.syncState.rebaseline(prepared.library.feeds, prepared.library.articles);
  prepared.keepsLibrary = prepared.library.feeds == *in.feeds && prepared.library.articles == *in.articles &&
                          prepared.library.deletedArticleIDs == *in.deletedArticleIDs;
  return prepared;
}

bool LibraryStore::preparedForNow(const PreparedSyncImport& prepared) const {
  // Saves that found nothing to capture (a reading position, a translation) leave the synced
  // state as it was; only its values count, not which copy holds them.
  const LibrarySyncState& then = *prepared.input.syncState;
  const LibrarySyncState& now = *syncState_;
  return same(prepared.input.feeds, feeds_.share()) && same(prepared.input.articles, articles_.share()) &&
         same(prepared.input.deletedArticleIDs, deletedArticleIDs_.share()) && then.document == now.document &&
         then.baseline() == now.baseline() && then.writer == now.writer &&
         then.directoryAccountID == now.directoryAccountID;
}

Result<std::optional<LibrarySyncImport::Issue>, Error> LibraryStore::importSyncDocument(
    const LibrarySyncDocument& document, PreparedSyncImport* prepared) {
  if (document.version != 1) return library_sync_error::toError(LibrarySyncError::newerFormat);

  LibrarySyncState state;
  std::optional<LibrarySyncImport> library;  // none: the subscriptions, articles and tombstones stay
  std::optional<LibrarySyncImport::Issue> issue;
  bool kept = false;
  if (prepared && preparedForNow(*prepared)) {
    // Nothing synced changed since the worker took its copies: its result is this import's.
    state = std::move(prepared->syncState);
    prepared->applied = true;
    kept = prepared->keepsLibrary;
    if (kept) {
      issue = std::move(prepared->library.issue);
    } else {
      library = std::move(prepared->library);
    }
  } else {
    // Edits made while the run awaited the folder are stamped in the store's state by now; the
    // capture and the merge weigh them against the incoming entries.
    state = *syncState_;
    (void)state.capture(*feeds_, *articles_, Date::now());
    state.document.merge(document);
    library = LibrarySyncImport::build(state.document, *feeds_, *articles_, *deletedArticleIDs_);
    state.rebaseline(library->feeds, library->articles);
    kept = library->feeds == *feeds_ && library->articles == *articles_ &&
           library->deletedArticleIDs == *deletedArticleIDs_;
  }

  // Contents, positions and pending deletions keep only the ids that still have an article.
  std::optional<ContentMap> contents;
  std::optional<ProgressMap> progress;
  std::optional<IDSet> pending;
  if (!contents_->empty() || !readingProgress_->empty() || !pendingDeletionIDs_.empty()) {
    const std::vector<Article>& articles = library ? library->articles : *articles_;
    std::unordered_set<std::string_view> surviving;
    surviving.reserve(articles.size());
    for (const Article& article : articles) surviving.insert(article.id);
    auto keep = [&](const auto& map, auto& out) {
      if (std::all_of(map.begin(), map.end(), [&](const auto& item) { return surviving.contains(key(item)); })) return;
      out.emplace();
      for (const auto& item : map) {
        if (surviving.contains(key(item))) out->insert(item);
      }
    };
    keep(*contents_, contents);
    keep(*readingProgress_, progress);
    keep(pendingDeletionIDs_, pending);
  }
  std::optional<SyncImport::Lists> lists;
  if (library) {
    issue = std::move(library->issue);
    lists.emplace(SyncImport::Lists{std::move(library->feeds), std::move(library->articles),
                                    std::move(library->deletedArticleIDs)});
  }
  apply(std::move(state), std::move(lists), std::move(contents), std::move(progress), std::move(pending));
  save();
  keptByLastImport_.reset();
  if (kept) {
    SyncImportInput after = syncImportInput();
    after.keptBefore.reset();
    keptByLastImport_ = std::make_shared<const KeptImport>(KeptImport{std::move(after), issue});
  }
  return issue;
}

void LibraryStore::applySyncImport(SyncImport import) {
  apply(std::move(import.syncState),
        SyncImport::Lists{std::move(import.feeds), std::move(import.articles), std::move(import.deletedArticleIDs)},
        std::move(import.contents), std::move(import.readingProgress), std::move(import.pendingDeletionIDs));
}

void LibraryStore::apply(LibrarySyncState state, std::optional<SyncImport::Lists> lists,
                         std::optional<ContentMap> contents, std::optional<ProgressMap> progress,
                         std::optional<IDSet> pending) {
  // Everything is assigned before anyone hears of it, so that no observer sees the new
  // subscriptions beside the old articles.
  const bool deletedChanged = lists && *deletedArticleIDs_ != lists->deletedArticleIDs;
  const bool feedsChanged = lists && *feeds_ != lists->feeds;
  const bool articlesChanged = lists && *articles_ != lists->articles;
  const bool progressChanged = progress && *readingProgress_ != *progress;
  const bool pendingChanged = pending && pendingDeletionIDs_ != *pending;
  // What equals what the store holds is left as it is, so that an import that brings nothing new
  // leaves the library file as it is too.
  const LibrarySyncState& held = *syncState_;
  const bool stateChanged = !(state.document == held.document && state.baseline() == held.baseline() &&
                              state.writer == held.writer && state.directoryAccountID == held.directoryAccountID &&
                              state.removedFeeds == held.removedFeeds);
  if (stateChanged) syncState_.assign(std::move(state));
  if (deletedChanged) deletedArticleIDs_.assign(std::move(lists->deletedArticleIDs));
  if (feedsChanged) feeds_.assign(std::move(lists->feeds));
  if (articlesChanged) articles_.assign(std::move(lists->articles));
  if (contents) contents_.assign(std::move(*contents));
  if (progressChanged) readingProgress_.assign(std::move(*progress));
  if (pending) pendingDeletionIDs_ = std::move(*pending);

  notify(Field::syncState);
  if (deletedChanged) notify(Field::deletedArticleIDs);
  if (feedsChanged) notify(Field::feeds);
  if (articlesChanged) notify(Field::articles);
  notify(Field::contents);  // assigned, if only with what it held
  if (progressChanged) notify(Field::readingProgress);
  if (pendingChanged) notify(Field::pendingDeletionIDs);
}

}  // namespace vennic
