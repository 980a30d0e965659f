// The three columns in real windows under a virtual display: allocations at several widths,
// detail-only mode, the window buttons in the column headers as the desktop's layout places them,
// the list focus reports, and screenshots of the demonstration window in the test output folder.
#include <adwaita.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "window_start.h"

#include "platform/defaults.h"
#include "widgets/mac_action_bar.h"
#include "widgets/mac_list_focus_observer.h"
#include "widgets/mac_pull_to_refresh.h"
#include "widgets/mac_window_controls.h"
#include "widgets/window_button_headers.h"
#include "widgets/reader_columns.h"
#include "widgets/widget_style.h"
#include "screenshot.h"

namespace vennic {
namespace {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Lets pending idle callbacks and a frame or two run.
void settle() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  waitUntil([&] { return std::chrono::steady_clock::now() > until; });
}

void saveScreenshot(Gtk::Widget& widget, const std::string& name) {
  EXPECT_TRUE(test::saveScreenshot(widget, name)) << name;
}

Gtk::Widget& header(Gtk::Box& column, MacActionBar& bar) {
  auto* handle = Gtk::make_managed<Gtk::WindowHandle>();
  handle->set_child(bar);
  column.append(*handle);
  return *handle;
}

Gtk::ScrolledWindow& rows(Gtk::Box& column, Gtk::ListBox& list, const std::vector<Glib::ustring>& texts) {
  for (const Glib::ustring& text : texts) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_margin(8);
    list.append(*label);
  }
  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->set_child(list);
  scrolled->set_vexpand(true);
  column.append(*scrolled);
  return *scrolled;
}

// The demonstration window: three columns, each with a header strip of buttons; the window's own
// buttons in the first and the last column's header, as the desktop's layout puts them.
struct DemoWindow {
  Gtk::Window window;
  Gtk::Box sidebar{Gtk::Orientation::VERTICAL};
  Gtk::Box articles{Gtk::Orientation::VERTICAL};
  Gtk::Box detail{Gtk::Orientation::VERTICAL};
  MacActionBar sidebarBar{12};
  MacActionBar articlesBar{10};
  MacActionBar detailBar{10};
  WindowButtonHeaders windowButtons{{&sidebarBar, &articlesBar, &detailBar}};
  Gtk::ListBox feeds;
  Gtk::ListBox articleList;
  Gtk::Label reading{"正文 · The reader fills this column."};
  Gtk::Entry readerField;
  std::unique_ptr<ReaderColumns> columns;
  std::unique_ptr<MacPullToRefresh> pull;
  Gtk::Button* disabled = nullptr;

  DemoWindow(int width, int height, Defaults& defaults) {
    // No title strip: the column headers carry the window's buttons and act as its handle.
    window.set_titlebar(*Gtk::make_managed<Gtk::Box>());
    // The window's frame varies with the display; sizing the columns themselves gives them exact
    // widths, and a tiny default size lets the window shrink to them.
    window.set_default_size(1, 1);

    header(sidebar, sidebarBar);
    sidebarBar.appendButton("view-refresh-symbolic", "Refresh");
    rows(sidebar, feeds, {"全部文章", "未读", "已加星标", "稍后阅读", "Example Feed"});

    header(articles, articlesBar);
    articlesBar.appendButton("object-select-symbolic", "Mark read");
    articlesBar.appendButton("starred-symbolic", "Star");
    disabled = &articlesBar.appendButton("user-trash-symbolic", "Delete");
    disabled->set_sensitive(false);
    Gtk::ScrolledWindow& articleScroller =
        rows(articles, articleList, {"第一篇文章的标题", "A second article", "第三篇", "Fourth"});
    pull = std::make_unique<MacPullToRefresh>(articleScroller);

    header(detail, detailBar);
    detailBar.appendButton("format-justify-left-symbolic", "Reading mode");
    detailBar.appendButton("document-open-symbolic", "Open in browser");
    reading.set_vexpand(true);
    detail.append(reading);
    detail.append(readerField);

    columns = std::make_unique<ReaderColumns>(sidebar, articles, detail, defaults);
    columns->add_css_class("background");
    columns->set_size_request(width, height);
    window.set_child(*columns);
  }

  void setDetailOnly(bool detailOnly) {
    columns->setDetailOnly(detailOnly);
    windowButtons.setShown({!detailOnly, !detailOnly, true});
  }

  void show() {
    window.present();
    ASSERT_TRUE(waitUntil([&] { return window.get_mapped() && columns->get_width() > 0; }));
    settle();
  }
};

class ReaderColumnsWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::startWindows();
  }

  void SetUp() override { std::filesystem::remove(path_); }

  std::string path_ = std::string(VENNIC_TEST_OUTPUT) + "/columns_defaults.ini";
};

