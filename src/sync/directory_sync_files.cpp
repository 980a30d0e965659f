/*
 * Merges every readable sync file below the chosen folder into one document, and publishes a
 * document as three files in the writer's own folder. Reading walks the tree, opens candidates in
 * batches, decodes the changed ones on several threads and merges the results. Writing takes a
 * lock, merges what the writer's folder already holds, then replaces only files whose content
 * differs. Both share a SyncFileCache keyed by path and file signature, which lets unchanged files
 * go undecoded and unchanged documents go unwritten.
 */
#include "sync/directory_sync_files.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "library/library_sync_state.h"
#include "platform/json_writer.h"
#include "platform/uuid.h"
#include "sync/sync_directory.h"
#include "sync/sync_write_lock.h"

namespace vennic {

namespace {

// Deeper than any layout a sync tool makes; a deeper tree is skipped and reported rather than
// walked with one open folder per level.
constexpr int kMaxDepth = 32;
// Files opened and waiting to be decoded at once, at most.
constexpr std::size_t kBatch = 256;

std::string joined(std::string_view path, std::string_view name) {
  std::string out(path);
  out += '/';
  out += name;
  return out;
}

// The sync root's folders below the chosen folder, none when a level is missing (and `create` is
// off). A level that is a link or a file is unreadableDirectory, naming it.
Result<std::optional<SyncDirectory>, SyncFailure> openLevel(const SyncDirectory& parent, std::string_view name,
                                                            const std::string& path, bool create) {
  auto child = create ? parent.childCreating(name) : parent.child(name);
  if (child) return std::optional<SyncDirectory>(std::move(child).value());
  const int code = child.error();
  // A missing level is an empty value here and not a failure, so that callers can tell "nothing
  // synced yet" from "cannot be read".
  if (code == ENOENT && !create) return std::optional<SyncDirectory>();
  if (code == ELOOP || code == ENOTDIR) {
    return SyncFailure::of(DirectorySyncError::unreadableDirectory, path, code == ELOOP ? "a symbolic link" : "not a folder");
  }
  return SyncFailure::system(code, path);
}

// The chosen folder itself must exist even with `create` on; only the two levels below it are ever
// made.
Result<std::optional<SyncDirectory>, SyncFailure> openRoot(const std::string& folder, bool create) {
  auto chosen = SyncDirectory::open(folder);
  if (!chosen) return SyncFailure::system(chosen.error(), {}, folder);
  auto sync = openLevel(*chosen, DirectorySyncFiles::kSyncFolder, std::string(DirectorySyncFiles::kSyncFolder), create);
  // Passes on both a failure and an empty value, as there is nothing to open the second level in.
  if (!sync || !*sync) return sync;
  return openLevel(**sync, DirectorySyncFiles::kVersionFolder, std::string(DirectorySyncFiles::kRootPath), create);
}

// One file to merge: where it is, and what came of it.
struct Candidate {
  // Shared, because the walk may have left this folder by the time flush() opens the file through
  // it.
  std::shared_ptr<const SyncDirectory> folder;
  std::string name;
  std::string path;
};

struct Staged {
  SyncFile file;
  std::string path;
  // Empty until decodeAll() has run, which fills it for every staged file, even after a
  // cancellation.
  std::optional<Result<LibrarySyncDocument, SyncFailure>> decoded;
  std::vector<std::string> farFuture;
};

// Decodes the staged files, several at once within the byte budget (a decoder holds its file and a
// parser of about twice its size).
void decodeAll(std::vector<Staged>& staged, const DirectorySyncFiles::Options& options, const CancellationToken& token) {
  std::mutex mutex;
  std::condition_variable room;
  std::size_t next = 0;
  std::int64_t holding = 0;
  // At least 1, so that `holding` is zero only when no file is being decoded, even if some files
  // are empty.
  auto weight = [&](std::size_t i) { return std::max<std::int64_t>(staged[i].file.signature().size, 1); };
  auto work = [&] {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock lock(mutex);
        room.wait(lock, [&] {
          // A file larger than the whole budget still gets its turn, alone, once `holding` is 0.
          // With a budget of 100 and files of 60, 50 and 200, the second waits because 110 is
          // over, and the third waits until the second is done.
          return next == staged.size() || holding == 0 || holding + weight(next) <= options.decodingBytes;
        });
        if (next == staged.size()) return;
        i = next++;
        holding += weight(i);
      }
      if (token.isCancelled()) {
        // The remaining files are still taken and marked, not left unset, because flush()
        // dereferences every `decoded`.
        staged[i].decoded = SyncFailure::cancelled();
      } else {
        // Runs without the lock: each index is handed out once and the vector is not resized
        // meanwhile, so no two threads touch the same element.
        staged[i].decoded = staged[i].file.readDocument(staged[i].path, &staged[i].farFuture);
      }
      {
        std::lock_guard lock(mutex);
        holding -= weight(i);
      }
      // Wakes all waiters, not one: some may find room, and after the last file has been handed
      // out the others must wake to leave.
      room.notify_all();
    }
  };
  std::vector<std::thread> helpers;
  // The calling thread is one of the decoders, so 4 decoders and 10 files start 3 helpers. With no
  // files, none start and work() returns at once.
  const std::size_t wanted = std::min<std::size_t>(std::max(1u, options.decoders), staged.size());
  for (std::size_t t = 1; t < wanted; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: fewer decoders
    }
  }
  work();
  // The helpers use this function's locals by reference, so all must end before it returns.
  for (std::thread& helper : helpers) helper.join();
}

