#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sigc++/sigc++.h>

#include "library/article.h"
#include "library/cached_content.h"
#include "library/feed.h"
#include "library/feed_fetch.h"
#include "library/library_file.h"
#include "library/library_sync_import.h"
#include "library/library_sync_state.h"
#include "library/parsed_feed.h"
#include "library/reading_progress.h"
#include "library/translation_policy.h"
#include "library/translation_sources.h"
#include "platform/async.h"
#include "platform/error.h"
#include "platform/language_recognizer.h"
#include "platform/result.h"
#include "platform/url.h"
#include "platform/uuid.h"

namespace vennic {

class SourcesPreparation;

// The single store of the whole library, on the main thread: subscriptions, articles, extracted
// contents, translations, deletion marks, reading positions, the sync bookkeeping and the state
// around them. It loads "library.json" once when it is made and saves the whole library after
// every change; each save first records changes of the synced part (subscriptions, articles and
// their flags) in the sync state, and counts the saves that did in `syncRevision`.
//
// Observation: each observed field has its own signal, `signalChanged(Field)`, emitted after the
// change. A whole new value for a field with an equality notifies only when it differs; `contents`,
// `syncState` and every change made in place (a flag, an element added or removed, the capture, the
// `syncRevision` increment) notify every time, changed or not.
//
// Saving: the capture and the revision count happen in save() itself; the file is encoded and
// written on one background thread from an immutable snapshot, newest first (see LibraryFile). A
// failed write sets `message` later, on the main thread. Whatever reads the file itself waits for
// the pending write first.
//
// What the store hands out (the fields, the records in them, ids taken from them) stays valid until
// control returns to the main loop, also across edits and saves made meanwhile.
class LibraryStore {
 public:
  enum class BatchAction { markRead, markUnread, star, unstar, addToReadLater, removeFromReadLater };

  // The observed fields.
  enum class Field {
    feeds,
    articles,
    contents,
    translations,
    deletedArticleIDs,
    pendingDeletionIDs,
    readingProgress,
    refreshing,
    message,
    persistenceError,
    syncRevision,
    syncState,
  };
  static constexpr std::size_t kFieldCount = 12;

  using ContentMap = LibraryFile::ContentMap;
  using TranslationMap = LibraryFile::TranslationMap;
  using IDSet = LibraryFile::IDSet;
  using ProgressMap = LibraryFile::ProgressMap;

  // The file name inside the library folder, and the copy made before the first folder sync.
  static constexpr std::string_view kFileName = "library.json";
  static constexpr std::string_view kBackupFileName = "library-before-icloud.json";
  // How long a reading position waits before it is saved, so that scrolling costs one write.
  static constexpr std::chrono::milliseconds kProgressSaveDelay{600};

  // Loads `directory`/library.json, by default in $XDG_DATA_HOME/Vennic. Never fails: a file that
  // cannot be read or decoded leaves an empty library and `persistenceError` set, and is never
  // overwritten. A missing file gives the two sample subscriptions; nothing is written until the
  // first save. `fetch` downloads and parses a subscription for refreshAll() and add().
  explicit LibraryStore(std::optional<std::string> directory = std::nullopt, FeedFetch fetch = {});
  // Writes the last saved snapshot before it returns. A reading position still waiting for its
  // delayed save is not written.
  ~LibraryStore();
  LibraryStore(const LibraryStore&) = delete;
  LibraryStore& operator=(const LibraryStore&) = delete;

  // The program's library folder: $XDG_DATA_HOME/Vennic.
  static std::string defaultDirectory();

  sigc::signal<void()>& signalChanged(Field field) { return signals_[static_cast<std::size_t>(field)]; }

  // The fields, read-only. Observed unless noted.
  const std::vector<Feed>& feeds() const { return *feeds_; }
  const std::vector<Article>& articles() const { return *articles_; }  // newest first
  const ContentMap& contents() const { return *contents_; }
  const TranslationMap& translations() const { return *translations_; }
  const IDSet& deletedArticleIDs() const { return *deletedArticleIDs_; }
  const IDSet& pendingDeletionIDs() const { return pendingDeletionIDs_; }
  const ProgressMap& readingProgress() const { return *readingProgress_; }
  bool refreshing() const { return refreshing_; }
  const std::optional<std::string>& message() const { return message_; }
  const std::optional<std::string>& persistenceError() const { return persistenceError_; }
  std::int64_t syncRevision() const { return syncRevision_; }
  const LibrarySyncState& syncState() const { return *syncState_; }
  const std::string& file() const { return file_.path(); }  // not observed

  // The extracted content of an article, or null.
  const CachedContent* content(std::string_view articleID) const;

