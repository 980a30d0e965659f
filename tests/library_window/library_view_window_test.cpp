// The real library window over a library in a temporary folder, driven with real X events under
// the virtual display; no network (the library holds articles and refresh-at-launch is off).
// Screenshots go to the test output folder, in light and dark and in both languages.
#include <gtest/gtest.h>

#include "accessible_names.h"
#include "library/localization.h"
#include "library_window_fixture.h"
#include "widgets/symbol_table.h"

namespace vennic::test {
namespace {

// Fills the library with eight unread articles, so that row n shows article-n in both "all" and
// "unread". The tests count on this when they click a row and then check an id or an index into
// store_->articles(). Input goes through driver_ as X events, and its effect arrives while the
// main loop runs, which is why most steps wait for a condition before the next one.
class LibraryViewWindowTest : public LibraryWindowFixture {
 protected:
  void SetUp() override {
    LibraryWindowFixture::SetUp();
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
      // Even numbers go to news_ and odd ones to tech_, four articles to a subscription.
      Article article = makeArticle(at % 2 ? tech_ : news_, "article-" + std::to_string(at), titles[at]);
      // Each article is 86400 seconds, one day, older than the one before, so newest first is also
      // the order of the numbers.
      article.date = Date::fromUnix(1717500000 - at * 86400.0);
      // article-2 is the single starred one; the empty collection test relies on that to empty
      // "starred" with one call.
      article.isStarred = at == 2;
      article.isReadLater = at == 2 || at == 3;
      articles.push_back(article);
    }
    setLibrary({news_, tech_}, articles);
  }

  Feed news_ = makeFeed("https://news.example/feed", "每日新闻");
  Feed tech_ = makeFeed("https://tech.example/feed", "Tech Weekly");
};

// The accessible LABEL of a widget, or a text saying why it differs.
std::string labelProblem(Gtk::Widget& widget, const std::string& expected) {
  char* problem = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                     expected.c_str());
  std::string text = problem ? problem : "";
  g_free(problem);
  return text;
}

// Compares blue and green with red, not with one another. For example 230, 232, 228 counts as
// grey, while 200, 210, 240 does not because blue is 40 away from red.
bool grey(const Pixel& pixel) {
  return std::abs(pixel.red - pixel.blue) < 12 && std::abs(pixel.red - pixel.green) < 12;
}

