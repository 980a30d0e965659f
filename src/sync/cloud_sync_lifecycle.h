#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <sigc++/connection.h>

#include "platform/async.h"

namespace vennic {

class AppSettings;
class ICloudDirectorySync;
class LibraryStore;

// The sync schedule of the running application. Two jobs, each restarted whenever what it depends
// on changes:
//  1. on whether sync is on and whether the application is active: with sync off it stops the
//     controller's watch of the folder and says so ("已关闭"); while inactive it stops the watch;
//     otherwise it syncs at once and again kPeriod after each run ends;
//  2. on the same two and the store's sync revision: with sync on and the application active, it
//     waits kDebounce and syncs once, so a burst of edits leads to one run.
// "Active" means some window of the application is active; the application tells it. No GTK here.
// Restarting a job cancels the run it started: the run ends after its current step. Sleeps are on
// the boot clock, so time the machine spends asleep counts.
class CloudSyncLifecycle {
 public:
  static constexpr std::chrono::milliseconds kPeriod{15000};
  static constexpr std::chrono::milliseconds kDebounce{2000};

  // What the schedule drives; tests hand in their own.
  struct Environment {
    std::function<Task<>(CancellationToken)> synchronize;
    std::function<void()> stopMonitoring;
    std::function<void()> showSwitchedOff;  // "已关闭"
    std::function<Task<>(std::chrono::milliseconds, CancellationToken)> sleep;
  };

  explicit CloudSyncLifecycle(Environment environment);
  // The program's schedule around the one controller, following the settings and the store.
  CloudSyncLifecycle(LibraryStore& store, AppSettings& settings, ICloudDirectorySync& controller);
  ~CloudSyncLifecycle();
  CloudSyncLifecycle(const CloudSyncLifecycle&) = delete;
  CloudSyncLifecycle& operator=(const CloudSyncLifecycle&) = delete;

  // Feeds the current facts; a job whose inputs changed is cancelled and started afresh. The first
  // call starts both.
  void update(bool syncEnabled, bool sceneActive, std::int64_t syncRevision);
  void setSceneActive(bool active);

 private:
  Task<> periodic(CancellationToken token);
  Task<> debounced(CancellationToken token);
  void restartPeriodic();
  void restartDebounced();

  Environment environment_;
  bool started_ = false;
  bool syncEnabled_ = false;
  bool sceneActive_ = false;
  std::int64_t syncRevision_ = 0;
  CancellationToken periodicToken_;
  CancellationToken debouncedToken_;
  sigc::connection settingsConnection_;
  sigc::connection storeConnection_;
  Lifetime lifetime_;
};

}  // namespace vennic
