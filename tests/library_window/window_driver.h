#pragma once

// Drives a real window under the virtual display: real X events through xdotool (clicks with Shift or
// Ctrl held, right-clicks, keys, drags, horizontal wheel clicks), waits with a deadline, pixels.

#include <gdk/x11/gdkx.h>
#include <glib.h>
#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <string>

namespace vennic::test {

// Runs the main loop until `done` holds or `limit` passed; the result is `done()`.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Lets the frames and idle callbacks that are due run (a short, bounded spin, not a wait for an effect).
inline void settle(std::chrono::milliseconds span = std::chrono::milliseconds(150)) {
  const auto until = std::chrono::steady_clock::now() + span;
  waitUntil([&] { return std::chrono::steady_clock::now() > until; }, span * 2);
}

class WindowDriver {
 public:
  explicit WindowDriver(Gtk::Window& window) : window_(window.gobj()) {}
  // A window without a C++ wrapper of its own (a dialog).
  explicit WindowDriver(GtkWindow* window) : window_(window) {}

  unsigned long xid() const {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    return surface && GDK_IS_X11_SURFACE(surface) ? gdk_x11_surface_get_xid(surface) : 0;
  }

  // A point of `widget` in the window widget's coordinates (what a screenshot of it shows).
  bool widgetPoint(Gtk::Widget& widget, double x, double y, int& outX, int& outY) const {
    graphene_point_t from = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    graphene_point_t to;
    if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(window_), &from, &to)) return false;
    outX = static_cast<int>(to.x);
    outY = static_cast<int>(to.y);
    return true;
  }

  // A point of `widget` in the X window's coordinates.
  bool windowPoint(Gtk::Widget& widget, double x, double y, int& outX, int& outY) const {
    int wx = 0, wy = 0;
    if (!widgetPoint(widget, x, y, wx, wy)) return false;
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window_), &sx, &sy);
    outX = static_cast<int>(wx + sx);
    outY = static_cast<int>(wy + sy);
    return true;
  }

  bool run(const std::string& arguments) const {
    const std::string command = "xdotool " + arguments;
    int status = 0;
    gchar* out = nullptr;
    gchar* err = nullptr;
    const bool ran = g_spawn_command_line_sync(command.c_str(), &out, &err, &status, nullptr);
    g_free(out);
    g_free(err);
    return ran && status == 0;
  }

  bool focus() const { return run("windowfocus --sync " + std::to_string(xid())); }

  // Moves the pointer to (x, y) of `widget` and clicks `button` with `modifiers` held ("shift",
  // "ctrl", or empty).
  bool click(Gtk::Widget& widget, double x, double y, int button = 1, const std::string& modifiers = {}) const {
    if (!moveTo(widget, x, y)) return false;
    std::string keys;
    if (!modifiers.empty()) keys = "keydown " + modifiers + " ";
    keys += "click " + std::to_string(button);
    if (!modifiers.empty()) keys += " keyup " + modifiers;
    return run(keys);
  }
  bool clickCentre(Gtk::Widget& widget, int button = 1, const std::string& modifiers = {}) const {
    return click(widget, widget.get_width() / 2.0, widget.get_height() / 2.0, button, modifiers);
  }

  bool moveTo(Gtk::Widget& widget, double x, double y) const {
    int wx = 0, wy = 0;
    if (!windowPoint(widget, x, y, wx, wy)) return false;
    return run("mousemove --window " + std::to_string(xid()) + " " + std::to_string(wx) + " " + std::to_string(wy));
  }

  bool key(const std::string& name) const { return run("key " + name); }

 private:
  GtkWindow* window_;
};

}  // namespace vennic::test
