#pragma once

#include <string>

#include <gdkmm/display.h>

namespace vennic {

// The style sheet of the shell's reusable widgets ("widgets.css" in the bundle) and the bundle's
// drawn symbols on the display's icon theme. The application
// installs it once at start; a window that uses the widgets without the application (a test) does
// the same.
class WidgetStyle {
 public:
  WidgetStyle() = delete;

  // Adds the sheet to `display` at application priority; a second call for the same display does
  // nothing.
  static void install(const Glib::RefPtr<Gdk::Display>& display);

  // Adds another sheet of the bundle (a window's own, "library_window.css") to `display` at
  // application priority, once per display.
  static void installSheet(const Glib::RefPtr<Gdk::Display>& display, const std::string& resource);
};

}  // namespace vennic
