// The store's operations for the folder sync: binding to a folder whose marker was doubled, and the
// import of a merged entry document.

#include <algorithm>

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
  return SyncImportInput{feeds_.share(), articles_.share(), deletedArticleIDs_.share(), syncState_.share()};
}

LibraryStore::PreparedSyncImport LibraryStore::prepareSyncImport(SyncImportInput input,
                                                                 const LibrarySyncDocument& document) {
  PreparedSyncImport prepared{std::move(input), LibrarySyncState(), LibrarySyncImport()};
  const SyncImportInput& in = prepared.input;
  prepared.syncState = *in.syncState;
  (void)prepared.syncState.capture(*in.feeds, *in.articles, Date::now());
  prepared.syncState.document.merge(document);
  prepared.library = LibrarySyncImport::build(prepared.syncState.document, *in.feeds, *in.articles,
                                              *in.deletedArticleIDs);
  prepared.syncState.rebaseline(prepared.library.feeds, prepared.library.articles);
  return prepared;
}

bool LibraryStore::preparedForNow(const PreparedSyncImport& prepared) const {
  // Saves that found nothing to capture (a reading position, a translation) leave the synced
  // state as it was; only its values count, not which copy holds them.
  auto same = [](const auto& held, const auto& current) { return held == current.share() || *held == *current; };
  const LibrarySyncState& then = *prepared.input.syncState;
  const LibrarySyncState& now = *syncState_;
  return same(prepared.input.feeds, feeds_) && same(prepared.input.articles, articles_) &&
         same(prepared.input.deletedArticleIDs, deletedArticleIDs_) && then.document == now.document &&
         then.baseline() == now.baseline() && then.writer == now.writer &&
         then.directoryAccountID == now.directoryAccountID;
}

Result<std::optional<LibrarySyncImport::Issue>, Error> LibraryStore::importSyncDocument(
    const LibrarySyncDocument& document, PreparedSyncImport* prepared) {
  if (document.version != 1) return library_sync_error::toError(LibrarySyncError::newerFormat);

  LibrarySyncState state;
  LibrarySyncImport library;
  if (prepared && preparedForNow(*prepared)) {
    // Nothing synced changed since the worker took its copies: its result is this import's.
    state = std::move(prepared->syncState);
    library = std::move(prepared->library);
  } else {
    // Edits made while the run awaited the folder are stamped in the store's state by now; the
    // capture and the merge weigh them against the incoming entries.
    state = *syncState_;
    (void)state.capture(*feeds_, *articles_, Date::now());
    state.document.merge(document);
    library = LibrarySyncImport::build(state.document, *feeds_, *articles_, *deletedArticleIDs_);
    state.rebaseline(library.feeds, library.articles);
  }

  IDSet surviving;
  surviving.reserve(library.articles.size());
  for (const Article& article : library.articles) surviving.insert(article.id);
  ContentMap contents;
  for (const auto& [id, content] : *contents_) {
    if (surviving.contains(id)) contents.emplace(id, content);
  }
  ProgressMap progress;
  for (const auto& [id, position] : *readingProgress_) {
    if (surviving.contains(id)) progress.emplace(id, position);
  }
  IDSet pending;
  for (const std::string& id : pendingDeletionIDs_) {
    if (surviving.contains(id)) pending.insert(id);
  }
  std::optional<LibrarySyncImport::Issue> issue = std::move(library.issue);
  applySyncImport(SyncImport{std::move(library.feeds), std::move(library.articles),
                             std::move(library.deletedArticleIDs), std::move(contents), std::move(progress),
                             std::move(pending), std::move(state)});
  save();
  return issue;
}

void LibraryStore::applySyncImport(SyncImport import) {
  // Everything is assigned before anyone hears of it, so that no observer sees the new
  // subscriptions beside the old articles.
  const bool deletedChanged = *deletedArticleIDs_ != import.deletedArticleIDs;
  const bool feedsChanged = *feeds_ != import.feeds;
  const bool articlesChanged = *articles_ != import.articles;
  const bool progressChanged = *readingProgress_ != import.readingProgress;
  const bool pendingChanged = pendingDeletionIDs_ != import.pendingDeletionIDs;
  syncState_.assign(std::move(import.syncState));
  deletedArticleIDs_.assign(std::move(import.deletedArticleIDs));
  feeds_.assign(std::move(import.feeds));
  articles_.assign(std::move(import.articles));
  contents_.assign(std::move(import.contents));
  readingProgress_.assign(std::move(import.readingProgress));
  pendingDeletionIDs_ = std::move(import.pendingDeletionIDs);

  notify(Field::syncState);
  if (deletedChanged) notify(Field::deletedArticleIDs);
  if (feedsChanged) notify(Field::feeds);
  if (articlesChanged) notify(Field::articles);
  notify(Field::contents);
  if (progressChanged) notify(Field::readingProgress);
  if (pendingChanged) notify(Field::pendingDeletionIDs);
}

}  // namespace vennic