TEST_F(LibraryViewWindowTest, startsOnUnreadClicksOpenAndTheSelectionShowsWhereTheFocusIs) {
  LibraryView& view = show();
  Gtk::ListBoxRow* unread = view.sidebar().row("unread");
  ASSERT_NE(unread, nullptr);
  EXPECT_EQ(view.sidebar().list().get_selected_row(), unread);
  EXPECT_EQ(view.sidebar().countText("unread"), "8");
  shoot("window-unread-light-zh");

  ArticleRow* second = row(1);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(driver_->clickCentre(*second));
  ASSERT_TRUE(waitUntil([&] { return view.state().openedArticle().has_value(); }));
  EXPECT_EQ(view.state().openedArticle()->id, "article-1");
  ASSERT_TRUE(waitUntil([&] { return second->values().highlighted; }));
  settle();
  int x = 0, y = 0;
  // The point lies 4 pixels in from the right edge and 3 up from the bottom, in the corner of the
  // row, to meet background and not text. x and y are used again after the focus has moved, so
  // both samples come from the same spot.
  ASSERT_TRUE(driver_->widgetPoint(*second, second->get_width() - 4, second->get_height() - 3, x, y));
  const Pixel focused = pixelAt(*window_, x, y);
  EXPECT_GT(focused.blue, focused.red + 40) << "the accent background";
  shoot("selection-focused-light-zh");

  // A click into the sidebar (on the row already chosen, so the list stays) takes the focus look.
  ASSERT_TRUE(driver_->clickCentre(*unread));
  ASSERT_TRUE(waitUntil([&] { return !view.state().listHasFocus(); }));
  // The row stays selected and loses the highlight alone; waiting for both tells a focus change
  // from a cleared selection.
  ASSERT_TRUE(waitUntil([&] { return second->values().selected && !second->values().highlighted; }));
  settle();
  const Pixel unfocused = pixelAt(*window_, x, y);
  EXPECT_TRUE(grey(unfocused)) << unfocused.red << " " << unfocused.green << " " << unfocused.blue;
  // A white background would pass the grey check too, so this one proves that the selection is
  // still drawn.
  EXPECT_LT(unfocused.red, 250) << "darker than the list's background";
  EXPECT_EQ(view.state().selectedArticles(), (LibraryStore::IDSet{"article-1"}));
  shoot("selection-unfocused-light-zh");

  // Icon-only buttons carry their help text as their accessible name.
  EXPECT_EQ(labelProblem(view.sidebar().addButton(), "添加订阅"), "");
  EXPECT_EQ(labelProblem(view.articleList().header().selectToggle(), "多选文章"), "");
  EXPECT_EQ(labelProblem(view.articleList().header().markRead(), "将当前列表标为已读"), "");
  // The filter button is offered for "all" and not for "unread", so the source changes before its
  // label is read. The rows may be bound anew after this, hence the fresh row(0) below.
  view.state().setSource(std::string("all"));
  EXPECT_EQ(labelProblem(view.articleList().header().filter(), "全部文章 · 全部文章"), "");
  settle();
  ArticleRow* hovered = row(0);
  ASSERT_NE(hovered, nullptr);
  ASSERT_TRUE(driver_->moveTo(*hovered, hovered->get_width() / 2.0, hovered->get_height() / 2.0));
  // The size is tested first, so that index 0 is not read from an empty list while the buttons
  // have yet to be made.
  ASSERT_TRUE(waitUntil([&] { return hovered->hoverButtons().size() == 3 && hovered->hoverButtons()[0]->is_drawable(); }));
  EXPECT_EQ(labelProblem(*hovered->hoverButtons()[0], "删除文章"), "");
  EXPECT_EQ(labelProblem(*hovered->hoverButtons()[2], "收藏"), "");
  EXPECT_EQ(labelProblem(*hovered, hovered->values().accessibleLabel), "");
  // An empty list means that the walk through the whole window met no control without a name; a
  // failure prints those it found.
  EXPECT_EQ(unnamedControls(GTK_WIDGET(window_->gobj())), std::vector<std::string>{});
  shoot("hover-buttons-light-zh");
  // The hover star stars this row.
  ASSERT_TRUE(driver_->clickCentre(*hovered->hoverButtons()[2]));
  ASSERT_TRUE(waitUntil([&] { return store_->articles()[0].isStarred; }));
  EXPECT_EQ(labelProblem(*hovered->hoverButtons()[2], "取消收藏"), "");
}

