#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_sync_document.h"
#include "platform/async.h"
#include "platform/result.h"
#include "sync/sync_failure.h"
#include "sync/sync_file.h"
#include "sync/sync_file_cache.h"
#include "sync/sync_file_names.h"

namespace vennic {

struct DirectorySyncReadResult {
  LibrarySyncDocument document;  // version 1: the merge of every file that could be merged
  // A sync client's placeholder stands for a file it has not downloaded yet.
  bool waitingForDownload = false;
  // Files left out, with why: another computer's damaged, too large or newer file must not stop
  // every computer's sync for good. Such a file is tried again at every run.
  std::vector<SyncFailure> skipped;
  // The files merged, with their signatures.
  SyncFileCache::Inputs merged;
  // No file changed since the last read: `document` is what it gave.
  bool unchanged = false;
};

struct DirectorySyncWriteResult {
  LibrarySyncDocument document;  // the input merged with this computer's files and their conflicts
  std::vector<SyncFailure> skipped;  // conflict copies here that could not be read (they stay)
  std::vector<std::string> written;  // the files rewritten, by name
};

struct DirectorySyncOptions {
  // How long a write waits for another process writing the same folder.
  std::chrono::milliseconds lockWait{10000};
  // Where the write locks live; empty for $XDG_RUNTIME_DIR/Vennic.
  std::string lockFolder;
  // Files decoded at once, and the bytes they may hold together: each decoder needs about twice
  // its file besides, so two articles files of 10,000 articles decode side by side, not three.
  unsigned decoders = 4;
  std::int64_t decodingBytes = std::int64_t{44} << 20;
};

// The sync folder's files. `folder` is the folder the user chose; the sync root is
// <folder>/Sync/v1, and each computer writes only into its own folder <root>/<writer id>, holding
// "subscriptions.json", "articles.json" and "reading-state.json": each an entry document of version
// 1, pretty-printed with sorted keys, at most 40 MiB. Everything found in the folder is treated as
// hostile: nothing is read, written or removed through a symbolic link below the chosen folder,
// only regular files are read, and reads are bounded. Blocking calls for a background thread; they
// never touch the library store.
class DirectorySyncFiles {
 public:
  DirectorySyncFiles() = delete;

  static constexpr std::array<std::string_view, 3> filenames = SyncFileNames::kSyncFiles;
  static constexpr std::int64_t maxSyncFileSize = SyncFile::kMaxSize;
  static constexpr std::string_view kSyncFolder = "Sync";
  static constexpr std::string_view kVersionFolder = "v1";
  // Paths in messages are relative to the chosen folder and start here.
  static constexpr std::string_view kRootPath = "Sync/v1";

  // The file a key's entry belongs in: "feed:" keys in subscriptions, "article:" keys in articles,
  // every other key in reading-state.
  static std::string_view syncFileName(std::string_view key);

  using Options = DirectorySyncOptions;

  // Merges every sync file and conflict copy at any depth below the sync root. A missing sync root
  // reads as an empty document. Fails when the sync root cannot be read, or is a link or a file
  // (unreadableDirectory), or when `token` is cancelled; a file or folder below that cannot be
  // read is skipped and reported instead.
  static Result<DirectorySyncReadResult, SyncFailure> read(const std::string& folder, const CancellationToken& token,
                                                           SyncFileCache& cache, const Options& options = {});

  // Publishes `document`: merges this computer's three files and their conflict copies into it,
  // writes each file whose bytes change (atomically), then removes the conflict copies merged, and
  // gives the merge. Files whose content `document` already holds (listed with their signatures in
  // `contained`) are not merged again. Fails, before touching anything, for a writer id that is no
  // UUID (invalidDeviceIdentifier) or a document of another version (newerFormat); for a sync
  // root or writer folder that is a link (unreadableDirectory); for an own file that cannot be
  // read, which is then never overwritten; for an encoding over the limit (tooLarge, nothing written
  // for it); when `token` is cancelled before a file. Files written before a failure stay.
  static Result<DirectorySyncWriteResult, SyncFailure> write(const LibrarySyncDocument& document, std::string_view writer,
                                                             const std::string& folder, const CancellationToken& token,
                                                             SyncFileCache& cache,
                                                             const SyncFileCache::Inputs& contained = {},
                                                             const Options& options = {});

  // Whether this computer's files still wait for an upload. Uploads are the sync tool's business and
  // cannot be seen, so a regular file counts as uploaded; a missing one is an error.
  static Result<bool, SyncFailure> waitingForUpload(std::string_view writer, const std::string& folder);
};

}  // namespace vennic