// The walk of the sync tree for read().
class Reader {
 public:
  Reader(SyncFileCache& cache, const CancellationToken& token, const DirectorySyncFiles::Options& options)
      : cache_(cache), token_(token), options_(options) {}

  // Collects candidates depth first. The returned failure ends the whole read; trouble in a single
  // subfolder goes to `skipped` and the walk continues.
  std::optional<SyncFailure> walk(std::shared_ptr<const SyncDirectory> folder, const std::string& path, int depth) {
    auto entries = folder->entries();
    if (!entries) {
      if (depth == 0) return SyncFailure::system(entries.error(), path);
      result.skipped.push_back(SyncFailure::system(entries.error(), path));
      // What this folder holds is unknown, so the outcome must not be remembered as a complete
      // read.
      uncacheable_ = true;
      return std::nullopt;
    }
    // Directory order is arbitrary. Sorting gives the same files the same order in `merged`, which
    // read() compares with the previous list.
    std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const SyncDirectory::Entry& entry : *entries) {
      const std::string childPath = joined(path, entry.name);
      // The content is not here yet, so the entry only raises the flag and is neither opened nor
      // walked.
      if (SyncFileNames::placeholderOf(entry.name)) {
        result.waitingForDownload = true;
        continue;
      }
      // An entry of unknown type is tried both ways: flush() drops it if it turns out not to be a
      // file, and the folder branch below drops it if it is not a folder.
      const bool mayBeFile = entry.type == SyncDirectory::Type::file || entry.type == SyncDirectory::Type::unknown;
      if (mayBeFile && (SyncFileNames::isSyncFile(entry.name) || SyncFileNames::conflictOf(entry.name))) {
        candidates_.push_back(Candidate{folder, entry.name, childPath});
        if (candidates_.size() >= kBatch) {
          if (auto failure = flush()) return failure;
        }
      }
      if (entry.type != SyncDirectory::Type::folder && entry.type != SyncDirectory::Type::unknown) continue;
      // The root is depth 0, so a folder at depth 32 is still walked and one at depth 33 is
      // reported.
      if (depth + 1 > kMaxDepth) {
        result.skipped.push_back(SyncFailure::of(DirectorySyncError::unreadableDirectory, childPath, "too deep"));
        uncacheable_ = true;
        continue;
      }
      auto child = folder->child(entry.name);
      if (!child) {
        // A plain file, a link, or an entry that vanished since the listing: none is an error, and
        // the read stays cacheable.
        if (child.error() == ENOTDIR || child.error() == ELOOP || child.error() == ENOENT) continue;
        result.skipped.push_back(SyncFailure::system(child.error(), childPath));
        uncacheable_ = true;
        continue;
      }
      if (auto failure = walk(std::make_shared<const SyncDirectory>(std::move(child).value()), childPath, depth + 1)) {
        return failure;
      }
    }
    return std::nullopt;
  }

  // Opens the candidates so far, takes unchanged files from the cache and decodes the rest.
  std::optional<SyncFailure> flush() {
    std::vector<Staged> staged;
    for (Candidate& candidate : candidates_) {
      if (token_.isCancelled()) return SyncFailure::cancelled();
      SyncFile::Opened opened = SyncFile::open(*candidate.folder, candidate.name);
      // The file was there when the folder was listed but may have gone since.
      if (opened.status == SyncFile::Status::missing || opened.status == SyncFile::Status::notAFile) continue;
      if (opened.status == SyncFile::Status::failed) {
        result.skipped.push_back(SyncFailure::system(opened.error, candidate.path));
        uncacheable_ = true;
        continue;
      }
      const SyncFileSignature signature = opened.file->signature();
      // Recorded for cached and undecodable files too, since this list stands for the exact input
      // of the read.
      result.merged.emplace_back(candidate.path, signature);
      auto known = cache_.files.find(candidate.path);
      // Failures are cached like documents, so a file that cannot be decoded is not tried again
      // until its signature changes.
      if (known != cache_.files.end() && known->second.signature == signature) {
        known->second.seen = cache_.reads;
        take(known->second, candidate.path);
        continue;
      }
      decodedAny_ = true;
      staged.push_back(Staged{std::move(*opened.file), candidate.path, std::nullopt, {}});
    }
    candidates_.clear();
    decodeAll(staged, options_, token_);
    for (Staged& item : staged) {
      // Leaves before the cancelled file is stored; otherwise the cache would keep the
      // cancellation as that file's own failure.
      if (!item.decoded->ok() && item.decoded->error().isCancelled()) return SyncFailure::cancelled();
      SyncFileCache::File file;
      file.signature = item.file.signature();
      file.seen = cache_.reads;
      file.farFuture = std::move(item.farFuture);
      if (*item.decoded) {
        file.document = std::make_shared<const LibrarySyncDocument>(std::move(*item.decoded).value());
      } else {
        file.failure = std::move(*item.decoded).error();
      }
      // Comes before the insertion, which moves `file` away.
      take(file, item.path);
      cache_.files.insert_or_assign(item.path, std::move(file));
    }
    return std::nullopt;
  }

  DirectorySyncReadResult result;
  bool uncacheable_ = false;
  bool decodedAny_ = false;
  std::vector<std::shared_ptr<const LibrarySyncDocument>> documents;

 private:
  // Serves cached and fresh files alike, so a report about an unchanged file appears again on
  // every read. A file can give both a far-future report and a document.
  void take(const SyncFileCache::File& file, const std::string& path) {
    if (!file.farFuture.empty()) result.skipped.push_back(SyncFailure::farFuture(file.farFuture, path));
    if (file.document) {
      documents.push_back(file.document);
    } else if (file.failure) {
      result.skipped.push_back(*file.failure);
    }
  }

  SyncFileCache& cache_;
  const CancellationToken& token_;
  const DirectorySyncFiles::Options& options_;
  std::vector<Candidate> candidates_;
};

