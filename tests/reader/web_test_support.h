#pragma once

// Helpers of the tests that drive the real web engine under the virtual display.

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/async.h"
#include "reader/web_script.h"
#include "wait_until.h"

namespace vennic::testing {

// Starts GTK once; false without a display.
inline bool startGtk() {
  if (!gtk_init_check()) return false;
  Gtk::init_gtkmm_internals();
  return true;
}

using vennic::waitUntil;

inline Result<ScriptValue, Error> evaluateNow(WebKitWebView* view, std::string script) {
  return runUntilComplete(WebScript::evaluate(view, std::move(script)));
}

inline double numberIn(WebKitWebView* view, std::string script) {
  auto value = evaluateNow(view, std::move(script));
  return value && jsc_value_is_number(value->get()) ? jsc_value_to_double(value->get()) : -12345;
}

inline std::string textIn(WebKitWebView* view, std::string script) {
  auto value = evaluateNow(view, std::move(script));
  return value ? value->string().value_or("(not a string)") : "(error " + value.error().message + ")";
}

inline bool trueIn(WebKitWebView* view, std::string script) {
  auto value = evaluateNow(view, std::move(script));
  return value && jsc_value_is_boolean(value->get()) && jsc_value_to_boolean(value->get());
}

// Saves what the view shows as <test output>/<name>.png, for a reviewer to look at.
inline void saveSnapshot(WebKitWebView* view, const std::string& name) {
  struct Shot {
    GdkTexture* texture = nullptr;
    bool done = false;
  } shot;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* shot = static_cast<Shot*>(data);
        shot->texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        shot->done = true;
      },
      &shot);
  ASSERT_TRUE(waitUntil([&] { return shot.done; }));
  ASSERT_NE(shot.texture, nullptr);
  const std::string path = std::string(VENNIC_TEST_OUTPUT) + "/" + name + ".png";
  EXPECT_TRUE(gdk_texture_save_to_png(shot.texture, path.c_str())) << path;
  g_object_unref(shot.texture);
}

// A window of its own around one widget, on the virtual display, without decorations so that the
// widget's origin is the window's.
class TestWindow {
 public:
  TestWindow(Gtk::Widget& child, const std::string& title, int width = 800, int height = 600) : title_(title) {
    window_.set_title(title);
    window_.set_decorated(false);
    window_.set_default_size(width, height);
    window_.set_child(child);
    window_.present();
    waitUntil([&] { return child.get_mapped() && child.get_width() > 0; });
  }
  ~TestWindow() { window_.unset_child(); }
  Gtk::Window& window() { return window_; }

  // Real pointer input through the X server: moves to (x, y) in the window and runs `actions`
  // ("click 1", "click 4" for a wheel step up).
  bool pointer(int x, int y, const std::string& actions) {
    const std::string command = "xdotool search --name '^" + title_ + "$' mousemove --window %1 " +
                                std::to_string(x) + " " + std::to_string(y) + " " + actions + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

 private:
  std::string title_;
  Gtk::Window window_;
};

}  // namespace vennic::testing
