#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include <gtkmm/application.h>
#include <sigc++/connection.h>

#include "app/single_instance_lock.h"

namespace vennic {

class AppSettings;
class CloudSyncLifecycle;
class ICloudDirectorySync;
class LibraryStore;
class MainWindow;
class SettingsWindow;

// The application: one process per user (the session bus forwards a second start to the first, and
// a lock file beside the library stops a second process where there is no bus), owning the three
// shared objects that both windows use: the library store, the settings and the sync controller.
// They come into being in that order when the first main window is built and live until the
// process ends. The main window shows the splash and then the library; the settings window opens
// through "app.preferences" (Ctrl+comma). Theme and language apply to both windows at once.
//
// GTK ends the application when its last window closes; there is no dock to reopen a window from.
class VennicApp : public Gtk::Application {
 public:
  static constexpr const char* kApplicationId = "app.vennic.Vennic";

  // The program's entry: runs the application and returns the process's exit status.
  static int runMain(int argc, char* argv[]);

  // What the process needs before GTK starts: the program name is the application id, so that
  // WM_CLASS on X11 matches the desktop entry's StartupWMClass and docks tie the window to its
  // entry and badge; GTK's own texts follow the interface language (ToolkitLanguage).
  static void prepareProcess();

  // An application under `applicationId` (tests use their own, so that they never meet a running
  // Vennic on the bus).
  static Glib::RefPtr<VennicApp> create(const std::string& applicationId = kApplicationId);
  ~VennicApp() override;

  // Registers with the session bus and, unless another instance answers there, takes the lock.
  // Errors: another process holds the lock, or registration failed.
  Result<Ok, Error> registerInstance();

  // Whether the launch flag is set: the splash has ended once.
  bool launchFinished() const { return launchFinished_; }
  // Whether some window of the application is active, as the sync schedule sees it.
  bool sceneActive() const { return sceneActive_; }
  // The library store, none before the first main window; for tests.
  LibraryStore* store() const { return store_.get(); }

 protected:
  explicit VennicApp(const std::string& applicationId);
  void on_startup() override;
  void on_activate() override;
  void on_shutdown() override;

 private:
  void ensureShared();
  MainWindow& openMainWindow();
  void showPreferences();
  void closeAllWindows();
  void applyTheme();
  void watchWindow(Gtk::Window& window);
  void scheduleSceneUpdate();
  void updateBadge();

  std::unique_ptr<LibraryStore> store_;
  std::unique_ptr<AppSettings> settings_;
  std::unique_ptr<ICloudDirectorySync> cloudSync_;
  std::unique_ptr<CloudSyncLifecycle> lifecycle_;
  bool launchFinished_ = false;
  bool sceneActive_ = false;
  bool sceneUpdatePending_ = false;
  std::set<MainWindow*> mainWindows_;         // owned; deleted when hidden
  SettingsWindow* settingsWindow_ = nullptr;  // owned; deleted when hidden
  std::optional<SingleInstanceLock> lock_;
  sigc::connection settingsConnection_;
  sigc::connection articlesConnection_;
};

}  // namespace vennic
