#pragma once

// Drives a real window under the virtual display with xdotool: clicks at a point of a widget, with
// Shift or Ctrl held, other buttons (right-click, the tilt wheel's 6 and 7), keys.

#include <gtkmm.h>

#include <sstream>
#include <string>
#include <vector>

#include "x11_input.h"

namespace vennic::test {

class WindowDriver {
 public:
  explicit WindowDriver(Gtk::Window& window) : window_(window.gobj()) {}
  // A window without a C++ wrapper of its own (a dialog).
  explicit WindowDriver(GtkWindow* window) : window_(window) {}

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

  // xdotool with these space-separated arguments.
  bool run(const std::string& arguments) const {
    std::vector<std::string> words;
    std::istringstream in(arguments);
    for (std::string word; in >> word;) words.push_back(word);
    return xdotool(words);
  }

  bool focus() const { return focusWindow(GTK_WIDGET(window_)); }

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
    return run("mousemove --window " + windowId(GTK_WIDGET(window_)) + " " + std::to_string(wx) + " " +
               std::to_string(wy));
  }

  bool key(const std::string& name) const { return run("key " + name); }

 private:
  GtkWindow* window_;
};

}  // namespace vennic::test
