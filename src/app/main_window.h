#pragma once

#include <functional>

#include <gtkmm/applicationwindow.h>

#include "app/branded_startup_root.h"

namespace vennic {

// The main window: no title strip (the library window's headers carry the window's buttons), the
// startup root as its content. Its "win.fullscreen" action (F11) enters and leaves full screen; the
// maximise button only maximises, as on the rest of the desktop.
class MainWindow : public Gtk::ApplicationWindow {
 public:
  static constexpr int kDefaultWidth = 1120;
  static constexpr int kDefaultHeight = 760;
  static constexpr const char* kFullScreenAction = "win.fullscreen";
  static constexpr const char* kFullScreenAccelerator = "F11";

  MainWindow(LibraryStore& store, AppSettings& settings, Defaults& defaults, bool launchFinished,
             std::function<void()> finishLaunch);

  BrandedStartupRoot& root() { return root_; }

 private:
  BrandedStartupRoot root_;
};

}  // namespace vennic
