#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <memory>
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
  static void drain() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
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
  window.set_default_size(700, 700);
  sizing.apply(false);  // applied once only
  window.get_default_size(width, height);
  EXPECT_EQ(width, 700);

  sizing.apply(true);
  EXPECT_FALSE(sizing.tracking());  // the restore waits until the content has changed
  drain();
  ASSERT_TRUE(sizing.tracking());
  window.get_default_size(width, height);
  EXPECT_EQ(width, 792);
  EXPECT_EQ(height, 360);
  EXPECT_EQ(saved(), "{{0, 0}, {792, 360}}");  // saved at once, origin written as 0

  window.set_default_size(1000, 640);
  EXPECT_EQ(saved(), "{{0, 0}, {1000, 640}}");
  window.set_default_size(700, 640);  // too narrow: the last good frame stays
  EXPECT_EQ(saved(), "{{0, 0}, {1000, 640}}");
}

TEST_F(StartupWindowSizingTest, AWindowOpenedAfterTheSplashNeverTakesTheSplashSize) {
  defaults_->setString(WindowFrame::kFrameKey, "{{0, 0}, {900, 600}}");
  Gtk::Window window;
  StartupWindowSizing sizing(window, *defaults_);
  sizing.apply(true);
  drain();
  int width = 0, height = 0;
  window.get_default_size(width, height);
  EXPECT_EQ(width, 900);
  EXPECT_EQ(height, 600);
}

}  // namespace
}  // namespace vennic
