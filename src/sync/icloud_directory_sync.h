#pragma once

#include <optional>
#include <string>

#include <sigc++/signal.h>

#include "platform/async.h"
#include "platform/date.h"
#include "platform/defaults.h"
#include "platform/error.h"
#include "platform/result.h"

namespace vennic {

class AppSettings;
class LibraryStore;

// The one sync controller, used on the main thread: runs a sync of the library with the sync folder
// and holds what the settings window shows of it. Its texts are already in the interface language
// when they are set, and stay in that language until the next run sets them again.
//
// The folder is the one chosen in the settings window (SyncFolder); its marker file gives the
// account identity. Until the folder exchange is built, a run binds the library to that account and
// saves, and then reports that the exchange is unavailable.
class ICloudDirectorySync {
 public:
  // The container identity of this program's sync data.
  static constexpr const char* kContainerIdentifier = "app.vennic.Vennic";

  // Touches no file and no network. The folder setting is read from `defaults` at every run.
  explicit ICloudDirectorySync(Defaults& defaults = Defaults::standard());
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
  // at once without changing anything.
  Task<> synchronize(LibraryStore& store, AppSettings& settings);

  // The schedule found sync switched off: stop watching the folder and say "已关闭".
  void switchedOff();

  // Emitted after any of the observed values changed.
  sigc::signal<void()> signalChanged;

 private:
  // Exchanges this machine's files with the other machines' in `folder` and imports the merge.
  Task<Result<Ok, Error>> exchange(LibraryStore& store, const std::string& folder);
  void setStatus(std::string status);
  void setSyncing(bool syncing);
  void finishNotAvailable();
  void finishFailed(const Error& error);

  Defaults& defaults_;
  bool syncing_ = false;
  std::string status_;
  std::optional<Date> lastSync_;
  std::optional<std::string> diagnostic_;
  std::optional<std::string> directoryURL_;
  Lifetime lifetime_;
};

}  // namespace vennic