TEST_F(LibraryViewWindowTest, aRightClickOffersTheMenuOfItsRowAndKeepsTheSelection) {
  LibraryView& view = show(std::string("all"));
  ASSERT_TRUE(driver_->clickCentre(*row(0)));
  // Ctrl adds to the selection, so the plain click on row 0 and these two make three.
  ASSERT_TRUE(driver_->clickCentre(*row(1), 1, "ctrl"));
  ASSERT_TRUE(driver_->clickCentre(*row(2), 1, "ctrl"));
  ASSERT_TRUE(waitUntil([&] { return view.state().selectedArticles().size() == 3; }));
  const LibraryStore::IDSet three = view.state().selectedArticles();
  EXPECT_TRUE(view.articleList().batchBar().get_visible());

  Gtk::PopoverMenu& menu = view.articleList().contextMenu();
  ASSERT_TRUE(driver_->clickCentre(*row(4), 3));
  // A visible popover may still have no size, so the width shows that it has been laid out.
  ASSERT_TRUE(waitUntil([&] { return menu.get_visible() && menu.get_width() > 0; }));
  ASSERT_TRUE(menu.get_menu_model());
  int entries = 0;
  // The top level of the model holds sections, and the entries sit behind their links. Counting
  // the top level would give the number of sections, so the sizes of the sections are added up.
  for (int section = 0; section < menu.get_menu_model()->get_n_items(); ++section) {
    entries += menu.get_menu_model()->get_item_link(section, Gio::MenuModel::Link::SECTION)->get_n_items();
  }
  EXPECT_EQ(entries, 4) << "the single article's menu";
  EXPECT_EQ(view.state().selectedArticles(), three) << "a right-click selects nothing";
  // The popover draws into its own surface, which it may only get a frame later.
  EXPECT_TRUE(waitUntil([&] { return saveScreenshot(menu, "context-menu-single-light-zh"); }));
  ASSERT_TRUE(driver_->key("Escape"));
  ASSERT_TRUE(waitUntil([&] { return !menu.get_visible(); }));

  // Row 1 is one of the three selected and row 4 was not. That alone decides between the batch
  // menu with 5 entries and the single menu with 4.
  ASSERT_TRUE(driver_->clickCentre(*row(1), 3));
  ASSERT_TRUE(waitUntil([&] { return menu.get_visible(); }));
  entries = 0;
  for (int section = 0; section < menu.get_menu_model()->get_n_items(); ++section) {
    entries += menu.get_menu_model()->get_item_link(section, Gio::MenuModel::Link::SECTION)->get_n_items();
  }
  EXPECT_EQ(entries, 5) << "the batch menu of the three";
  EXPECT_EQ(view.state().selectedArticles(), three);
  // A sync import that changes an article under a single menu closes it, so "收藏" never unstars.
  ASSERT_TRUE(driver_->key("Escape"));
  ASSERT_TRUE(waitUntil([&] { return !menu.get_visible(); }));
  // Row 5 is outside the selection, so this is a single menu, and the star below changes the very
  // article it was opened for.
  ASSERT_TRUE(driver_->clickCentre(*row(5), 3));
  ASSERT_TRUE(waitUntil([&] { return menu.get_visible(); }));
  store_->star("article-5");
  EXPECT_TRUE(waitUntil([&] { return !menu.get_visible(); }));
}

TEST_F(LibraryViewWindowTest, shiftClicksInSelectModeExtendFromTheAnchor) {
  LibraryView& view = show(std::string("all"), /*dark*/ true);
  ASSERT_TRUE(driver_->clickCentre(view.articleList().header().selectToggle()));
  ASSERT_TRUE(waitUntil([&] { return view.state().isSelecting(); }));
  ASSERT_TRUE(waitUntil([&] { return row(1) && row(1)->values().selecting; }));
  // Builds the expected set from row numbers, for example {1, 4} gives article-1 and article-4.
  auto ids = [](std::initializer_list<int> rows) {
    LibraryStore::IDSet set;
    for (int at : rows) set.insert("article-" + std::to_string(at));
    return set;
  };
  // In select mode plain clicks toggle without Ctrl, and the last one, row 4, becomes the anchor.
  ASSERT_TRUE(driver_->clickCentre(*row(1)));
  ASSERT_TRUE(driver_->clickCentre(*row(4)));
  ASSERT_TRUE(waitUntil([&] { return view.state().selectedArticles() == ids({1, 4}); }));
  ASSERT_TRUE(driver_->clickCentre(*row(2), 1, "shift"));
  ASSERT_TRUE(waitUntil([&] { return view.state().selectedArticles() == ids({1, 2, 3, 4}); }));
  // The anchor needs its own check: had it moved to row 2, the Shift click on row 6 would fill 2
  // to 6 and end in the same six rows as 4 to 6 does.
  EXPECT_EQ(view.state().selectionAnchor(), "article-4");
  ASSERT_TRUE(driver_->clickCentre(*row(6), 1, "shift"));
  ASSERT_TRUE(waitUntil([&] { return view.state().selectedArticles() == ids({1, 2, 3, 4, 5, 6}); }));
  // In select mode the chosen ids live in the window state, so GTK's selection model must not hold
  // a second copy.
  EXPECT_EQ(view.articleList().selection()->get_selection()->get_size(), 0u) << "the list's own selection stays empty";
  EXPECT_TRUE(view.articleList().batchBar().get_visible());
  EXPECT_EQ(view.articleList().batchBar().count().get_text(), "已选 6 篇");
  shoot("select-mode-batch-bar-dark-zh");
}

