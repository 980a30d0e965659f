#include "library/library_store.h"

#include <atomic>

#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "library/library_sync_error.h"
#include "library/localization.h"
#include "library/sources_preparation.h"

namespace vennic {

namespace {

std::string joinPath(const std::string& folder, std::string_view name) {
  gchar* path = g_build_filename(folder.c_str(), std::string(name).c_str(), nullptr);
  std::string out(path);
  g_free(path);
  return out;
}

// The localized template with the description in place of its "%@".
std::string formatted(std::string_view key, std::string_view description) {
  std::string text = L(key);
  const std::size_t at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, description);
  return text;
}

bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

}  // namespace

std::string LibraryStore::defaultDirectory() { return joinPath(g_get_user_data_dir(), "Vennic"); }

LibraryStore::LibraryStore(std::optional<std::string> directory, FeedFetch fetch)
    : file_(joinPath(directory ? *directory : defaultDirectory(), kFileName)), fetch_(std::move(fetch)) {
  file_.setFailureHandler([this](const std::string& description) {
    setMessage(formatted("本地保存失败：%@", description));
  });
  file_.setSource([this] { return snapshot(); });
  load();
  prepareTranslationSources();
}

LibraryStore::~LibraryStore() {
  // Nobody is left to show a failure now; the writer still writes what the last save asked for.
  file_.setFailureHandler(nullptr);
  file_.waitForPendingWrite();
  file_.setSource(nullptr);
}

std::string LibraryStore::backupPath() const {
  gchar* folder = g_path_get_dirname(file_.path().c_str());
  std::string backup = joinPath(folder, kBackupFileName);
  g_free(folder);
  return backup;
}

void LibraryStore::load() {
  // Only one process runs on a library, so a temporary file here is a write that was cut off.
  LibraryFile::removeLeftovers(file_.path());
  LibraryFile::removeLeftovers(backupPath());
  bool whole = false;  // the file holds every key a save writes
  syncState_.assign(LibrarySyncState::fresh());
  auto read = LibraryFile::read(file_.path());
  if (!read) {
    persistenceError_ = formatted("无法读取已保存的资料，暂不覆盖原文件：%@", read.error());
  } else if (!read->has_value()) {
    seedSampleSubscriptions();
  } else {
    LibrarySnapshot& snapshot = **read;
    feeds_.assign(std::move(snapshot.feeds));
    articles_.assign(std::move(snapshot.articles));
    ContentMap contents;
    contents.reserve(snapshot.contents.size());
    for (auto& [id, content] : snapshot.contents) {
      contents.emplace(id, std::make_shared<const CachedContent>(std::move(content)));
    }
    contents_.assign(std::move(contents));
    translations_.assign(TranslationMap(std::make_move_iterator(snapshot.translations.begin()),
                                        std::make_move_iterator(snapshot.translations.end())));
    if (snapshot.deletedArticleIDs) {
      deletedArticleIDs_.assign(IDSet(snapshot.deletedArticleIDs->begin(), snapshot.deletedArticleIDs->end()));
    }
    if (snapshot.readingProgress) {
      readingProgress_.assign(ProgressMap(std::make_move_iterator(snapshot.readingProgress->begin()),
                                          std::make_move_iterator(snapshot.readingProgress->end())));
    }
    if (snapshot.syncState) syncState_.assign(std::move(*snapshot.syncState));
    whole = snapshot.deletedArticleIDs && snapshot.readingProgress && snapshot.syncState;
  }
  // Whatever the library holds beyond its baseline (the samples, or a file written without sync
  // state) enters this machine's entry document now, without counting as a change to sync.
  const bool stamped = capture();
  // Otherwise the file holds just what the store does, and a save that changes nothing need not
  // write it again.
  if (whole && !stamped) file_.markOnDisk(clock_);
}

bool LibraryStore::capture() {
  const Captured now{feeds_.version(), articles_.version(), syncState_.version()};
  if (now == captured_) return false;
  // Names that no other list of the process shares, whichever store took them.
  static std::atomic<std::uint64_t> nextListName{1};
  LibrarySyncState::ListChanges changes{nextListName.fetch_add(1, std::memory_order_relaxed), 0, {}};
  if (listEdits_.since != 0 && listEdits_.version == articles_.version()) {
    changes.since = listEdits_.since;
    changes.removed = std::move(listEdits_.removed);
  }
  const bool stamped = syncState_.update(
      [&](LibrarySyncState& state) { return state.capture(*feeds_, *articles_, Date::now(), changes); });
  captured_ = Captured{feeds_.version(), articles_.version(), syncState_.version()};
  listEdits_ = ListEdits{changes.list, articles_.version(), {}};
  return stamped;
}

