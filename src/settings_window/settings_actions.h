#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <gtkmm/window.h>

#include "platform/async.h"
#include "platform/defaults.h"
#include "platform/error.h"
#include "platform/result.h"

namespace vennic {

class AppSettings;
class ICloudDirectorySync;
class LibraryStore;

// What the settings window's buttons do. Each ends in one operation of the object it drives.
class SettingsActions {
 public:
  SettingsActions() = delete;

  // The size of the file at `path` in bytes; 0 when there is none or it is not a regular file.
  // Blocks on the disk: call it on a worker.
  static std::int64_t fileBytes(const std::string& path);

  // Shows the folder in the file manager; a folder that cannot be opened does nothing.
  static void openFolder(const std::string& path);

  // Asks for a folder and makes it the sync folder, writing its marker when absent on a worker, so
  // that a slow or unreachable folder never holds up the window. A new marker holds the account
  // `store` is bound to when the user answers, so that moving to an empty folder keeps the library
  // syncing. `chosen` is called when the user has picked a folder, `done` with the outcome once it
  // is remembered; a cancelled dialog calls neither. `defaults` and `store` must outlive the choice.
  static void chooseSyncFolder(Gtk::Window& parent, Defaults& defaults, const LibraryStore& store,
                               std::function<void()> chosen, std::function<void(Result<Ok, Error>)> done);

  // Starts a sync run; it is not tied to the window, which may close meanwhile.
  static void startSync(ICloudDirectorySync& controller, LibraryStore& store, AppSettings& settings);

  // Removes the memory and disk caches of the default web session (the pictures of the reader's
  // pages) and nothing else, and ends when the removal completes. The platform reports no error
  // worth showing: the clearing counts as done then.
  static Task<> clearImageCache();
};

}  // namespace vennic