  // The size of the library file in bytes, 0 when it cannot be read (no file yet). Not observed.
  std::int64_t storageBytes();
  // How many articles are unread (observes `articles`).
  std::size_t unreadCount() const;
  // Whether the library holds an article with this id and the same html; an article whose html
  // changed since, or that was deleted, does not count.
  bool contains(const Article& article) const;

  // Records changes for the sync, then hands the library to the writer, which writes nothing when
  // nothing changed since the file on disk was written. Does nothing while `persistenceError` is
  // set.
  void save();
  // Blocks until the last save is on disk (or failed, with `message` set).
  void waitForPendingWrite();

  // Binds the library to the sync folder's account, makes the one-time backup
  // "library-before-icloud.json" beside the library file and saves. Fails with the
  // LibrarySyncError changedAccount when another account is bound, or with the copy's error;
  // either way nothing changes.
  [[nodiscard]] Result<Ok, Error> prepareDirectorySync(std::string_view accountID);

  // Article and subscription edits. Each ends in one save where the change calls for it; an id that
  // matches nothing is ignored. Single-article edits act on the first article with the id.
  //
  // Ids are copied first: one handed in may point into the very list the call changes.
  void setPolicy(Uuid feedID, TranslationPolicy policy);         // saves when the subscription exists
  void setRead(std::string_view articleID, bool isRead);         // saves when the flag changes
  void star(std::string_view articleID);                         // toggles; saves when it exists
  void readLater(std::string_view articleID);                    // toggles; saves when it exists
  void markAllRead(const IDSet& articleIDs);                     // always saves once
  void apply(BatchAction action, const IDSet& articleIDs);       // always saves once
  // Sets `pendingDeletionIDs` to the listed ids that exist; saves nothing.
  void requestDeletion(const IDSet& articleIDs);
  // Deletes the listed articles that exist with their contents and positions, marks them deleted so
  // that no refresh brings them back, prunes translations, empties `pendingDeletionIDs`, saves.
  void deleteArticles(const IDSet& articleIDs);
  // Removes the subscription with its articles, their contents and positions; no deletion marks.
  void removeFeed(Uuid feedID);

  // Reading positions and the translation cache. A position is saved 0.6 s after the last change;
  // one whose offset or fraction is not finite is refused (it has no JSON form).
  void rememberReading(std::string_view articleID, const ReadingProgress& progress);
  // The cached translation of the article's title into `targetLanguage` ("zh-Hans" or "en").
  std::optional<std::string> translatedTitle(const Article& article, std::string_view targetLanguage) const;
  // The recognizer that finds the language of titles and bodies (the program's by default).
  void setLanguageRecognizer(const LanguageRecognizer& recognizer);
  // What pruning needs of the library as loaded is worked out on a thread of its own from the load
  // on; this waits until it is (tests and benchmarks wait so; the store itself needs no call).
  void waitForLoadedTranslationSources();

  // Write access for the reader, the title translator and the library window. Each notifies; the
  // caller saves afterwards (several results may share one save).
  void storeContent(std::string articleID, CachedContent content);
  void storeTranslation(std::string key, std::string text);
  void setPendingDeletionIDs(IDSet ids);
  void setMessage(std::optional<std::string> message);

  // ---- The folder sync (library_store_sync.cpp) ----

  // As prepareDirectorySync(accountID), for a sync folder whose marker two computers wrote at once:
  // the sync tool kept one and renamed the other, so a library bound to one of `sameFolderIDs` (what
  // the marker's renamed copies hold) is bound to this same folder. It is rebound to `accountID`
  // (no new backup) before the usual preparation; if that fails, the old binding stays.
  [[nodiscard]] Result<Ok, Error> prepareDirectorySync(std::string_view accountID,
                                                       const std::vector<std::string>& sameFolderIDs);

  struct KeptImport;
  // What the import reads of the store, shared with the store as it was when this was taken.
  struct SyncImportInput {
    std::shared_ptr<const std::vector<Feed>> feeds;
    std::shared_ptr<const std::vector<Article>> articles;
    std::shared_ptr<const IDSet> deletedArticleIDs;
    std::shared_ptr<const LibrarySyncState> syncState;
    // What the store held right after the last import, if that import kept the library as it
    // was: the same document over the same library keeps it again, without rebuilding anything
    // (the usual run, when nothing changed anywhere).
    std::shared_ptr<const KeptImport> keptBefore;
  };
  struct KeptImport {
    SyncImportInput after;
    std::optional<LibrarySyncImport::Issue> issue;
  };
  SyncImportInput syncImportInput() const;