void LibraryStore::seedSampleSubscriptions() {
  feeds_.assign({
      Feed{Uuid::random(), *Url::parse("https://jvns.ca/atom.xml"), "Julia Evans", TranslationPolicy::automatic},
      Feed{Uuid::random(), *Url::parse("https://www.ruanyifeng.com/blog/atom.xml"), "阮一峰",
           TranslationPolicy::disabled},
  });
}

LibraryFile::Content LibraryStore::snapshot() const {
  return LibraryFile::Content{feeds_.share(),       articles_.share(),        contents_.share(),
                              translations_.share(), deletedArticleIDs_.share(), readingProgress_.share(),
                              syncState_.share(),    clock_};
}

void LibraryStore::save() {
  if (persistenceError_) return;
  const bool changed = capture();
  notify(Field::syncState);
  if (changed) {
    ++syncRevision_;
    notify(Field::syncRevision);
  }
  file_.requestWrite();
}

void LibraryStore::waitForPendingWrite() { file_.waitForPendingWrite(); }

Result<Ok, Error> LibraryStore::prepareDirectorySync(std::string_view accountID) {
  const auto& bound = syncState_->directoryAccountID;
  if (bound && *bound != accountID) {
    return library_sync_error::toError(LibrarySyncError::changedAccount);
  }
  // Once the backup exists nothing here reads the file, so only the first run waits for the writer.
  const std::string backup = backupPath();
  if (!exists(backup)) {
    // The copy must be of the file as the last save left it.
    file_.waitForPendingWrite();
    if (exists(file_.path())) {
      auto copied = LibraryFile::copyAtomically(file_.path(), backup);
      if (!copied) return std::move(copied).error();
    }
  }
  if (bound != accountID) {
    syncState_.edit().directoryAccountID = std::string(accountID);
    notify(Field::syncState);
  }
  save();
  return Ok{};
}

std::int64_t LibraryStore::storageBytes() {
  file_.waitForPendingWrite();
  GStatBuf status;
  if (g_stat(file_.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<std::int64_t>(status.st_size);
}

std::size_t LibraryStore::unreadCount() const {
  std::size_t count = 0;
  for (const Article& article : *articles_) count += article.isRead ? 0 : 1;
  return count;
}

bool LibraryStore::contains(const Article& article) const {
  for (const Article& stored : *articles_) {
    // Equal text is equal digest; a shared buffer answers at once.
    if (stored.id == article.id && stored.html == article.html) return true;
  }
  return false;
}

const CachedContent* LibraryStore::content(std::string_view articleID) const {
  auto it = contents_->find(articleID);
  return it == contents_->end() ? nullptr : it->second.get();
}

void LibraryStore::storeContent(std::string articleID, CachedContent content) {
  contents_.edit().insert_or_assign(std::move(articleID), std::make_shared<const CachedContent>(std::move(content)));
  notify(Field::contents);
}

void LibraryStore::storeTranslation(std::string key, std::string text) {
  auto stored = translations_->find(key);
  if (stored == translations_->end() || stored->second != text) {
    // Noted for the next pruning, which then need not look at every other key.
    adoptTranslationSources(false);
    const bool noted = pruned_ && pruned_->translations == translations_.version();
    if (noted) unchecked_.insert(key);
    translations_.edit().insert_or_assign(std::move(key), std::move(text));
    if (noted) pruned_->translations = translations_.version();
  }
  notify(Field::translations);
}

void LibraryStore::setPendingDeletionIDs(IDSet ids) {
  if (pendingDeletionIDs_ == ids) return;
  pendingDeletionIDs_ = std::move(ids);
  notify(Field::pendingDeletionIDs);
}

void LibraryStore::setMessage(std::optional<std::string> message) {
  if (message_ == message) return;
  message_ = std::move(message);
  notify(Field::message);
}

void LibraryStore::setRefreshing(bool refreshing) {
  if (refreshing_ == refreshing) return;
  refreshing_ = refreshing;
  notify(Field::refreshing);
}

}  // namespace vennic