struct Placed {
  int x, width;
  bool operator==(const Placed&) const = default;
};

Placed placed(const Gtk::Widget& widget) {
  const Gtk::Allocation allocation = widget.get_allocation();
  return {allocation.get_x(), allocation.get_width()};
}

TEST_F(ReaderColumnsWindowTest, columnsFollowTheWindowWidthWithoutTouchingTheRememberedWidths) {
  struct Case {
    int width;
    Placed sidebar, articles, detail;
  };
  const Case cases[] = {
      {1120, {0, 200}, {201, 280}, {482, 638}},
      {900, {0, 200}, {201, 280}, {482, 418}},
      {792, {0, 190}, {191, 240}, {432, 360}},
  };
  for (const Case& c : cases) {
    Defaults defaults(path_);
    DemoWindow demo(c.width, 560, defaults);
    demo.show();
    ASSERT_EQ(demo.columns->get_width(), c.width);
    EXPECT_EQ(placed(demo.sidebar), c.sidebar) << c.width;
    EXPECT_EQ(placed(demo.articles), c.articles) << c.width;
    EXPECT_EQ(placed(demo.detail), c.detail) << c.width;
    EXPECT_GE(demo.columns->get_height(), ColumnWidths::kMinTotalHeight);
    saveScreenshot(*demo.columns, "columns-" + std::to_string(c.width));
    EXPECT_EQ(demo.columns->widths(), ColumnWidths());
  }
  EXPECT_FALSE(std::filesystem::exists(path_)) << "laying out must never write the widths";
}

TEST_F(ReaderColumnsWindowTest, actionBarsAre36HighWith28PixelButtonsFromTheirInset) {
  Defaults defaults(path_);
  DemoWindow demo(1120, 560, defaults);
  demo.show();
  EXPECT_EQ(demo.articlesBar.row().get_height(), MacActionBar::kRowHeight);
  EXPECT_EQ(demo.articlesBar.get_height(), MacActionBar::kRowHeight + 1) << "row plus divider";
  std::vector<Gtk::Widget*> buttons;
  for (Gtk::Widget* child = demo.articlesBar.content().get_first_child(); child; child = child->get_next_sibling()) {
    buttons.push_back(child);
  }
  ASSERT_EQ(buttons.size(), 3u);
  double x = 0, y = 0;
  ASSERT_TRUE(buttons[0]->translate_coordinates(demo.articles, 0, 0, x, y));
  EXPECT_EQ(x, 10) << "the first button starts at the leading inset";
  EXPECT_EQ(y, (MacActionBar::kRowHeight - 28) / 2);
  for (Gtk::Widget* button : buttons) {
    EXPECT_EQ(button->get_width(), 28);
    EXPECT_EQ(button->get_height(), 28);
  }
  ASSERT_TRUE(buttons[1]->translate_coordinates(*buttons[0], 0, 0, x, y));
  EXPECT_EQ(x, 28 + MacActionBar::kSpacing);
}

TEST_F(ReaderColumnsWindowTest, theContainerNeverGetsNarrowerThanItsMinimum) {
  Defaults defaults(path_);
  DemoWindow demo(500, 200, defaults);
  demo.show();
  EXPECT_GE(demo.columns->get_width(), ColumnWidths::kMinTotalWidth);
  EXPECT_GE(demo.columns->get_height(), ColumnWidths::kMinTotalHeight);
  EXPECT_EQ(placed(demo.detail).width, 360);
}

TEST_F(ReaderColumnsWindowTest, detailOnlyGivesTheReaderEverythingAndComesBackToTheSameWidths) {
  {
    Defaults stored(path_);
    stored.setNumber("sidebarWidth", 260);
    stored.setNumber("articlesWidth", 330);
  }
  Defaults defaults(path_);
  DemoWindow demo(1120, 560, defaults);
  demo.show();
  const Placed sidebar = placed(demo.sidebar), articles = placed(demo.articles), detail = placed(demo.detail);
  EXPECT_EQ(sidebar, (Placed{0, 260}));
  EXPECT_EQ(articles, (Placed{261, 330}));

  demo.setDetailOnly(true);
  ASSERT_TRUE(waitUntil([&] { return placed(demo.detail) == Placed{0, 1120}; }));
  EXPECT_EQ(demo.columns->dividerThickness(), 0);
  EXPECT_FALSE(demo.sidebar.get_mapped());
  EXPECT_FALSE(demo.articles.get_mapped());
  settle();
  saveScreenshot(*demo.columns, "columns-detail-only");

  demo.setDetailOnly(false);
  ASSERT_TRUE(waitUntil([&] { return placed(demo.detail) == detail; }));
  EXPECT_EQ(placed(demo.sidebar), sidebar);
  EXPECT_EQ(placed(demo.articles), articles);
  EXPECT_TRUE(demo.sidebar.get_mapped());
  EXPECT_EQ(demo.columns->widths(), ColumnWidths(260, 330));
}

