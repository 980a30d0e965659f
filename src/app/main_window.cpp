#include "app/main_window.h"

namespace vennic {

MainWindow::MainWindow(LibraryStore& store, AppSettings& settings, Defaults& defaults,
                       bool launchFinished, std::function<void()> finishLaunch)
    : root_(*this, store, settings, defaults, launchFinished, std::move(finishLaunch)) {
  set_title("Vennic");
  // Only a fallback: the root sizes the window for the splash or restores its frame.
  int width = 0;
  int height = 0;
  get_default_size(width, height);
  if (width <= 0 || height <= 0) set_default_size(kDefaultWidth, kDefaultHeight);
  // An empty title bar: client-side decorations without a title strip.
  auto* titlebar = Gtk::make_managed<Gtk::Box>();
  titlebar->set_visible(false);
  set_titlebar(*titlebar);
  set_child(root_);

  add_action("fullscreen", [this] {
    if (is_fullscreen()) {
      unfullscreen();
    } else {
      fullscreen();
    }
  });
}

}  // namespace vennic