  // The import worked out ahead, off the main thread, for the store as `input` shows it.
  struct PreparedSyncImport {
    SyncImportInput input;
    LibrarySyncState syncState;  // merged, with the rebuilt library as its baseline
    LibrarySyncImport library;
    // The import leaves the subscriptions, articles and tombstones as they are (`library` is then
    // left empty when that was known without rebuilding them).
    bool keepsLibrary = false;
    // Set by importSyncDocument when it applied this: the library's document is then exactly the
    // merge the worker made.
    bool applied = false;
  };
  // Safe on any thread: reads only its arguments. Whatever it gives must be released on the main
  // thread (it shares parts with the store).
  static PreparedSyncImport prepareSyncImport(SyncImportInput input, const LibrarySyncDocument& document);

  // Rebuilds the subscriptions, articles and flags from a merged sync document, keeping local ids,
  // recording remote deletions as tombstones and dropping contents, positions and pending deletions
  // of articles that are gone; then saves, without raising `syncRevision`. Observers hear of the
  // changed fields once every field is assigned. Fails with the LibrarySyncError newerFormat for a
  // document of another version, changing nothing. Entries that do not decode are left out (see
  // LibrarySyncImport) and the first of them is given back.
  //
  // With `prepared` made for the store as it still is, only its result is applied; otherwise the
  // import runs here in full.
  [[nodiscard]] Result<std::optional<LibrarySyncImport::Issue>, Error> importSyncDocument(
      const LibrarySyncDocument& document, PreparedSyncImport* prepared = nullptr);

  // What an import assigns, as whole values; the caller saves afterwards. Observers hear of every
  // changed field once all are assigned.
  struct SyncImport {
    struct Lists {
      std::vector<Feed> feeds;
      std::vector<Article> articles;
      IDSet deletedArticleIDs;
    };
    std::vector<Feed> feeds;
    std::vector<Article> articles;
    IDSet deletedArticleIDs;
    ContentMap contents;
    ProgressMap readingProgress;
    IDSet pendingDeletionIDs;
    LibrarySyncState syncState;
  };
  void applySyncImport(SyncImport import);

  // Refresh, add and merge live in library_store_refresh.cpp.
  // Fetches every subscription again, one after another, and merges what each now holds; the
  // errors of failed subscriptions end up in `message`, one line each.
  Task<> refreshAll();
  // Subscribes to `url` and merges its first articles; fails for an address already subscribed, or
  // with the fetch's error, leaving the library unchanged.
  Task<Result<Ok, Error>> add(Url url, TranslationPolicy policy);

 private:
  // A field shared with the writer's snapshots: copied before a change while a snapshot holds it.
  // Every hold of a part is taken and dropped on the main thread (the writer hands its holds back
  // through the main loop), so a count of one here means nobody else can read the part.
  //
  // Each change takes the next number of the store's `clock`: equal numbers, equal content.
  template <typename T>
  class SnapshotPart {
   public:
    explicit SnapshotPart(std::uint64_t& clock) : value_(std::make_shared<T>()), clock_(clock) {}
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }
    std::shared_ptr<const T> share() const { return value_; }
    std::uint64_t version() const { return version_; }
    T& edit() {
      unshare();
      version_ = ++clock_;
      return *value_;
    }
    void assign(T value) {
      if (value_.use_count() > 1) {
        value_ = std::make_shared<T>(std::move(value));
      } else {
        *value_ = std::move(value);
      }
      version_ = ++clock_;
    }
    // Runs `change` on the value, which tells whether it changed anything; only then is it a new
    // version.
    template <typename Change>
    bool update(Change&& change) {
      unshare();
      const bool changed = change(*value_);
      if (changed) version_ = ++clock_;
      return changed;
    }

   private:
    void unshare() {
      if (value_.use_count() > 1) value_ = std::make_shared<T>(*value_);
    }
    std::shared_ptr<T> value_;
    std::uint64_t& clock_;
    std::uint64_t version_ = 0;
  };

  void notify(Field field) { signalChanged(field).emit(); }