TEST_F(ReaderColumnsWindowTest, replacedColumnsTakeTheOldPlaces) {
  Defaults defaults(path_);
  DemoWindow demo(1120, 560, defaults);
  demo.show();
  Gtk::Label sidebar("sidebar"), articles("articles"), detail("detail");
  demo.columns->setColumns(sidebar, articles, detail);
  ASSERT_TRUE(waitUntil([&] { return placed(detail) == Placed{482, 638}; }));
  EXPECT_EQ(placed(sidebar), (Placed{0, 200}));
  EXPECT_EQ(placed(articles), (Placed{201, 280}));
  EXPECT_EQ(demo.sidebar.get_parent(), nullptr);
  // The old columns are the caller's again and the new ones leave with the container.
  demo.columns->setColumns(demo.sidebar, demo.articles, demo.detail);
  EXPECT_EQ(sidebar.get_parent(), nullptr);
}

std::vector<Gtk::Button*> buttonsIn(Gtk::Widget& widget) {
  std::vector<Gtk::Button*> found;
  for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
    if (auto* button = dynamic_cast<Gtk::Button*>(child)) {
      found.push_back(button);
    }
    for (Gtk::Button* inner : buttonsIn(*child)) {
      found.push_back(inner);
    }
  }
  return found;
}

// The window buttons a side's controls show, by their actions, and where they are on screen.
struct Shown {
  std::vector<std::string> actions;
  double x = -1;  // the controls' left edge in the window, -1 while hidden
};

Shown shown(MacWindowControls& controls, Gtk::Widget& window) {
  Shown result;
  if (!controls.is_drawable()) return result;
  for (Gtk::Button* button : buttonsIn(controls)) {
    // A button whose action nobody answers is made insensitive by GTK.
    EXPECT_TRUE(button->is_sensitive()) << button->get_action_name();
    result.actions.push_back(button->get_action_name());
  }
  double y = 0;
  EXPECT_TRUE(controls.translate_coordinates(window, 0, 0, result.x, y));
  return result;
}

TEST_F(ReaderColumnsWindowTest, windowButtonsFollowTheDesktopLayoutAtTheWindowsEdges) {
  const std::vector<std::string> gnome = {"window.minimize", "window.toggle-maximized", "window.close"};
  const std::vector<std::string> leading = {"window.close", "window.minimize", "window.toggle-maximized"};
  struct Case {
    const char* name;
    const char* layout;  // the desktop's gtk-decoration-layout
    bool detailOnly;
    std::vector<std::string> sidebarStart, detailStart, detailEnd;
  };
  const Case cases[] = {
      {"gnome", "appmenu:minimize,maximize,close", false, {}, {}, gnome},
      {"gnome-detail-only", "appmenu:minimize,maximize,close", true, {}, {}, gnome},
      {"leading", "close,minimize,maximize:", false, leading, {}, {}},
      {"leading-detail-only", "close,minimize,maximize:", true, {}, leading, {}},
      {"split", "close:maximize", false, {"window.close"}, {}, {"window.toggle-maximized"}},
      {"split-detail-only", "close:maximize", true, {}, {"window.close"}, {"window.toggle-maximized"}},
  };
  auto settings = Gtk::Settings::get_default();
  const Glib::ustring desktopLayout = settings->property_gtk_decoration_layout().get_value();
  for (const Case& c : cases) {
    settings->property_gtk_decoration_layout() = c.layout;
    Defaults defaults(path_);
    DemoWindow demo(1120, 560, defaults);
    demo.setDetailOnly(c.detailOnly);
    demo.show();
    const Shown sidebarStart = shown(demo.sidebarBar.windowControls(Gtk::PackType::START), demo.window);
    const Shown detailStart = shown(demo.detailBar.windowControls(Gtk::PackType::START), demo.window);
    const Shown detailEnd = shown(demo.detailBar.windowControls(Gtk::PackType::END), demo.window);
    EXPECT_EQ(sidebarStart.actions, c.sidebarStart) << c.name;
    EXPECT_EQ(detailStart.actions, c.detailStart) << c.name;
    EXPECT_EQ(detailEnd.actions, c.detailEnd) << c.name;
    // Nowhere else: not in the middle column, not at the sidebar's end.
    for (Gtk::PackType side : {Gtk::PackType::START, Gtk::PackType::END}) {
      EXPECT_FALSE(demo.articlesBar.windowControls(side).is_drawable()) << c.name;
    }
    EXPECT_FALSE(demo.sidebarBar.windowControls(Gtk::PackType::END).is_drawable()) << c.name;
    // Each side at its own edge of the window.
    if (!sidebarStart.actions.empty()) {
      EXPECT_LT(sidebarStart.x, 20) << c.name;
    }
    if (!detailStart.actions.empty()) {
      EXPECT_LT(detailStart.x, 20) << c.name;
    }
    if (!detailEnd.actions.empty()) {
      const int right = static_cast<int>(detailEnd.x) +
                        demo.detailBar.windowControls(Gtk::PackType::END).get_width();
      EXPECT_EQ(right, demo.columns->get_width() - MacActionBar::kTrailingPadding) << c.name;
    }
    saveScreenshot(*demo.columns, std::string("window-buttons-") + c.name);
  }
  settings->property_gtk_decoration_layout() = desktopLayout;
}

