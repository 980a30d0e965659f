#include "sync/icloud_directory_sync.h"

#include <utility>

#include "library/app_settings.h"
#include "library/library_store.h"
#include "library/localization.h"
#include "platform/bounded_job.h"
#include "sync/sync_folder.h"

namespace vennic {

namespace {

// "%@" replaced by `value`, as the table's placeholder promises.
std::string format(const std::string& text, const std::string& value) {
  std::string result = text;
  auto at = result.find("%@");
  if (at != std::string::npos) result.replace(at, 2, value);
  return result;
}

// What the write step gives: the files written, and the import worked out from them.
struct Published {
  Result<DirectorySyncWriteResult, SyncFailure> files;
  std::optional<LibraryStore::PreparedSyncImport> import;
};

// What a run lets go of once it ends: the library as it was before the import, and the document
// the run published. When the import replaced the library, the run may hold their last copies, and
// freeing ten thousand articles with the entries of their sync state takes the main thread tens of
// milliseconds. So whatever nobody else holds goes to a pool thread. Every other hold of these
// parts is taken and dropped on the main thread, so once a count is one here none can come back,
// and all they still share with the library is immutable (the articles' texts, the entries'
// values). The holds on parts still shared are let go of here, on the main thread.
class Leftovers {
 public:
  Leftovers(LibraryStore::SyncImportInput input, LibrarySyncDocument published)
      : input_(std::move(input)), published_(std::move(published)) {}
  Leftovers(const Leftovers&) = delete;
  Leftovers& operator=(const Leftovers&) = delete;
  ~Leftovers() {
    input_.keptBefore.reset();  // it holds the same lists, and may share parts with the store as it is
    std::vector<std::shared_ptr<const void>> alone;
    auto take = [&alone](auto& list) {
      if (list.use_count() == 1) alone.push_back(std::move(list));
    };
    take(input_.feeds);
    take(input_.articles);
    take(input_.deletedArticleIDs);
    if (input_.syncState) {
      // A copy to take the parts from: it holds exactly what the state held.
      LibrarySyncState state = *input_.syncState;
      input_.syncState.reset();
      state.releaseInto(alone);
    }
    published_.entries.releaseInto(alone);
    if (!alone.empty()) releaseOnWorker(std::move(alone));
  }