  void load();
  std::string backupPath() const;
  void seedSampleSubscriptions();
  // Whether a prepared import still holds for the store as it is (library_store_sync.cpp).
  bool preparedForNow(const PreparedSyncImport& prepared) const;
  // Assigns what an import gives, then notifies; what is none stays as it is.
  void apply(LibrarySyncState state, std::optional<SyncImport::Lists> lists, std::optional<ContentMap> contents,
             std::optional<ProgressMap> progress, std::optional<IDSet> pending);
  // Runs the change capture unless nothing it looks at changed since the last one; true when it
  // stamped something.
  bool capture();
  LibraryFile::Content snapshot() const;
  Article* firstArticle(std::string_view articleID);
  // The article list, to change flags in or to remove articles from, keeping `sources_` and
  // `listEdits_` in step.
  std::vector<Article>& editFlags();
  void eraseArticlesAt(const std::vector<std::size_t>& positions);  // positions in order
  // The positions in `articles_` of the articles with these ids, in order.
  std::vector<std::size_t> positionsOf(const IDSet& articleIDs) const;
  IDSet existingIDs(const IDSet& articleIDs) const;
  // Drops every translation that no stored title or text block produces any more. Saves nothing.
  void pruneTranslations();
  // Starts working out the translation sources of the library just loaded (see SourcesPreparation).
  void prepareTranslationSources();
  // Takes what that worked out once it is ready, or, with `wait`, waits for it first.
  void adoptTranslationSources(bool wait);
  // Whether `sources_` describes the article list, so that an edit keeps it in step.
  bool tracksSources();
  // The translation cache key of a title for a target, none when the title needs no translation.
  const std::optional<std::string>& titleKey(const std::string& title, std::string_view target) const;
  // The cache keys of a title, for each target that it needs a translation into.
  std::vector<std::string> titleKeys(const std::string& title) const;
  // The cache keys of every text block of a content, for both targets.
  const std::vector<std::string>& bodyKeys(const std::shared_ptr<const CachedContent>& content) const;
  void setRefreshing(bool refreshing);
  // Folds a fetched feed into the subscription with `into`'s id (library_store_refresh.cpp). The
  // merge that ends add() lets back the articles whose deletion was stamped by the removal of an
  // earlier subscription to the same feed.
  enum class MergeKind { refresh, add };
  void merge(const ParsedFeed& parsed, const Feed& into, MergeKind kind);

  // Counts the changes of everything the library file holds (see SnapshotPart).
  std::uint64_t clock_ = 0;
  // The versions of what the last capture saw: while they stand, a capture would find nothing.
  struct Captured {
    std::uint64_t feeds = 0, articles = 0, syncState = 0;
    bool operator==(const Captured&) const = default;
  };
  Captured captured_;
  // How the article list came from the one the last capture saw, named `since`, while only
  // deletions and flag edits changed it: `version` is the list's it describes (see
  // LibrarySyncState::ListChanges). With that, a capture after a deletion does not compare every
  // article with what it was made from.
  struct ListEdits {
    std::uint64_t since = 0;  // 0: not known
    std::uint64_t version = 0;
    std::vector<std::size_t> removed;
  };
  ListEdits listEdits_;
  // Fields, in the order of the library's description.
  SnapshotPart<std::vector<Feed>> feeds_{clock_};
  SnapshotPart<std::vector<Article>> articles_{clock_};
  SnapshotPart<ContentMap> contents_{clock_};
  SnapshotPart<TranslationMap> translations_{clock_};
  SnapshotPart<IDSet> deletedArticleIDs_{clock_};
  IDSet pendingDeletionIDs_;
  SnapshotPart<ProgressMap> readingProgress_{clock_};
  std::optional<CancellationToken> progressSaveTask_;  // not observed
  bool refreshing_ = false;
  std::optional<std::string> message_;
  std::optional<std::string> persistenceError_;
  std::int64_t syncRevision_ = 0;
  SnapshotPart<LibrarySyncState> syncState_{clock_};
  std::shared_ptr<const KeptImport> keptByLastImport_;  // see SyncImportInput::keptBefore
  LibraryFile file_;

  FeedFetch fetch_;
  const LanguageRecognizer* recognizer_ = &LanguageRecognizer::standard();
  // Language recognition and digests are slow next to everything else here, and their answers
  // never change for one text, so the keys are worked out once per title and per stored content.
  struct BodyKeys {
    std::shared_ptr<const CachedContent> content;  // keeps the address unique while remembered
    std::vector<std::string> keys;
  };
  mutable std::unordered_map<std::string, std::optional<std::string>> titleKeys_;  // target "\n" title
  mutable std::unordered_map<const CachedContent*, BodyKeys> bodyKeys_;
  TranslationSources sources_;
  std::unique_ptr<SourcesPreparation> preparation_;  // until taken into `sources_`
  std::uint64_t preparedTranslations_ = 0;            // the cache's version it looked at
  // What the last pruning left: every translation then was needed. Keys stored since are noted in
  // `unchecked_`, so the next pruning looks at those and at what `sources_` says may have left.
  struct Pruned {
    std::uint64_t translations = 0;
    std::uint64_t sources = 0;
    bool operator==(const Pruned&) const = default;
  };
  std::optional<Pruned> pruned_;
  std::unordered_set<std::string> unchecked_;
  std::array<sigc::signal<void()>, kFieldCount> signals_;
  Lifetime lifetime_;  // last, so that it dies first
};

}  // namespace vennic