// The entries of `document` that belong in each of the three files, in the files' order.
std::array<LibrarySyncDocument, 3> split(const LibrarySyncDocument& document) {
  std::array<LibrarySyncDocument, 3> out;
  for (const auto& [key, entry] : document.entries) {
    const std::string_view file = DirectorySyncFiles::syncFileName(key);
    // The search always succeeds, because syncFileName() returns one of these very names, so the
    // index is 0, 1 or 2.
    const auto index = static_cast<std::size_t>(
        std::find(DirectorySyncFiles::filenames.begin(), DirectorySyncFiles::filenames.end(), file) -
        DirectorySyncFiles::filenames.begin());
    out[index].entries.insert_or_assign(key, entry);
  }
  return out;
}

// write() compares this text with the bytes on disk, so equal entries need to give equal text or
// files would be replaced for nothing.
std::string encode(const LibrarySyncDocument& document) {
  JsonWriter writer(JsonWriter::Style::pretty, true);
  document.encodeJson(writer);
  return writer.take();
}

}  // namespace

std::string_view DirectorySyncFiles::syncFileName(std::string_view key) {
  if (key.starts_with(LibrarySyncState::kFeedPrefix)) return filenames[0];
  if (key.starts_with(LibrarySyncState::kArticlePrefix)) return filenames[1];
  // Takes every key with neither prefix, so no entry is left without a file.
  return filenames[2];
}