TEST_F(LibraryViewWindowTest, returnAndEscapeCancelTheDeletionAndEachAlertShows) {
  LibraryView& view = show();
  AlertPresenter& presenter = view.alertPresenter();
  for (const char* key : {"Return", "Escape"}) {
    store_->requestDeletion({"article-0", "article-1"});
    // The dialog exists before it is mapped, and keys sent earlier would not reach it.
    ASSERT_TRUE(waitUntil([&] { return presenter.dialog() && gtk_widget_get_mapped(GTK_WIDGET(presenter.dialog())); }));
    // The alert is a window of its own, so it needs its own driver; driver_ sends its input to the
    // library window.
    WindowDriver dialogDriver(GTK_WINDOW(presenter.dialog()));
    ASSERT_TRUE(dialogDriver.focus());
    settle();
    if (std::string(key) == "Return") {
      EXPECT_TRUE(saveScreenshot(GTK_WIDGET(presenter.dialog()), "alert-deletion-light-zh"));
    }
    ASSERT_TRUE(dialogDriver.key(key));
    // Waits for the store and the presenter, so the second key starts with no request and no
    // dialog left from the first.
    ASSERT_TRUE(waitUntil([&] { return store_->pendingDeletionIDs().empty() && !presenter.showing(); })) << key;
    EXPECT_EQ(store_->articles().size(), 8u) << key << " deletes nothing";
  }

  // The subscription menu: ✓ on the current policy, every choice goes to the store, and "移除订阅"
  // only asks. Then the removal confirmation and the message behind it: one at a time, in order.
  Gtk::ListBoxRow* feedRow = view.sidebar().row(news_.id.text());
  ASSERT_NE(feedRow, nullptr);
  ASSERT_TRUE(driver_->clickCentre(*feedRow, 3));
  ASSERT_TRUE(waitUntil([&] { return view.sidebar().contextMenu().get_visible(); }));
  EXPECT_TRUE(waitUntil([&] { return saveScreenshot(view.sidebar().contextMenu(), "sidebar-menu-light-zh"); }));
  // The action carries no id: the right click above made news_ its target, which is feeds()[0]. It
  // is activated by name, so the menu does not close as it would after a click and is popped down
  // by hand further on.
  EXPECT_TRUE(view.sidebar().activate_action("sidebar.policy-always"));
  EXPECT_EQ(store_->feeds()[0].policy, TranslationPolicy::always);
  EXPECT_TRUE(view.sidebar().activate_action("sidebar.remove"));
  ASSERT_TRUE(view.state().feedToRemove());
  EXPECT_EQ(store_->feeds().size(), 2u) << "nothing is removed before the confirmation";
  view.sidebar().contextMenu().popdown();
  // The removal is already due, so this message has to wait behind it.
  store_->setMessage("每日新闻：订阅服务器返回 HTTP 500。");
  ASSERT_TRUE(waitUntil([&] { return presenter.dialog() && gtk_widget_get_mapped(GTK_WIDGET(presenter.dialog())); }));
  EXPECT_EQ(presenter.content().heading, "移除订阅？");
  settle();
  EXPECT_TRUE(saveScreenshot(GTK_WIDGET(presenter.dialog()), "alert-removal-light-zh"));
  WindowDriver removalDriver(GTK_WINDOW(presenter.dialog()));
  ASSERT_TRUE(removalDriver.focus());
  ASSERT_TRUE(removalDriver.key("Escape"));
  // The heading tells the message's alert from the removal's, which may still be there just after
  // the key. The mapped state is then awaited again for the new dialog.
  ASSERT_TRUE(waitUntil([&] { return presenter.dialog() && presenter.content().heading == "提示"; }));
  EXPECT_EQ(store_->feeds().size(), 2u);
  ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(presenter.dialog())); }));
  settle();
  EXPECT_TRUE(saveScreenshot(GTK_WIDGET(presenter.dialog()), "alert-message-light-zh"));
  WindowDriver messageDriver(GTK_WINDOW(presenter.dialog()));
  ASSERT_TRUE(messageDriver.focus());
  ASSERT_TRUE(messageDriver.key("Escape"));
  ASSERT_TRUE(waitUntil([&] { return !store_->message() && !presenter.showing(); }));
}

