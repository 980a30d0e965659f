#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "library/article.h"
#include "library/cached_content.h"
#include "library/feed.h"
#include "library/library_snapshot.h"
#include "library/library_sync_state.h"
#include "library/reading_progress.h"
#include "platform/result.h"

namespace vennic {

// The one library file, "library.json": read whole once, and written whole after changes from
// immutable snapshots on one background thread, so that a save never holds up the window however
// large the library is. Writes are atomic: a hidden temporary file in the same folder, fsync,
// rename; a process killed at any moment leaves the old file or the new one, never a torn one.
class LibraryFile {
 public:
  using ContentMap =
      std::unordered_map<std::string, std::shared_ptr<const CachedContent>, TextHash, std::equal_to<>>;
  using TranslationMap = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;
  using IDSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;
  using ProgressMap = std::unordered_map<std::string, ReadingProgress, TextHash, std::equal_to<>>;

  // What a save writes. Every part is shared and never changed after it is handed over, so a
  // snapshot costs seven pointer copies; the store copies a part before it changes one still held.
  struct Content {
    std::shared_ptr<const std::vector<Feed>> feeds;
    std::shared_ptr<const std::vector<Article>> articles;
    std::shared_ptr<const ContentMap> contents;
    std::shared_ptr<const TranslationMap> translations;
    std::shared_ptr<const IDSet> deletedArticleIDs;
    std::shared_ptr<const ProgressMap> readingProgress;
    std::shared_ptr<const LibrarySyncState> syncState;
  };

  explicit LibraryFile(std::string path);
  // Writes the last snapshot handed over, then stops the writer thread.
  ~LibraryFile();
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;

  const std::string& path() const { return path_; }

  // Removes the temporary files that writes killed midway left beside the file at `path`.
  static void removeLeftovers(const std::string& path);

  // Reads and decodes the file. None when no file exists; the error's description when one exists
  // but cannot be read or decoded.
  static Result<std::optional<LibrarySnapshot>, std::string> read(const std::string& path);

  // The library document, handed to `sink` in chunks of about a megabyte; `sink` returns false to
  // stop. Never fails itself: every record has a JSON form. Each part of `content` is released as
  // soon as it is written, so that the store need not copy a part it changes meanwhile.
  static void encode(Content content, const std::function<bool(std::string_view)>& sink);
  static std::string encode(Content content);

  // Creates the folder if needed and replaces the file atomically with `content`, on the calling
  // thread. The error is the failure's description.
  static Result<Ok, std::string> writeAtomically(const std::string& path, Content content);

  // Where the library comes from when a write starts: called on the main thread, between events.
  void setSource(std::function<Content()> source);

  // Asks for the library to be written. An idle writer gets a snapshot at once; a busy one gets the
  // library as it is when it is done (from the main loop), so that one write runs at a time, the
  // newest state wins, and no snapshot waits in line holding parts that the next edit would then
  // have to copy.
  void requestWrite();

  // Blocks until everything asked for is written (or failed). Failures not yet reported are
  // reported from here, before it returns. Main thread only.
  void waitForPendingWrite();

  // Called on the main thread, from the default main context or from waitForPendingWrite, with the
  // description of each failed write.
  void setFailureHandler(std::function<void(const std::string&)> handler);

 private:
  struct Shared;
  static void deliverFailures(const std::shared_ptr<Shared>& shared);
  static void handOver(const std::shared_ptr<Shared>& shared);
  static void schedule(const std::shared_ptr<Shared>& shared, void (*work)(const std::shared_ptr<Shared>&));
  void run();

  std::string path_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace vennic
