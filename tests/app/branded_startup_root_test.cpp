/*
 * Tests what the startup root puts into a window, depending on the launch flag passed to its
 * constructor. With false it shows the splash, whose wording and font follow the interface
 * language; with true it goes straight to the library. The fixture gives each test its own
 * settings file and library in a temporary folder.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

#include "app/branded_startup_root.h"
#include "app/splash_view.h"
#include "library/app_settings.h"
#include "library/library_store.h"
#include "library_window/library_view.h"
#include "platform/preferred_languages.h"

#include "temporary_folder.h"

namespace vennic {
namespace {

class StartupRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check()) GTEST_SKIP() << "no display";
    Gtk::init_gtkmm_internals();
    char pattern[] = "/tmp/vennic-root-XXXXXX";
    root_ = g_mkdtemp(pattern);
    defaults_ = std::make_unique<Defaults>(root_ + "/defaults.ini");
    settings_ = std::make_unique<AppSettings>(*defaults_);
    store_ = std::make_unique<LibraryStore>(root_ + "/library");
  }
  void TearDown() override {
    // The settings work on *defaults_, so they go before it, and the folder goes last, when its
    // users are gone.
    store_.reset();
    settings_.reset();
    defaults_.reset();
    // TearDown() also runs after a skip in SetUp(); root_ is then still empty and there is no
    // folder to remove.
    if (!root_.empty()) removeTree(root_);
  }

  std::string root_;
  std::unique_ptr<Defaults> defaults_;
  std::unique_ptr<AppSettings> settings_;
  std::unique_ptr<LibraryStore> store_;
};

TEST_F(StartupRootTest, TheSplashFollowsTheInterfaceLanguageWhileItShows) {
  // Replaces the machine's language list until the end of the test, so the result doesn't depend
  // on where it runs.
  PreferredLanguages::Override languages({"zh-Hant-TW", "en"});
  Gtk::Window window;
  bool finished = false;
  BrandedStartupRoot root(window, *store_, *settings_, *defaults_, false, [&] { finished = true; });
  ASSERT_TRUE(root.showingSplash());
  // "system" with a Chinese first language: the Chinese wording.
  EXPECT_EQ(root.splash()->tagline(), "高质量阅读");
  EXPECT_EQ(root.splash()->brandFontSize(), 38);
  EXPECT_EQ(root.splash()->brandFontFamily(), "Songti SC, Noto Serif CJK SC, serif");

  // Nothing runs the main loop between this change and the checks below, so the splash must update
  // within the call.
  settings_->setInterfaceLanguage(InterfaceLanguage::english);
  EXPECT_EQ(root.splash()->tagline(), "High-quality reading");
  EXPECT_EQ(root.splash()->brandFontSize(), 34);
  EXPECT_EQ(root.splash()->accessibleLabel(), "Vennic. High-quality reading");
  EXPECT_FALSE(finished);  // the splash's time starts when it is first shown
  int width = 0, height = 0;
  window.get_default_size(width, height);
  EXPECT_EQ(width, 600);
  EXPECT_EQ(height, 520);
}

TEST_F(StartupRootTest, AfterTheLaunchTheLibraryShowsAtOnceOnUnread) {
  Gtk::Window window;
  BrandedStartupRoot root(window, *store_, *settings_, *defaults_, true, [] {});
  EXPECT_FALSE(root.showingSplash());
  ASSERT_NE(root.library(), nullptr);
  EXPECT_EQ(root.library()->state().source(), "unread");
}

}  // namespace
}  // namespace vennic
