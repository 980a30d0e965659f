#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "platform/async.h"
#include "platform/date.h"
#include "platform/defaults.h"
#include "sync/directory_sync_files.h"
#include "sync/sync_failure.h"

namespace vennic {

class AppSettings;
class LibraryStore;

struct SyncLimits {
  // A background step still running after this ends the run: a call on a dead network mount (a
  // hard NFS mount, SMB, FUSE) can block for ever. Room for nine files at the size limit on a slow
  // share.
  std::chrono::milliseconds step{std::chrono::minutes(2)};
  DirectorySyncOptions files;
  // How long destroying the controller (the program quitting) waits for a step still at work to
  // reach a safe point. A file being written is finished and renamed first; a step still blocked
  // then (a dead mount) is abandoned, and its temporary file is the next run's leftover.
  std::chrono::milliseconds quitting{std::chrono::seconds(3)};
};

// The one sync controller, used on the main thread: runs a sync of the library with the sync folder
// and holds what the settings window shows of it. Its texts are already in the interface language
// when they are set, and stay in that language until the next run sets them again.
//
// A run, one at a time: reads the chosen folder's marker (the account), binds the library to it,
// reads every computer's files, saves the library and merges its entry document with what it read,
// writes this computer's files, imports the result into the library and checks its own files. Every
// file operation runs on a thread of its own, bounded in time; the main thread only decides, and
// imports what a worker worked out ahead.
class ICloudDirectorySync {
 public:
  // The container identity of this program's sync data.
  static constexpr const char* kContainerIdentifier = "app.vennic.Vennic";

  // Touches no file and no network. The folder setting is read from `defaults` at every run.
  explicit ICloudDirectorySync(Defaults& defaults = Defaults::standard(), SyncLimits limits = {});
  // Stops the steps at work at their next safe point and waits a little for them (see SyncLimits),
  // so that none runs on while the process ends around it.
  ~ICloudDirectorySync();
  ICloudDirectorySync(const ICloudDirectorySync&) = delete;
  ICloudDirectorySync& operator=(const ICloudDirectorySync&) = delete;

  bool syncing() const { return syncing_; }
  const std::string& status() const { return status_; }
  const std::optional<Date>& lastSync() const { return lastSync_; }
  const std::optional<std::string>& diagnostic() const { return diagnostic_; }
  // The sync folder's path, once a run has reached it and the store accepted its account.
  const std::optional<std::string>& directoryURL() const { return directoryURL_; }

  // One sync run; never fails (the outcome is left in status, lastSync and diagnostic). With sync
  // off it only says so; while a run is in progress or the library file was unreadable it returns
  // at once without changing anything. A cancelled `token` ends the run after its current step
  // ("等待同步", or "已关闭" once sync is off); files written by then stay.
  Task<> synchronize(LibraryStore& store, AppSettings& settings, CancellationToken token = {});

  // Forgets what the controller keeps about the folder between runs (the decoded files).
  void stopMonitoring();
  // The schedule's word on the status ("已关闭").
  void setStatus(std::string status);

  // Emitted after any of the observed values changed.
  sigc::signal<void()> signalChanged;

 private:
  template <typename Job>
  auto inBackground(const char* step, std::string path, Job job) -> Task<std::optional<std::invoke_result_t<Job&>>>;
  bool stoppedAt(const CancellationToken& token, const AppSettings& settings);
  void end(const SyncFailure& failure, const AppSettings& settings);
  void finish(const std::vector<SyncFailure>& problems, bool waitingForDownload, bool waitingForUpload);

  // Whether a step that outlived its limit still holds its thread (shared with that thread's end).
  struct Watch {
    bool stuck = false;
  };
  // How many steps are at work on their threads.
  struct Workers {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
  };

  Defaults& defaults_;
  SyncLimits limits_;
  bool syncing_ = false;
  std::string status_;
  std::optional<Date> lastSync_;
  std::optional<std::string> diagnostic_;
  std::optional<std::string> directoryURL_;
  std::shared_ptr<SyncFileCache> cache_;
  std::string cachedFolder_;
  std::shared_ptr<Watch> watch_ = std::make_shared<Watch>();
  std::optional<SyncFailure> stuckFailure_;
  std::shared_ptr<Workers> workers_ = std::make_shared<Workers>();
  // The running run's steps stop at their next safe point once this is cancelled: by the run's own
  // token, or by the controller going away.
  std::optional<CancellationToken> steps_;
  Lifetime lifetime_;
};

}  // namespace vennic
