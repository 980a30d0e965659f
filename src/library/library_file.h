#pragma once

#include <cstdint>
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
#include "platform/error.h"
#include "platform/result.h"

namespace vennic {

// The one library file, "library.json": read whole once, and written whole after changes from
// immutable snapshots on one background thread, so that a save never holds up the window however
// large the library is. Writes are atomic: a hidden temporary file in the same folder, fsync,
// rename, fsync of the folder; a process killed at any moment leaves the old file or the new one,
// never a torn one. The file and the folders made for it are readable by the user alone: the
// library is the user's reading history.
//
// The writer never lets go of a snapshot's parts itself: it hands them back to the main loop, which
// drops them. So whatever the main thread took from a part stays valid until control returns to
// the main loop, even when an edit meanwhile replaced the part, and every change of a part's count
// of holders happens on the main thread, where the store decides whether to copy it.
class LibraryFile {
 public:
  using ContentMap =
      std::unordered_map<std::string, std::shared_ptr<const CachedContent>, TextHash, std::equal_to<>>;
  using TranslationMap = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;
  using IDSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;
  using ProgressMap = std::unordered_map<std::string, ReadingProgress, TextHash, std::equal_to<>>;

  // What a save writes. Every part is shared and never changed after it is handed over, so a
  // snapshot costs seven pointer copies; the store copies a part before it changes one still held.
  // `revision` names the state of the library: equal revisions hold equal content.
  struct Content {
    std::shared_ptr<const std::vector<Feed>> feeds;
    std::shared_ptr<const std::vector<Article>> articles;
    std::shared_ptr<const ContentMap> contents;
    std::shared_ptr<const TranslationMap> translations;
    std::shared_ptr<const IDSet> deletedArticleIDs;
    std::shared_ptr<const ProgressMap> readingProgress;
    std::shared_ptr<const LibrarySyncState> syncState;
    std::uint64_t revision = 0;
  };

  explicit LibraryFile(std::string path);
  // Writes the last snapshot handed over, then stops the writer thread.
  ~LibraryFile();
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;

  const std::string& path() const { return path_; }

  // Removes the temporary files that writes killed midway left beside the file at `path`.
  static void removeLeftovers(const std::string& path);

  // Copies the file at `from` to `to` as the library file is written: `to` appears whole or not at
  // all, and stays once the call returns, whatever happens to the machine. The error is the file
  // system's (GIO domain).
  static Result<Ok, Error> copyAtomically(const std::string& from, const std::string& to);

  // Reads and decodes the file. None when no file exists; the error's description when one exists
  // but cannot be read or decoded.
  static Result<std::optional<LibrarySnapshot>, std::string> read(const std::string& path);

  // Creates the folder if needed and replaces the file atomically with `content`, on the calling
  // thread. The error is the failure's description.
  static Result<Ok, std::string> writeAtomically(const std::string& path, Content content);

  // Records that the file now on disk holds the library at `revision` (the store just read it and
  // found nothing to add), so that a write of that same revision is skipped.
  void markOnDisk(std::uint64_t revision);

  // Where the library comes from when a write starts: called on the main thread, between events.
  void setSource(std::function<Content()> source);

  // Asks for the library to be written. An idle writer gets a snapshot at once; a busy one gets the
  // library as it is when it is done (from the main loop), so that one write runs at a time, the
  // newest state wins, and no snapshot waits in line holding parts that the next edit would then
  // have to copy. A snapshot of the revision that the last completed write left on disk is not
  // written again while that file is still in place: its bytes would be the same.
  void requestWrite();

  // Blocks until everything asked for is written (or failed). Failures not yet reported are
  // reported from here, before it returns. Main thread only.
  void waitForPendingWrite();

  // Called on the main thread, from the default main context or from waitForPendingWrite, with the
  // description of each failed write.
  void setFailureHandler(std::function<void(const std::string&)> handler);

 private:
  struct WriterState;
  struct OnDisk;
  // The library document, handed to `sink` in chunks of about a megabyte; `sink` returns false to
  // stop. Never fails itself: every record has a JSON form. Each part of `content` goes to
  // `release` as soon as it is written, so that the store need not copy a part it changes
  // meanwhile; parts not reached (the sink stopped) stay in `content`.
  static void encode(Content& content, const std::function<bool(std::string_view)>& sink,
                     const std::function<void(std::shared_ptr<const void>)>& release);
  // Encodes and writes `content`, handing each part to `release` once it is written (and the rest
  // at the end). What the new file is, when it was written.
  static Result<OnDisk, std::string> write(const std::string& path, Content& content,
                                           const std::function<void(std::shared_ptr<const void>)>& release);
  static void deliverFailures(const std::shared_ptr<WriterState>& shared);
  static void dropReleased(const std::shared_ptr<WriterState>& shared);
  static void handOver(const std::shared_ptr<WriterState>& shared);
  static void schedule(const std::shared_ptr<WriterState>& shared, void (*work)(const std::shared_ptr<WriterState>&));
  void run();

  std::string path_;
  std::shared_ptr<WriterState> shared_;
  std::thread thread_;
};

}  // namespace vennic
