#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include "app/startup_window_sizing.h"
#include "platform/boot_clock_timer.h"
#include "platform/defaults.h"

namespace vennic {

class AppSettings;
class LibraryStore;
class SplashView;
class LibraryView;

// The root of every main window: the branded splash while the application's launch flag is false,
// and from 1.3 seconds after the splash first shows the library window on the unread articles.
// It also sizes the window: the splash size once, then the remembered frame.
class BrandedStartupRoot : public Gtk::Box {
 public:
  static constexpr std::chrono::milliseconds kSplashDuration{1300};
  // The library window's first selection.
  static constexpr const char* kStartSource = "unread";

  // `finished` is the launch flag as it stands; `finish` sets it (once, when the splash ends).
  BrandedStartupRoot(Gtk::Window& window, LibraryStore& store, AppSettings& settings,
                     Defaults& defaults, bool finished, std::function<void()> finish);
  ~BrandedStartupRoot() override;

  bool showingSplash() const { return splash_ != nullptr; }
  SplashView* splash() const { return splash_; }
  LibraryView* library() const { return library_; }

 private:
  void showLibrary();

  LibraryStore& store_;
  AppSettings& settings_;
  // The column widths of the library window live there.
  Defaults& defaults_;
  std::function<void()> finish_;
  StartupWindowSizing sizing_;
  std::unique_ptr<BootClockTimer> timer_;
  SplashView* splash_ = nullptr;     // owned by the widget tree
  LibraryView* library_ = nullptr;   // owned by the widget tree
  sigc::connection languageConnection_;
  sigc::connection mapConnection_;
};

}  // namespace vennic
