/*
 * Carries out the file, folder, sync and cache operations behind the settings controls. Choosing a
 * folder goes from the dialog's response to `chosen`, then to a worker that stores the choice,
 * then to `done` with the result. Clearing the cache is a coroutine too, which waits for WebKit
 * without blocking. A failed choice is reported, while opening a folder and clearing the cache
 * drop their errors.
 */
#include "settings_window/settings_actions.h"

#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <sys/stat.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>
#include <webkit/webkit.h>

#include "library/library_store.h"
#include "library/localization.h"
#include "platform/uri_launcher.h"
#include "sync/icloud_directory_sync.h"
#include "sync/sync_folder.h"

namespace vennic {

std::int64_t SettingsActions::fileBytes(const std::string& path) {
  // g_stat follows symbolic links, so a link to a regular file counts with its target's size.
  GStatBuf status;
  if (g_stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<std::int64_t>(status.st_size);
}

void SettingsActions::openFolder(const std::string& path) {
  GError* error = nullptr;
  // The conversion needs an absolute path and fails on a relative one; the error is then freed and
  // nothing opens.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) {
    g_clear_error(&error);
    return;
  }
  UriLauncher::open(uri);
  g_free(uri);
}

void SettingsActions::chooseSyncFolder(Gtk::Window& parent, Defaults& defaults, const LibraryStore& store,
                                       std::function<void()> chosen, std::function<void(Result<Ok, Error>)> done) {
  auto chooser = Gtk::FileChooserNative::create(L("选择同步文件夹"), parent,
                                                Gtk::FileChooser::Action::SELECT_FOLDER,
                                                L("选择"), L("取消"));
  chooser->set_modal(true);
  if (auto current = SyncFolder::path(defaults)) {
    chooser->set_current_folder(Gio::File::create_for_path(*current));
  }
  // The dialog must live until it answers; the holder lets it go after the answer.
  auto holder = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(chooser);
  // The dialog's own handler captures the holder, so the dialog keeps itself alive through that
  // cycle until the holder is reset.
  chooser->signal_response().connect([holder, &defaults, &store, chosen = std::move(chosen),
                                      done = std::move(done)](int response) {
    auto dialog = *holder;
    if (!dialog) return;
    if (response == static_cast<int>(Gtk::ResponseType::ACCEPT)) {
      auto file = dialog->get_file();
      // A place without a local path gives an empty string, and then neither callback runs.
      std::string path = file ? file->get_path() : std::string();
      if (!path.empty()) {
        chosen();
        // Read here, on the main thread: the store is not for workers.
        std::optional<std::string> bound = store.syncState().directoryAccountID;
        // The path and the account are copied for the worker, so `defaults` is the one object it
        // shares with the main thread.
        spawn([&defaults, path, bound, done]() -> Task<> {
          // The marker is written and flushed to a folder that may be a slow network share.
          auto job = [&defaults, path, bound] { return SyncFolder::choose(defaults, path, bound); };
          auto result = co_await onWorker(std::move(job));
          done(std::move(result));
        });
      }
    }
    dialog->hide();
    // Resetting the holder at once could destroy the dialog and this closure while the response
    // signal is still being emitted; the idle call comes after the emission.
    Glib::signal_idle().connect_once([holder] { holder->reset(); });
  });
  chooser->show();
}

void SettingsActions::startSync(ICloudDirectorySync& controller, LibraryStore& store,
                                AppSettings& settings) {
  spawn(controller.synchronize(store, settings));
}

Task<> SettingsActions::clearImageCache() {
  WebKitNetworkSession* session = webkit_network_session_get_default();
  WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session);
  auto types = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                                   WEBKIT_WEBSITE_DATA_DISK_CACHE);
  auto start = [manager, types](GAsyncReadyCallback callback, gpointer data) {
    // A time span of 0 means everything, however old.
    webkit_website_data_manager_clear(manager, types, 0, nullptr, callback, data);
  };
  // Named, not a temporary: GCC 12 destroys a temporary inside co_await twice.
  auto result = co_await gioAsync(std::move(start));
  GError* error = nullptr;
  // The finish call collects the result of the clearing, and its error is freed unread.
  webkit_website_data_manager_clear_finish(manager, result, &error);
  g_clear_error(&error);
}

}  // namespace vennic
