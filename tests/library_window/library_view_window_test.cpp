// The real library window over a library in a temporary folder, driven with real X events under
// the virtual display; no network (the library holds articles and refresh-at-launch is off).
// Screenshots go to the test output folder, in light and dark and in both languages.
#include <adwaita.h>
#include <gtkmm/init.h>

#include <gtest/gtest.h>

#include "library/localization.h"
#include "library_window/library_view.h"
#include "screenshot.h"
#include "widgets/symbol_table.h"
#include "widgets/widget_style.h"
#include "window_driver.h"
#include "window_test_support.h"

namespace vennic::test {
namespace {

class LibraryViewWindowTest : public WindowStateTest {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
    adw_init();
    WidgetStyle::install(Gdk::Display::get_default());
  }

  void SetUp() override {
    WindowStateTest::SetUp();
    settings_->setRefreshOnLaunch(false);
    std::vector<Article> articles;
    const char* titles[] = {"Rust 2024 edition is out",
                            "一篇很长的中文标题，讲述深夜的城市、雨中的电车，以及那些在路上慢慢走着的人们的故事",
                            "Designing calm interfaces",
                            "The quiet joy of reading long articles on a slow Sunday afternoon, with tea",
                            "开源社区的新年愿望",
                            "A short one",
                            "Weekly notes",
                            "Notes on typography"};
    for (int at = 0; at < 8; ++at) {
      Article article = makeArticle(at % 2 ? tech_ : news_, "article-" + std::to_string(at), titles[at]);
      article.date = Date::fromUnix(1717500000 - at * 86400.0);
      article.isStarred = at == 2;
      article.isReadLater = at == 2 || at == 3;
      articles.push_back(article);
    }
    setLibrary({news_, tech_}, articles);
  }

  void TearDown() override {
    if (view_) {
      window_->unset_child();
      view_.reset();
    }
    window_.reset();
    settle();
    WindowStateTest::TearDown();
  }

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

  ArticleRow* row(std::size_t position) {
    for (ArticleRow* bound : view_->articleList().boundRows()) {
      if (bound->position() == position) return bound;
    }
    return nullptr;
  }

  void shoot(const std::string& name) {
    settle();
    EXPECT_TRUE(saveScreenshot(*window_, name)) << name;
  }

  Feed news_ = makeFeed("https://news.example/feed", "每日新闻");
  Feed tech_ = makeFeed("https://tech.example/feed", "Tech Weekly");
  std::unique_ptr<Gtk::Window> window_;
  std::unique_ptr<LibraryView> view_;
  std::unique_ptr<WindowDriver> driver_;
};

TEST_F(LibraryViewWindowTest, startsOnUnreadAndAClickOpensTheArticle) {
  LibraryView& view = show();
  Gtk::ListBoxRow* unread = view.sidebar().row("unread");
  ASSERT_NE(unread, nullptr);
  EXPECT_EQ(view.sidebar().list().get_selected_row(), unread);
  EXPECT_EQ(view.sidebar().countText("unread"), "8");
  shoot("window-unread-light");

  ArticleRow* first = row(1);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(driver_->clickCentre(*first));
  ASSERT_TRUE(waitUntil([&] { return view.state().openedArticle().has_value(); }));
  EXPECT_EQ(view.state().openedArticle()->id, "article-1");
}

}  // namespace
}  // namespace vennic::test
