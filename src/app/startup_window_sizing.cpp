#include "app/startup_window_sizing.h"

#include <cmath>

#include <glibmm/main.h>
#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gdkmm/surface.h>

namespace vennic {

StartupWindowSizing::StartupWindowSizing(Gtk::Window& window, Defaults& defaults)
    : window_(window), defaults_(defaults) {}

StartupWindowSizing::~StartupWindowSizing() {
  widthConnection_.disconnect();
  heightConnection_.disconnect();
  maximizedConnection_.disconnect();
  closeConnection_.disconnect();
  idleConnection_.disconnect();
}

void StartupWindowSizing::apply(bool finished) {
  if (!finished) {
    if (!configured_) {
      configured_ = true;
      window_.set_default_size(WindowFrame::kSplashWidth, WindowFrame::kSplashHeight);
    }
    return;
  }
  if (restored_) return;
  restored_ = true;
  // After the content has changed to the library: its minimum size must be in place first.
  idleConnection_ = Glib::signal_idle().connect([this] {
    restore();
    return false;
  });
}

std::optional<FrameRect> StartupWindowSizing::monitorGeometry() const {
  auto display = window_.get_display();
  if (!display) return std::nullopt;
  Glib::RefPtr<Gdk::Monitor> monitor;
  if (auto surface = window_.get_surface()) monitor = display->get_monitor_at_surface(surface);
  if (!monitor) {
    auto monitors = display->get_monitors();
    if (monitors && monitors->get_n_items() > 0) {
      monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
    }
  }
  if (!monitor) return std::nullopt;
  Gdk::Rectangle area;
  monitor->get_geometry(area);
  return FrameRect{0, 0, static_cast<double>(area.get_width()),
                   static_cast<double>(area.get_height())};
}

void StartupWindowSizing::restore() {
  auto saved = defaults_.string(WindowFrame::kFrameKey);
  auto monitor = monitorGeometry();
  // First use fills the screen, maximised, and returns to an ordinary size when unmaximised.
  FrameRect frame = saved ? WindowFrame::fromText(*saved)
                          : FrameRect{0, 0, WindowFrame::kFirstUseWidth, WindowFrame::kFirstUseHeight};
  bool maximized = saved ? WindowFrame::maximizedIn(*saved) : true;
  frame = WindowFrame::restored(frame, monitor);
  window_.set_default_size(static_cast<int>(std::lround(frame.width)),
                           static_cast<int>(std::lround(frame.height)));
  if (maximized) {
    window_.maximize();
  } else {
    window_.unmaximize();
  }
  tracking_ = true;
  // The first save, without the conditions below. The window manager may not have confirmed the
  // maximised state yet: what was asked for is saved.
  save(maximized);
  widthConnection_ = window_.property_default_width().signal_changed().connect(
      sigc::mem_fun(*this, &StartupWindowSizing::saveIfAllowed));
  heightConnection_ = window_.property_default_height().signal_changed().connect(
      sigc::mem_fun(*this, &StartupWindowSizing::saveIfAllowed));
  maximizedConnection_ = window_.property_maximized().signal_changed().connect(
      sigc::mem_fun(*this, &StartupWindowSizing::saveIfAllowed));
  closeConnection_ = window_.signal_close_request().connect(
      [this] {
        saveIfAllowed();
        return false;
      },
      false);
}

void StartupWindowSizing::save(bool maximized) {
  int width = 0;
  int height = 0;
  window_.get_default_size(width, height);
  if (width <= 0 || height <= 0) return;  // GTK's "unset": nothing worth remembering
  defaults_.setString(WindowFrame::kFrameKey,
                      WindowFrame::text(FrameRect{0, 0, static_cast<double>(width),
                                                  static_cast<double>(height)},
                                        maximized));
}

void StartupWindowSizing::saveIfAllowed() {
  if (!tracking_) return;
  int width = 0;
  int height = 0;
  window_.get_default_size(width, height);
  if (!WindowFrame::shouldSave(width, window_.is_fullscreen())) return;
  save(window_.is_maximized());
}

}  // namespace vennic