TEST_F(LibraryViewWindowTest, aHorizontalWheelSlideRevealsAndRunsTheLeadingAction) {
  LibraryView& view = show(std::string("all"));
  ArticleRow* target = row(3);
  ASSERT_NE(target, nullptr);
  ASSERT_FALSE(store_->articles()[3].isRead);
  // Wheel events go to the widget under the pointer, so the pointer has to rest on the row before
  // the clicks.
  ASSERT_TRUE(driver_->moveTo(*target, target->get_width() / 2.0, target->get_height() / 2.0));
  // Two clicks of the tilt wheel to the left show the leading action without running it.
  ASSERT_TRUE(driver_->run("click 6 click 6"));
  ASSERT_TRUE(waitUntil([&] { return target->slide().revealed() == RowSlide::Revealed::leading; }));
  settle();
  shoot("slide-leading-light-zh");
  // The first slide has to end before its result is checked; otherwise the article could be unread
  // merely because the slide was still going on.
  ASSERT_TRUE(waitUntil([&] { return !target->slide().sliding(); }));
  EXPECT_FALSE(store_->articles()[3].isRead);
  // Further on, past the full slide: released, it marks the article read.
  ASSERT_TRUE(driver_->run("click 6 click 6 click 6"));
  ASSERT_TRUE(waitUntil([&] { return store_->articles()[3].isRead; }));
  EXPECT_EQ(target->slide().revealed(), RowSlide::Revealed::none);
  // The other way shows the three trailing actions, and they never run by themselves.
  ASSERT_TRUE(driver_->run("click 7 click 7 click 7 click 7 click 7 click 7"));
  ASSERT_TRUE(waitUntil([&] { return !target->slide().sliding() && target->slide().revealed() == RowSlide::Revealed::trailing; }));
  settle();
  shoot("slide-trailing-light-zh");
  EXPECT_TRUE(store_->pendingDeletionIDs().empty());
  EXPECT_EQ(view.state().openedArticle(), std::nullopt) << "a slide selects nothing";
}

TEST_F(LibraryViewWindowTest, inEnglishAndDarkTheTextsAndAnEmptyCollection) {
  // Set before show(), so the window is built in English and no language switch is involved yet.
  settings_->setInterfaceLanguage(InterfaceLanguage::english);
  LibraryView& view = show(std::string("unread"), /*dark*/ true);
  EXPECT_EQ(view.articleList().header().title().get_text(), "Unread");
  shoot("window-unread-dark-en");
  view.state().setSource(std::string("starred"));
  // star() toggles, so this call takes the star away. The source is already "starred", which lets
  // the shown list run empty.
  store_->star("article-2");  // the only starred one goes
  ASSERT_TRUE(waitUntil([&] { return view.articleList().emptyState().get_visible(); }));
  EXPECT_EQ(view.articleList().emptyState().title(), "No Articles in Favorite");
  shoot("empty-collection-dark-en");

  // Switching the language while the window shows looks every text up again.
  settings_->setInterfaceLanguage(InterfaceLanguage::chinese);
  // Nothing waits between the switch and these checks, so the texts have to be replaced within the
  // call.
  EXPECT_EQ(view.articleList().emptyState().title(), "收藏中暂无文章");
  EXPECT_EQ(view.articleList().header().title().get_text(), "收藏");
  ASSERT_NE(view.sidebar().row("starred"), nullptr);
  // The sidebar must still have the row of the current source selected after its texts change.
  EXPECT_EQ(view.sidebar().list().get_selected_row(), view.sidebar().row("starred"));
  shoot("empty-collection-dark-zh");
  view.state().setSource(std::string("unread"));
  shoot("window-unread-dark-zh");
  // The style manager belongs to the whole process, so the scheme outlasts this test; show() sets
  // it again for the next window.
  adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_LIGHT);
  settings_->setInterfaceLanguage(InterfaceLanguage::english);
  shoot("window-unread-light-en");
}

}  // namespace
}  // namespace vennic::test
