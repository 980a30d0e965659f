#pragma once

#include <optional>

#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include "layout/window_frame.h"
#include "platform/async.h"
#include "platform/defaults.h"

namespace vennic {

// Gives the main window its two sizes: the splash size once while the splash shows, then, once the
// splash is over, the frame the user last gave it (maximised on first use), which it saves again
// whenever the window is resized, maximised or unmaximised, or closed.
//
// GTK saves and restores only the size (`get_default_size()`, the size without decorations that
// the window has when it is not maximised) and the maximised state; the position, and centring the
// splash, are left to the window manager. Nothing is saved while the window is in full screen.
class StartupWindowSizing {
 public:
  StartupWindowSizing(Gtk::Window& window, Defaults& defaults);
  ~StartupWindowSizing();
  StartupWindowSizing(const StartupWindowSizing&) = delete;
  StartupWindowSizing& operator=(const StartupWindowSizing&) = delete;

  // Called with the splash state whenever it may have changed. The splash size is applied once;
  // the restore is scheduled once, after the current change of the window's content.
  void apply(bool finished);

  bool tracking() const { return tracking_; }

 private:
  void restore();
  void save(bool maximized);
  void saveIfAllowed();
  std::optional<FrameRect> monitorGeometry() const;

  Gtk::Window& window_;
  Defaults& defaults_;
  bool configured_ = false;
  bool restored_ = false;
  bool tracking_ = false;
  sigc::connection widthConnection_;
  sigc::connection heightConnection_;
  sigc::connection maximizedConnection_;
  sigc::connection closeConnection_;
  sigc::connection idleConnection_;
};

}  // namespace vennic