Result<DirectorySyncReadResult, SyncFailure> DirectorySyncFiles::read(const std::string& folder,
                                                                      const CancellationToken& token,
                                                                      SyncFileCache& cache, const Options& options) {
  auto root = openRoot(folder, false);
  if (!root) return std::move(root).error();
  // No sync tree yet means an empty result, not a failure, and the cache is left as it was.
  if (!*root) return DirectorySyncReadResult{};
  // Numbers this read. Files met are stamped with the number, and those left with an older one,
  // say 4 when this is read 5, are dropped below. A read that fails or is cancelled returns before
  // that removal.
  ++cache.reads;
  Reader reader(cache, token, options);
  if (auto failure = reader.walk(std::make_shared<const SyncDirectory>(std::move(**root)), std::string(kRootPath), 0)) {
    return *failure;
  }
  // The last batch, which stayed below kBatch and so was not flushed during the walk.
  if (auto failure = reader.flush()) return *failure;
  // Files that left the folder leave the cache.
  std::erase_if(cache.files, [&](const auto& item) { return item.second.seen != cache.reads; });

  DirectorySyncReadResult& result = reader.result;
  // The merge can be skipped only if nothing was decoded, nothing went unseen and both the file
  // list and the download flag match the last read. The skipped reports need no copying, as take()
  // has already rebuilt them.
  const bool unchanged = !reader.decodedAny_ && !reader.uncacheable_ && cache.lastRead &&
                         cache.lastRead->inputs == result.merged &&
                         cache.lastRead->waitingForDownload == result.waitingForDownload;
  if (unchanged) {
    result.document = cache.lastRead->document;
    result.unchanged = true;
    return std::move(result);
  }
  for (const auto& document : reader.documents) result.document.merge(*document);
  result.document.version = 1;
  if (reader.uncacheable_) {
    // An incomplete read must not serve as the baseline, so the next one merges again even if the
    // file list is the same.
    cache.lastRead.reset();
  } else {
    cache.lastRead = SyncFileCache::Read{result.merged, result.waitingForDownload, result.document, result.skipped};
  }
  return std::move(result);
}

