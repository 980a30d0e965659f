#pragma once

// The real library window over a library in a temporary folder, under the virtual display, with a
// driver for real X input and screenshots into the test output folder. No network: refresh at
// launch is off.

#include <adwaita.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "library_window/library_view.h"
#include "screenshot.h"
#include "window_driver.h"
#include "window_start.h"
#include "window_test_support.h"

namespace vennic::test {

class LibraryWindowFixture : public WindowStateTest {
 protected:
  static void SetUpTestSuite() { startWindows(); }

  void SetUp() override {
    WindowStateTest::SetUp();
    settings_->setRefreshOnLaunch(false);
  }

  void TearDown() override {
    closeWindow();
    WindowStateTest::TearDown();
  }

  // Opens the window on `source` in the light or the dark appearance, with the keyboard focus and
  // the list's rows bound.
  LibraryView& show(std::optional<std::string> source = std::string("unread"), bool dark = false) {
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(),
                                       dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
    window_ = std::make_unique<Gtk::Window>();
    window_->set_titlebar(*Gtk::make_managed<Gtk::Box>());
    window_->set_default_size(1120, 700);
    view_ = std::make_unique<LibraryView>(std::move(source), *store_, *settings_, *defaults_);
    window_->set_child(*view_);
    window_->present();
    EXPECT_TRUE(waitUntil([&] { return window_->get_mapped() && view_->get_width() > 0; }));
    driver_ = std::make_unique<WindowDriver>(*window_);
    EXPECT_TRUE(driver_->focus());
    EXPECT_TRUE(waitUntil([&] { return window_->is_active(); }));
    EXPECT_TRUE(waitUntil([&] { return !view_->articleList().boundRows().empty(); }));
    settle();
    return *view_;
  }

  // The window goes as when the user closes it.
  void closeWindow() {
    if (view_) {
      window_->unset_child();
      view_.reset();
    }
    window_.reset();
    settle();
  }

  ArticleRow* row(std::size_t position) {
    for (ArticleRow* bound : view_->articleList().boundRows()) {
      if (bound->position() == position) return bound;
    }
    return nullptr;
  }

  void shoot(const std::string& name, std::chrono::milliseconds wait = std::chrono::milliseconds(150)) {
    settle(wait);
    EXPECT_TRUE(saveScreenshot(*window_, name)) << name;
  }

  std::unique_ptr<Gtk::Window> window_;
  std::unique_ptr<LibraryView> view_;
  std::unique_ptr<WindowDriver> driver_;
};

}  // namespace vennic::test