 private:
  LibraryStore::SyncImportInput input_;
  LibrarySyncDocument published_;
};

SyncFailure importIssue(const LibrarySyncImport::Issue& issue) {
  SyncFailure failure = SyncFailure::json(issue.message, {});
  failure.detail = "entry " + issue.key;
  if (issue.others > 0) failure.detail += ", and " + std::to_string(issue.others) + " more that did not decode";
  return failure;
}

}  // namespace

ICloudDirectorySync::ICloudDirectorySync(Defaults& defaults, SyncLimits limits)
    : defaults_(defaults), limits_(std::move(limits)), status_(L("等待同步")) {}

ICloudDirectorySync::~ICloudDirectorySync() {
  if (steps_) steps_->cancel();
  std::unique_lock lock(workers_->mutex);
  workers_->idle.wait_for(lock, limits_.quitting, [this] { return workers_->running == 0; });
}

void ICloudDirectorySync::setStatus(std::string status) {
  if (status_ == status) return;
  status_ = std::move(status);
  signalChanged.emit();
}

void ICloudDirectorySync::stopMonitoring() {
  // A run in progress keeps its own hold on the cache until it ends.
  cache_.reset();
  cachedFolder_.clear();
}

template <typename Job>
auto ICloudDirectorySync::inBackground(const char* step, std::string path, Job job)
    -> Task<std::optional<std::invoke_result_t<Job&>>> {
  auto guard = lifetime_.guard();
  std::shared_ptr<Watch> watch = watch_;
  std::shared_ptr<Workers> workers = workers_;
  {
    std::lock_guard lock(workers->mutex);
    ++workers->running;
  }
  auto counted = [job = std::move(job), workers]() mutable {
    auto result = job();
    {
      std::lock_guard lock(workers->mutex);
      --workers->running;
    }
    workers->idle.notify_all();
    return result;
  };
  auto awaited = onOwnThread(std::move(counted), limits_.step, [watch] { watch->stuck = false; });
  auto outcome = co_await awaited;
  if (outcome.state == JobState::finished) co_return std::move(outcome.value);
  if (outcome.state == JobState::notStarted) {
    std::lock_guard lock(workers->mutex);
    --workers->running;
  }
  if (!guard.alive()) co_return std::nullopt;
  SyncFailure failure;
  if (outcome.state == JobState::timedOut) {
    // Most likely a dead network mount. Until that thread comes back, later runs end at once
    // rather than leaving more threads blocked on the same mount.
    watch->stuck = true;
    failure = SyncFailure::of(DirectorySyncError::unreadableDirectory, std::move(path),
                              std::string("the step \"") + step + "\" did not finish in time");
    stuckFailure_ = failure;
  } else {
    failure = SyncFailure::of(DirectorySyncError::unreadableDirectory, std::move(path),
                              std::string("no thread for the step \"") + step + "\"");
  }
  diagnostic_ = failure.diagnostic();
  status_ = format(L("同步未完成：%@"), failure.message());
  syncing_ = false;
  signalChanged.emit();
  co_return std::nullopt;
}

Task<> ICloudDirectorySync::synchronize(LibraryStore& store, AppSettings& settings, CancellationToken token) {
  if (!settings.iCloudSyncEnabled()) {
    setStatus(L("已关闭"));
    co_return;
  }
  if (syncing_ || store.persistenceError()) co_return;
  auto guard = lifetime_.guard();
  if (watch_->stuck && stuckFailure_) {
    end(*stuckFailure_, settings);
    co_return;
  }
  syncing_ = true;
  status_ = L("正在同步…");
  signalChanged.emit();
  // The steps follow the caller's token, and the controller's end.
  CancellationToken steps;
  steps_ = steps;
  struct Forward {
    CancellationToken from;
    std::uint64_t id;
    ~Forward() { from.removeOnCancel(id); }
  };
  const Forward forward{token, token.onCancel([steps]() mutable { steps.cancel(); })};

  const std::optional<std::string> chosen = SyncFolder::path(defaults_);
  if (!chosen) {
    end(SyncFailure::of(DirectorySyncError::unavailable), settings);
    co_return;
  }
  const std::string folder = *chosen;
  const std::string rootPath = folder + "/" + std::string(DirectorySyncFiles::kRootPath);

  // The marker lies in a folder that a network share may back.
  auto readMarker = [folder] { return SyncFolder::readMarker(folder); };
  auto marker = co_await inBackground("marker", folder + "/" + SyncFolder::kMarkerPath, std::move(readMarker));
  if (!guard.alive() || !marker) co_return;
  if (!*marker) {
    end(marker->error(), settings);
    co_return;
  }
  if (stoppedAt(token, settings)) co_return;

  auto prepared = store.prepareDirectorySync((*marker)->accountID, (*marker)->sameFolderIDs);
  if (!prepared) {
    end(SyncFailure::from(prepared.error()), settings);
    co_return;
  }
  if (directoryURL_ != folder) {
    directoryURL_ = folder;
    signalChanged.emit();
  }

  // What the last runs decoded stays valid for this folder only.
  if (!cache_ || cachedFolder_ != folder) {
    cache_ = std::make_shared<SyncFileCache>();
    cachedFolder_ = folder;
  }
  std::shared_ptr<SyncFileCache> cache = cache_;
  const DirectorySyncOptions options = limits_.files;

  auto readFiles = [folder, steps, cache, options] { return DirectorySyncFiles::read(folder, steps, *cache, options); };
  auto read = co_await inBackground("read", rootPath, std::move(readFiles));
  if (!guard.alive() || !read) co_return;
  if (!*read) {
    end(read->error(), settings);
    co_return;
  }
  if (stoppedAt(token, settings)) co_return;

  // Every local edit not yet recorded goes into the entry document before it is published.
  store.save();
  const std::string writer = store.syncState().writer;
  // The worker merges copies: the store's document shares its parts with `own`, which stays
  // untouched until the job is released here, on the main thread.
  auto publish = [own = store.syncState().document, incoming = (*read)->document, contained = (*read)->merged,
                  filesUnchanged = (*read)->unchanged, input = store.syncImportInput(), writer, folder, steps, cache,
                  options]() -> Published {
    LibrarySyncDocument document = own;
    // Unchanged files hold nothing that the document imported after them lacks.
    if (!filesUnchanged || !cache->imported || !(own == *cache->imported)) document.merge(incoming);
    Published out{DirectorySyncFiles::write(document, writer, folder, steps, *cache, contained, options), std::nullopt};
    if (out.files) out.import = LibraryStore::prepareSyncImport(input, out.files->document);
    return out;
  };
  auto published = co_await inBackground("write", rootPath + "/" + writer, std::move(publish));
  if (!guard.alive() || !published) co_return;
  if (!published->files) {
    end(published->files.error(), settings);
    co_return;
  }
  if (stoppedAt(token, settings)) co_return;

  auto imported = store.importSyncDocument(published->files->document,
                                           published->import ? &*published->import : nullptr);
  if (!imported) {
    end(SyncFailure::from(imported.error()), settings);
    co_return;
  }
  // The worker's merge went in as it was: the library's document is what this run published.
  cache->imported.reset();
  if (published->import && published->import->applied) cache->imported = store.syncState().document;
  // Let go of when the run ends, after the upload check: not while this turn of the main loop may
  // still read what the store handed out before the import.
  const Leftovers leftovers(published->import ? std::move(published->import->input) : LibraryStore::SyncImportInput{},
                            std::move(published->files->document));

  auto checkUpload = [writer, folder] { return DirectorySyncFiles::waitingForUpload(writer, folder); };
  auto upload = co_await inBackground("upload check", rootPath + "/" + writer, std::move(checkUpload));
  if (!guard.alive() || !upload) co_return;
  if (!*upload) {
    end(upload->error(), settings);
    co_return;
  }

  std::vector<SyncFailure> problems = std::move((*read)->skipped);
  for (SyncFailure& failure : published->files->skipped) problems.push_back(std::move(failure));
  if (*imported) problems.push_back(importIssue(**imported));
  finish(problems, (*read)->waitingForDownload, **upload);
}

bool ICloudDirectorySync::stoppedAt(const CancellationToken& token, const AppSettings& settings) {
  if (token.isCancelled()) {
    end(SyncFailure::cancelled(), settings);
    return true;
  }
  if (!settings.iCloudSyncEnabled()) {
    status_ = L("已关闭");
    syncing_ = false;
    signalChanged.emit();
    return true;
  }
  return false;
}

void ICloudDirectorySync::end(const SyncFailure& failure, const AppSettings& settings) {
  if (failure.isCancelled()) {
    status_ = settings.iCloudSyncEnabled() ? L("等待同步") : L("已关闭");
  } else if (failure.is(DirectorySyncError::unavailable)) {
    status_ = failure.message();
    diagnostic_.reset();
    directoryURL_.reset();
  } else if (failure.is(DirectorySyncError::waitingForDownload)) {
    status_ = failure.message();
  } else {
    status_ = format(L("同步未完成：%@"), failure.message());
    diagnostic_ = failure.diagnostic();
  }
  syncing_ = false;
  signalChanged.emit();
}

void ICloudDirectorySync::finish(const std::vector<SyncFailure>& problems, bool waitingForDownload,
                                 bool waitingForUpload) {
  diagnostic_.reset();
  if (!problems.empty()) {
    // Everything else was merged, written and imported; what was left out is tried again next run.
    status_ = format(L("同步未完成：%@"), problems.front().message());
    std::string details;
    for (const SyncFailure& problem : problems) {
      if (!details.empty()) details += '\n';
      details += problem.diagnostic();
    }
    diagnostic_ = details;
  } else if (waitingForDownload) {
    status_ = L("正在下载 iCloud 资料，稍后自动合并。");
  } else if (waitingForUpload) {
    status_ = L("已保存到同步目录，等待 iCloud 上传。");
  } else {
    lastSync_ = Date::now();
    status_ = L("已同步");
  }
  syncing_ = false;
  signalChanged.emit();
}

}  // namespace vennic