Result<DirectorySyncWriteResult, SyncFailure> DirectorySyncFiles::write(
    const LibrarySyncDocument& document, std::string_view writer, const std::string& folder,
    const CancellationToken& token, SyncFileCache& cache, const SyncFileCache::Inputs& contained,
    const Options& options) {
  // Checked before anything else because the writer's identifier becomes a folder name in the
  // paths below.
  if (!Uuid::parse(writer)) return SyncFailure::of(DirectorySyncError::invalidDeviceIdentifier);
  if (document.version != 1) return SyncFailure::of(LibrarySyncError::newerFormat);
  const std::string ownPath = joined(kRootPath, writer);

  // Taken before any folder is opened or created, so that listing, merging and replacing all
  // happen under the same lock.
  auto lock = SyncWriteLock::acquire(joined(joined(folder, kRootPath), writer), options.lockWait, options.lockFolder);
  if (!lock) return std::move(lock).error();
  auto root = openRoot(folder, true);
  if (!root) return std::move(root).error();
  auto opened = openLevel(**root, writer, ownPath, true);
  if (!opened) return std::move(opened).error();
  // With `create` on, openLevel() gives a folder or a failure, never an empty value, so no further
  // check is needed here or for the root.
  const SyncDirectory own = std::move(**opened);

  auto entries = own.entries();
  if (!entries) return SyncFailure::system(entries.error(), ownPath);
  // A temporary file of ours that a write cut off would be mirrored to every computer.
  for (const SyncDirectory::Entry& entry : *entries) {
    if (entry.type != SyncDirectory::Type::folder && SyncFileNames::isTemporary(entry.name)) own.remove(entry.name);
  }

  DirectorySyncWriteResult result;
  // The usual run: what the last run published, over files that nobody touched since.
  const bool untouched =
      cache.imported && std::none_of(entries->begin(), entries->end(), [](const SyncDirectory::Entry& entry) {
        return SyncFileNames::conflictOf(entry.name).has_value();
      }) && std::all_of(filenames.begin(), filenames.end(), [&](std::string_view name) {
        auto last = cache.written.find(name);
        return last != cache.written.end() && SyncFile::signatureOf(own, name) == last->second.signature;
      });
  if (untouched && document == *cache.imported) {
    result.document = document;
    return result;
  }
  result.document.entries = document.entries;
  auto alreadyIn = [&](const std::string& path, const SyncFileSignature& signature) {
    // The path alone is not enough: a file changed since it was read has another signature and
    // must be merged again.
    return std::find(contained.begin(), contained.end(), std::pair(path, signature)) != contained.end();
  };
  // Brings one file's entries into the result by the cheapest way: nothing if the caller's
  // document already contains it, the cached document if the signature fits, decoding otherwise.
  // The caller decides what a failure means: it ends the write for an own file, but only skips a
  // conflict copy.
  auto merge = [&](SyncFile& file, const std::string& path) -> std::optional<SyncFailure> {
    const SyncFileSignature signature = file.signature();
    if (alreadyIn(path, signature)) return std::nullopt;
    auto known = cache.files.find(path);
    if (known != cache.files.end() && known->second.signature == signature) {
      if (known->second.failure) return known->second.failure;
      // Set whenever `failure` is not, as flush() stores one or the other.
      result.document.merge(*known->second.document);
      return std::nullopt;
    }
    std::vector<std::string> farFuture;
    auto read = file.readDocument(path, &farFuture);
    if (!read) return std::move(read).error();
    if (!farFuture.empty()) result.skipped.push_back(SyncFailure::farFuture(farFuture, path));
    result.document.merge(*read);
    return std::nullopt;
  };

  // This computer's files and their conflict copies first, all of them: an entry that a wrong
  // file or a conflict copy holds then reaches its own file in this same write.
  std::array<std::optional<SyncFileSignature>, 3> current;
  std::vector<std::string> resolved;
  for (std::size_t i = 0; i < filenames.size(); ++i) {
    const std::string name(filenames[i]);
    const std::string path = joined(ownPath, name);
    SyncFile::Opened file = SyncFile::open(own, name);
    if (file.status == SyncFile::Status::failed) return SyncFailure::system(file.error, path);
    if (file.status == SyncFile::Status::opened) {
      // Stays empty for a missing file, which makes the second pass write it.
      current[i] = file.file->signature();
      if (auto failure = merge(*file.file, path)) return *failure;  // never overwrite what we cannot read
    }
    for (const SyncDirectory::Entry& entry : *entries) {
      if (SyncFileNames::conflictOf(entry.name) != filenames[i]) continue;
      const std::string copyPath = joined(ownPath, entry.name);
      SyncFile::Opened copy = SyncFile::open(own, entry.name);
      if (copy.status == SyncFile::Status::missing || copy.status == SyncFile::Status::notAFile) continue;
      if (copy.status == SyncFile::Status::failed) {
        result.skipped.push_back(SyncFailure::system(copy.error, copyPath));
        continue;
      }
      if (auto failure = merge(*copy.file, copyPath)) {
        result.skipped.push_back(*failure);  // kept for a version that can read it
        continue;
      }
      // Only copies whose entries were merged are listed, so an unreadable one is never deleted
      // below.
      resolved.push_back(entry.name);
    }
  }
  result.document.version = 1;

  const std::array<LibrarySyncDocument, 3> parts = split(result.document);
  for (std::size_t i = 0; i < filenames.size(); ++i) {
    // A cancellation between files can leave the first replaced and the others old. The conflict
    // copies are still there then, as they are removed only after the loop.
    if (token.isCancelled()) return SyncFailure::cancelled();
    const std::string name(filenames[i]);
    const std::string path = joined(ownPath, name);
    auto last = cache.written.find(name);
    // Both tests are needed: the signature shows that the file is still the one recorded, the
    // entries that it is still what should be published.
    if (current[i] && last != cache.written.end() && last->second.signature == *current[i] &&
        last->second.entries == parts[i]) {
      continue;  // the file holds exactly these entries already
    }
    const std::string bytes = encode(parts[i]);
    if (static_cast<std::int64_t>(bytes.size()) > maxSyncFileSize) return SyncFailure::of(LibrarySyncError::tooLarge, path);
    std::optional<SyncFileSignature> signature;
    if (current[i]) {
      SyncFile::Opened file = SyncFile::open(own, name);
      // Covers a file the cache has no matching record of but which already has the right bytes:
      // its signature is adopted and the file stays untouched.
      if (file.status == SyncFile::Status::opened && file.file->holds(bytes)) signature = file.file->signature();
    }
    // Also reached for a part without entries when its file is missing, so all three files exist
    // after a full write.
    if (!signature) {
      auto replaced = SyncFile::replace(own, name, bytes, path);
      if (!replaced) return std::move(replaced).error();
      signature = *replaced;
      result.written.push_back(name);
    }
    // Recorded file by file, so what was finished before a later failure is not encoded again next
    // time.
    cache.written.insert_or_assign(name, SyncFileCache::Written{*signature, parts[i]});
  }

  // Every merged conflict copy's entries are on disk now, in the files just written or checked.
  for (const std::string& name : resolved) own.remove(name);
  return result;
}

// Checks that the writer's three files are in place: a missing level or file is an ENOENT failure,
// unlike in read(), and with all three present the answer is false. It creates nothing.
Result<bool, SyncFailure> DirectorySyncFiles::waitingForUpload(std::string_view writer, const std::string& folder) {
  auto root = openRoot(folder, false);
  if (!root) return std::move(root).error();
  const std::string ownPath = joined(kRootPath, writer);
  if (!*root) return SyncFailure::system(ENOENT, ownPath);
  auto own = openLevel(**root, writer, ownPath, false);
  if (!own) return std::move(own).error();
  if (!*own) return SyncFailure::system(ENOENT, ownPath);
  for (std::string_view name : filenames) {
    const std::string path = joined(ownPath, name);
    if (!SyncFile::signatureOf(**own, name)) {
      // The empty signature does not say why, so opening the file tells a missing one from
      // something else under that name.
      SyncFile::Opened file = SyncFile::open(**own, name);
      if (file.status == SyncFile::Status::missing) return SyncFailure::system(ENOENT, path);
      return SyncFailure::of(DirectorySyncError::unreadableDirectory, path, "not a regular file");
    }
  }
  return false;
}

}  // namespace vennic