TEST_F(ReaderColumnsWindowTest, anEmptyDetailColumnKeepsAHeaderStripForTheEndSidesButtons) {
  auto settings = Gtk::Settings::get_default();
  const Glib::ustring desktopLayout = settings->property_gtk_decoration_layout().get_value();
  settings->property_gtk_decoration_layout() = "appmenu:minimize,maximize,close";
  Defaults defaults(path_);
  DemoWindow demo(1120, 560, defaults);
  demo.show();
  // The detail column with no article: a bare strip over the empty state.
  Gtk::Box empty(Gtk::Orientation::VERTICAL);
  MacActionBar emptyBar(10);
  header(empty, emptyBar);
  Gtk::Label nothing("选一篇，慢慢读");
  nothing.set_vexpand(true);
  empty.append(nothing);
  demo.columns->setColumns(demo.sidebar, demo.articles, empty);
  demo.windowButtons.setHeader(2, &emptyBar);
  ASSERT_TRUE(waitUntil([&] { return placed(empty) == Placed{482, 638}; }));
  settle();
  EXPECT_EQ(shown(emptyBar.windowControls(Gtk::PackType::END), demo.window).actions.size(), 3u);
  EXPECT_EQ(emptyBar.row().get_height(), MacActionBar::kRowHeight);
  EXPECT_FALSE(demo.detailBar.windowControls(Gtk::PackType::END).carried())
      << "the header that left carries nothing";
  saveScreenshot(*demo.columns, "window-buttons-empty-detail");
  demo.windowButtons.setHeader(2, nullptr);
  demo.columns->setColumns(demo.sidebar, demo.articles, demo.detail);
  settings->property_gtk_decoration_layout() = desktopLayout;
}

TEST_F(ReaderColumnsWindowTest, listFocusIsReportedOnceForEachChange) {
  Defaults defaults(path_);
  DemoWindow demo(1120, 560, defaults);
  auto observer = std::make_unique<MacListFocusObserver>(demo.articleList);
  std::vector<bool> reports;
  observer->setOnChange([&](bool focused) { reports.push_back(focused); });
  demo.show();
  EXPECT_TRUE(demo.articleList.has_css_class(MacListFocusObserver::kListClass));
  ASSERT_TRUE(demo.window.is_active());
  ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }));
  EXPECT_EQ(reports, std::vector<bool>{false}) << "the first state is told even when it is false";

  demo.articleList.get_row_at_index(1)->grab_focus();  // a row inside the list counts
  EXPECT_EQ(reports.size(), 1u) << "told on a later turn of the main loop";
  waitUntil([&] { return reports.size() == 2; });
  demo.articleList.get_row_at_index(2)->grab_focus();
  settle();
  EXPECT_EQ(reports, (std::vector<bool>{false, true})) << "moving within the list is no change";

  // Another window taking over makes the list lose the focus; coming back brings it back.
  Gtk::Window other;
  other.set_default_size(200, 200);
  other.present();
  ASSERT_TRUE(waitUntil([&] { return !demo.window.is_active(); }));
  waitUntil([&] { return reports.size() == 3; });
  EXPECT_EQ(reports, (std::vector<bool>{false, true, false}));
  other.hide();
  demo.window.present();
  ASSERT_TRUE(waitUntil([&] { return demo.window.is_active(); }));
  waitUntil([&] { return reports.size() == 4; });
  EXPECT_EQ(reports, (std::vector<bool>{false, true, false, true}));

  // A text field taking the focus sets up its input method, which can hold the loop for a while.
  demo.readerField.grab_focus();
  waitUntil([&] { return reports.size() == 5; });
  EXPECT_EQ(reports, (std::vector<bool>{false, true, false, true, false}));

  // An observer that goes away with a report still scheduled tells nobody, and gives the list
  // its own selection background back.
  demo.articleList.get_row_at_index(0)->grab_focus();
  observer.reset();
  settle();
  EXPECT_EQ(reports.size(), 5u);
  EXPECT_FALSE(demo.articleList.has_css_class(MacListFocusObserver::kListClass));
}

}  // namespace
}  // namespace vennic
