#pragma once

// Real pointer and keyboard input for GUI tests, through xdotool on the X display the tests run
// under (xvfb-run). The events travel through the X server like a user's, so GTK handles them as
// it would a real wheel turn or key press.

#include <gdk/x11/gdkx.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "wait_until.h"

namespace vennic::test {

inline bool xdotoolAvailable() {
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return false;
  gchar* path = g_find_program_in_path("xdotool");
  g_free(path);
  return path != nullptr;
}

// Runs xdotool with `arguments`; true when it succeeded.
inline bool xdotool(const std::vector<std::string>& arguments) {
  std::vector<gchar*> argv{const_cast<gchar*>("xdotool")};
  for (const std::string& argument : arguments) argv.push_back(const_cast<gchar*>(argument.c_str()));
  argv.push_back(nullptr);
  gint status = 0;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                    nullptr)) {
    return false;
  }
  return g_spawn_check_wait_status(status, nullptr);
}

inline std::string windowId(GtkWidget* widget) {
  GdkSurface* surface = gtk_native_get_surface(gtk_widget_get_native(widget));
  return std::to_string(gdk_x11_surface_get_xid(surface));
}

// Moves the pointer over the centre of `widget`, in the coordinates of its window's X window.
inline bool pointAt(GtkWidget* widget) {
  GtkNative* native = gtk_widget_get_native(widget);
  graphene_point_t centre = GRAPHENE_POINT_INIT(gtk_widget_get_width(widget) / 2.0f,
                                                gtk_widget_get_height(widget) / 2.0f);
  graphene_point_t inWindow;
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &centre, &inWindow)) return false;
  double offsetX = 0;
  double offsetY = 0;
  gtk_native_get_surface_transform(native, &offsetX, &offsetY);
  return xdotool({"mousemove", "--window", windowId(widget),
                  std::to_string(std::lround(inWindow.x + offsetX)),
                  std::to_string(std::lround(inWindow.y + offsetY))});
}

// Gives the keyboard focus to the window of `widget` and waits until the server has done so.
inline bool focusWindow(GtkWidget* widget) {
  return xdotool({"windowfocus", "--sync", windowId(widget)});
}

using vennic::waitUntil;

// Lets pending events, idle callbacks and a frame or two run.
inline void settle(std::chrono::milliseconds duration = std::chrono::milliseconds(150)) {
  const auto until = std::chrono::steady_clock::now() + duration;
  waitUntil([&] { return std::chrono::steady_clock::now() > until; }, duration * 2);
}

}  // namespace vennic::test
