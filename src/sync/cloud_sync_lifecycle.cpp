/*
 * Turns three facts, the sync switch, whether the application is active and the store's revision,
 * into runs of two coroutines. Signal handlers and setSceneActive() all go through update(), which
 * compares the new facts with the stored ones and restarts only the jobs they concern. A job holds
 * its own copy of the token it was started with, so cancelling the member's token ends that run
 * while the next one gets a fresh token.
 */
#include "sync/cloud_sync_lifecycle.h"

#include <utility>

#include "library/app_settings.h"
#include "library/library_store.h"
#include "library/localization.h"
#include "platform/boot_clock_timer.h"
#include "sync/icloud_directory_sync.h"

namespace vennic {

CloudSyncLifecycle::CloudSyncLifecycle(Environment environment)
    : environment_(std::move(environment)) {}

CloudSyncLifecycle::CloudSyncLifecycle(LibraryStore& store, AppSettings& settings,
                                       ICloudDirectorySync& controller)
    : CloudSyncLifecycle(Environment{
          [&store, &settings, &controller](CancellationToken token) {
            return controller.synchronize(store, settings, std::move(token));
          },
          [&controller] { controller.stopMonitoring(); },
          [&controller] { controller.setStatus(L("已关闭")); },
          [](std::chrono::milliseconds delay, CancellationToken token) -> Task<> {
            co_await BootClockTimer::sleepFor(delay, std::move(token));
          }}) {
  // Seeded before connecting, because each handler passes on the stored values of the facts it
  // does not own.
  syncEnabled_ = settings.iCloudSyncEnabled();
  syncRevision_ = store.syncRevision();
  settingsConnection_ = settings.signalChanged.connect([this, &settings](AppSettings::Setting s) {
    if (s == AppSettings::Setting::iCloudSyncEnabled) {
      update(settings.iCloudSyncEnabled(), sceneActive_, syncRevision_);
    }
  });
  storeConnection_ =
      store.signalChanged(LibraryStore::Field::syncRevision).connect([this, &store] {
        update(syncEnabled_, sceneActive_, store.syncRevision());
      });
  update(syncEnabled_, sceneActive_, syncRevision_);
}

CloudSyncLifecycle::~CloudSyncLifecycle() {
  settingsConnection_.disconnect();
  storeConnection_.disconnect();
  periodicToken_.cancel();
  debouncedToken_.cancel();
}

// If the revision goes from 7 to 8 and both flags stay the same, only the debounced job restarts.
// Repeating the current values restarts nothing once started_ is set.
void CloudSyncLifecycle::update(bool syncEnabled, bool sceneActive, std::int64_t syncRevision) {
  bool first = !started_;
  bool periodicChanged = first || syncEnabled != syncEnabled_ || sceneActive != sceneActive_;
  bool debouncedChanged = periodicChanged || syncRevision != syncRevision_;
  started_ = true;
  // Stored before the restarts, since the jobs read the flags from these members.
  syncEnabled_ = syncEnabled;
  sceneActive_ = sceneActive;
  syncRevision_ = syncRevision;
  if (periodicChanged) restartPeriodic();
  if (debouncedChanged) restartDebounced();
}

void CloudSyncLifecycle::setSceneActive(bool active) {
  // The other two facts are kept current by the signal handlers (or the last update()).
  update(syncEnabled_, active, syncRevision_);
}

void CloudSyncLifecycle::restartPeriodic() {
  periodicToken_.cancel();
  periodicToken_ = CancellationToken();
  spawn(periodic(periodicToken_));
}

void CloudSyncLifecycle::restartDebounced() {
  debouncedToken_.cancel();
  debouncedToken_ = CancellationToken();
  spawn(debounced(debouncedToken_));
}

Task<> CloudSyncLifecycle::periodic(CancellationToken token) {
  auto guard = lifetime_.guard();
  if (!syncEnabled_) {
    environment_.stopMonitoring();
    environment_.showSwitchedOff();
    co_return;
  }
  if (!sceneActive_) {
    environment_.stopMonitoring();
    co_return;
  }
  while (true) {
    co_await environment_.synchronize(token);
    // The guard is asked first: the object may have been destroyed during the wait, and the loop
    // goes on to use environment_.
    if (!guard.alive() || token.isCancelled()) co_return;
    co_await environment_.sleep(kPeriod, token);
    if (!guard.alive() || token.isCancelled()) co_return;
  }
}

Task<> CloudSyncLifecycle::debounced(CancellationToken token) {
  auto guard = lifetime_.guard();
  if (!syncEnabled_ || !sceneActive_) co_return;
  // A newer revision cancels this token during the wait, so edits at 0, 500 and 900 ms give one
  // sync, at about 2900 ms.
  co_await environment_.sleep(kDebounce, token);
  if (!guard.alive() || token.isCancelled()) co_return;
  co_await environment_.synchronize(token);
}

}  // namespace vennic
