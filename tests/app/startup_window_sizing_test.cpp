/*
 * Tests how the window's size is set at startup and remembered in the defaults. Before the launch
 * has finished, apply(false) gives the splash size; apply(true) schedules a restore of the saved
 * frame, after which size changes are written back. The tests therefore seed the frame key, call
 * apply() and drain the main loop before they look at the window or the saved text.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>

#include "app/startup_window_sizing.h"
#include "layout/window_frame.h"

namespace vennic {
namespace {

class StartupWindowSizingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check()) GTEST_SKIP() << "no display";
    Gtk::init_gtkmm_internals();
    char pattern[] = "/tmp/vennic-frame-XXXXXX";
    folder_ = g_mkdtemp(pattern);
    defaults_ = std::make_unique<Defaults>(folder_ + "/defaults.ini");
  }
  void TearDown() override {
    defaults_.reset();
    g_unlink((folder_ + "/defaults.ini").c_str());
    g_rmdir(folder_.c_str());
  }
  // Runs what is ready on the main loop and returns once nothing is, without blocking. The
  // deferred restore happens in here.
  static void drain() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  // An empty string stands for a key that isn't set, so comparisons need no separate check for it.
  std::string saved() { return defaults_->string(WindowFrame::kFrameKey).value_or(""); }

  std::string folder_;
  std::unique_ptr<Defaults> defaults_;
};

TEST_F(StartupWindowSizingTest, SplashSizeOnceThenTheClampedFrameIsRestoredAndTracked) {
  defaults_->setString(WindowFrame::kFrameKey, "{{120, 80}, {500, 300}}");
  Gtk::Window window;
  StartupWindowSizing sizing(window, *defaults_);
  sizing.apply(false);
  int width = 0, height = 0;
  window.get_default_size(width, height);
  EXPECT_EQ(width, WindowFrame::kSplashWidth);
  EXPECT_EQ(height, WindowFrame::kSplashHeight);
  // A size unlike the splash's shows whether the second apply(false) touches the window.
  window.set_default_size(700, 700);
  sizing.apply(false);  // applied once only
  window.get_default_size(width, height);
  EXPECT_EQ(width, 700);

  sizing.apply(true);
  EXPECT_FALSE(sizing.tracking());  // the restore waits until the content has changed
  drain();
  ASSERT_TRUE(sizing.tracking());
  window.get_default_size(width, height);
  // The saved 500 by 300 is below the smallest frame, so both sides are raised, to 792 by 360.
  EXPECT_EQ(width, 792);
  EXPECT_EQ(height, 360);
  EXPECT_EQ(saved(), "{{0, 0}, {792, 360}}");  // saved at once, origin written as 0

  window.set_default_size(1000, 640);
  EXPECT_EQ(saved(), "{{0, 0}, {1000, 640}}");
  // 700 is below the minimum width of 792, so this size isn't saved although its height would do.
  window.set_default_size(700, 640);  // too narrow: the last good frame stays
  EXPECT_EQ(saved(), "{{0, 0}, {1000, 640}}");
}

TEST_F(StartupWindowSizingTest, MaximisedIsRememberedWithTheSizeBeforeIt) {
  // `saved` is the text in the defaults before the window opens, nullopt for no key; `firstSave`
  // is the text expected after the restore.
  struct Case {
    const char* what;
    std::optional<std::string> saved;
    std::string firstSave;
  };
  // The virtual display is larger than the first-use size in both directions.
  const Case cases[] = {
      {"first use opens maximised over an ordinary size", std::nullopt, "{{0, 0}, {1120, 760}} maximized"},
      {"a maximised window opens maximised again", "{{0, 0}, {900, 600}} maximized",
       "{{0, 0}, {900, 600}} maximized"},
      {"the old form opens unmaximised", "{{0, 0}, {900, 600}}", "{{0, 0}, {900, 600}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.saved) {
      defaults_->setString(WindowFrame::kFrameKey, *c.saved);
    } else {
      // The cases share one defaults file, so the key left by an earlier case has to go.
      defaults_->remove(WindowFrame::kFrameKey);
    }
    Gtk::Window window;
    StartupWindowSizing sizing(window, *defaults_);
    sizing.apply(true);
    drain();
    EXPECT_EQ(saved(), c.firstSave);
    int width = 0, height = 0;
    window.get_default_size(width, height);
    // The window's default size stays the ordinary one, 1120 by 760 on first use, even when the
    // text ends in "maximized"; fromText() reads the rectangle without that word.
    EXPECT_EQ(WindowFrame::fromText(c.firstSave), (FrameRect{0, 0, double(width), double(height)}));
  }
}

TEST_F(StartupWindowSizingTest, AWindowOpenedAfterTheSplashNeverTakesTheSplashSize) {
  defaults_->setString(WindowFrame::kFrameKey, "{{0, 0}, {900, 600}}");
  Gtk::Window window;
  StartupWindowSizing sizing(window, *defaults_);
  // apply(false) is never called here, so the saved 900 by 600 must arrive without a splash before
  // it.
  sizing.apply(true);
  drain();
  int width = 0, height = 0;
  window.get_default_size(width, height);
  EXPECT_EQ(width, 900);
  EXPECT_EQ(height, 600);
}

}  // namespace
}  // namespace vennic
