// The reader column in the real library window, with the real extraction and web view, driven with
// real X events under the virtual display; no network. Screenshots go to the test output folder:
// the empty state, the reader in light and dark and in both languages, full-window reading and the
// deletion alert.
#include <gtest/gtest.h>

#include "library_window/reader_column.h"
#include "library_window_fixture.h"
#include "reader/web_script.h"
#include "widgets/help_text.h"

namespace vennic::test {
namespace {

// An English article long enough to scroll through, each paragraph its own text.
std::string longHtml(const std::string& name) {
  std::string html = "<h2>" + name + "</h2>";
  for (int i = 0; i < 40; ++i) {
    html += "<p>Paragraph " + std::to_string(i) + " of " + name +
            ": a quiet walk along the river in the early morning, when the city is still asleep and the"
            " light comes slowly over the water, is the best time to think about nothing at all.</p>";
  }
  return html;
}

class ReaderColumnWindowTest : public LibraryWindowFixture {
 protected:
  void SetUp() override {
    LibraryWindowFixture::SetUp();
    settings_->setInterfaceLanguage(InterfaceLanguage::chinese);
    settings_->setFontSize(AppSettings::kDefaultFontSize);
    settings_->setReadingDisplay(ReaderDisplay::bilingual);
    articles_ = {makeArticle(feed_, "article-0", "A walk by the river", longHtml("A walk by the river")),
                 makeArticle(feed_, "article-1", "Morning light", longHtml("Morning light")),
                 makeArticle(feed_, "article-2", "Notes on quiet", longHtml("Notes on quiet"))};
    setLibrary({feed_}, articles_);
  }

  ReaderColumn& column() { return view_->readerColumn(); }
  // Waits until the reader shows the page of the opened article and its restore attempts are over.
  bool waitForPage() {
    const bool loaded = waitUntil(
        [&] {
          ReaderScreen* screen = column().screen();
          if (!screen || screen->model().loading() || !column().webView()) return false;
          ReaderWebView& web = *column().webView();
          return web.coordinator().loaded() &&
                 web.coordinator().key() == screen->model().page(scheme()).pageKey();
        },
        std::chrono::seconds(20));
    if (!loaded || !waitUntil([&] { return number("window.__readerRestoring === false ? 1 : 0") == 1; })) return false;
    // The restore's attempt on the first frame has run too: a script's scrolling is not a user's,
    // and a late attempt would undo it.
    (void)number("window.__framed = 0; requestAnimationFrame(function () { window.__framed = 1; }); 0");
    return waitUntil([&] { return number("window.__framed") == 1; });
  }
  static ColorScheme scheme() {
    return adw_style_manager_get_dark(adw_style_manager_get_default()) ? ColorScheme::dark : ColorScheme::light;
  }
  double number(const std::string& script) {
    auto value = runUntilComplete(WebScript::evaluate(column().webView()->webView(), script));
    return value && jsc_value_is_number(value->get()) ? jsc_value_to_double(value->get()) : -12345;
  }
  void scrollTo(int y) { (void)runUntilComplete(WebScript::evaluate(column().webView()->webView(), "window.scrollTo(0, " + std::to_string(y) + ")")); }
  std::optional<ReadingProgress> stored(const std::string& id) {
    auto found = store_->readingProgress().find(id);
    if (found == store_->readingProgress().end()) return std::nullopt;
    return found->second;
  }
  // The page needs a little longer than the widgets to paint.
  void shootPage(const std::string& name) { shoot(name, std::chrono::milliseconds(300)); }

  Feed feed_ = makeFeed("https://river.example/feed", "River Notes");
  std::vector<Article> articles_;
};

TEST_F(ReaderColumnWindowTest, opensTheClickedArticleInTheReaderUnderItsHeader) {
  LibraryView& view = show(std::string("all"));
  // Nothing open: the quiet empty state, and the title translator runs.
  EXPECT_EQ(column().screen(), nullptr);
  EXPECT_EQ(column().emptyState().title(), "选一篇，慢慢读");
  EXPECT_EQ(column().emptyState().description(), "英文保留原文，中文译文逐段呈现。");
  EXPECT_TRUE(column().emptyState().is_drawable());
  EXPECT_FALSE(view.state().readerVisible());
  shootPage("reader-column-empty-light-zh");

  ASSERT_TRUE(driver_->clickCentre(*row(0)));
  ASSERT_TRUE(waitForPage());
  EXPECT_TRUE(view.state().readerVisible());
  EXPECT_TRUE(view.state().paused());
  EXPECT_EQ(column().screen()->model().article().id, "article-0");
  EXPECT_TRUE(store_->articles()[0].isRead);
  // The reader is the last column: its header carries the end side's window buttons.
  EXPECT_TRUE(column().screen()->header().windowControls(Gtk::PackType::END).carried());
  EXPECT_FALSE(column().screen()->header().windowControls(Gtk::PackType::START).carried());
  shootPage("reader-column-light-zh");

  adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_DARK);
  ASSERT_TRUE(waitForPage());
  shootPage("reader-column-dark-zh");

  settings_->setInterfaceLanguage(InterfaceLanguage::english);
  ASSERT_TRUE(waitForPage());
  EXPECT_EQ(column().screen()->title().get_text(), "Reading");
  shootPage("reader-column-dark-en");
  adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_LIGHT);
  ASSERT_TRUE(waitForPage());
  shootPage("reader-column-light-en");

  // Back to nothing open: the empty state, in English.
  view.state().setSource(std::string("later"));
  ASSERT_TRUE(waitUntil([&] { return column().screen() == nullptr; }));
  EXPECT_FALSE(view.state().readerVisible());
  EXPECT_EQ(column().emptyState().title(), "Pick one, read slowly");
  shootPage("reader-column-empty-light-en");
}

TEST_F(ReaderColumnWindowTest, anotherArticleGetsAFreshScreenInTheSameWebViewAndReaderVisibleStaysTrue) {
  LibraryView& view = show(std::string("all"));
  std::vector<bool> visibility;
  // Heard until the end of the test, not while the window goes.
  struct Listening {
    sigc::connection connection;
    ~Listening() { connection.disconnect(); }
  } heard{view.state().signalChanged(LibraryWindowState::Field::readerVisible).connect([&] {
    visibility.push_back(view.state().readerVisible());
  })};
  ASSERT_TRUE(driver_->clickCentre(*row(0)));
  ASSERT_TRUE(waitForPage());
  ReaderScreen* first = column().screen();
  ReaderWebView* web = column().webView();
  ASSERT_TRUE(driver_->clickCentre(*row(1)));
  ASSERT_TRUE(waitUntil([&] { return column().screen() && column().screen()->model().article().id == "article-1"; }));
  ASSERT_TRUE(waitForPage());
  EXPECT_NE(column().screen(), first);
  EXPECT_EQ(column().webView(), web);
  EXPECT_EQ(visibility, std::vector<bool>{true});

  // Flags keep the screen; a changed html starts it afresh.
  ReaderScreen* second = column().screen();
  store_->star("article-1");
  EXPECT_EQ(column().screen(), second);
  EXPECT_EQ(column().screen()->button(ReaderAction::Kind::star).get_icon_name(), "starred-symbolic");
  std::vector<Article> changed = store_->articles();
  for (Article& article : changed) {
    if (article.id == "article-1") article.html = SharedText(longHtml("Morning light, rewritten"));
  }
  setLibrary({feed_}, changed);
  ASSERT_TRUE(waitUntil([&] { return column().screen() != second; }));
  ASSERT_TRUE(waitForPage());
  EXPECT_TRUE(view.state().readerVisible());
}

TEST_F(ReaderColumnWindowTest, aClickOrADragInTheReaderTakesTheFocusLookFromTheList) {
  LibraryView& view = show(std::string("all"));
  ASSERT_TRUE(driver_->clickCentre(*row(0)));
  ASSERT_TRUE(waitForPage());
  ASSERT_TRUE(driver_->clickCentre(*row(0)));
  ASSERT_TRUE(waitUntil([&] { return view.state().listHasFocus(); }));
  Gtk::Widget& page = column().webView()->widget();
  ASSERT_TRUE(driver_->click(page, page.get_width() / 2.0, page.get_height() - 40.0));
  ASSERT_TRUE(waitUntil([&] { return !view.state().listHasFocus(); }));

  ASSERT_TRUE(driver_->clickCentre(*row(0)));
  ASSERT_TRUE(waitUntil([&] { return view.state().listHasFocus(); }));
  // A drag (selecting text): still the page's, and the list's look goes.
  // Over the first paragraph's words (the page's text starts 28 pixels in).
  ASSERT_TRUE(driver_->moveTo(page, 60, 205));
  ASSERT_TRUE(driver_->run("mousedown 1"));
  for (int step = 1; step <= 6; ++step) {
    ASSERT_TRUE(driver_->moveTo(page, 60 + step * 40, 205 + step * 5));
    settle(std::chrono::milliseconds(30));
  }
  // Taken while the drag goes on, before the button comes up.
  EXPECT_TRUE(waitUntil([&] { return !view.state().listHasFocus(); }));
  ASSERT_TRUE(driver_->run("mouseup 1"));
  auto selected = runUntilComplete(WebScript::evaluate(column().webView()->webView(), "String(window.getSelection())"));
  ASSERT_TRUE(selected);
  EXPECT_FALSE(selected->string().value_or("").empty()) << "the drag selected text in the page";
}

TEST_F(ReaderColumnWindowTest, fullWindowReadingShowsTheReaderAloneWithBothSidesOfTheWindowButtons) {
  LibraryView& view = show(std::string("all"));
  ASSERT_TRUE(driver_->clickCentre(*row(0)));
  ASSERT_TRUE(waitForPage());
  ASSERT_TRUE(driver_->clickCentre(column().screen()->button(ReaderAction::Kind::fullWindow)));
  ASSERT_TRUE(waitUntil([&] { return view.state().fullWindowReading(); }));
  EXPECT_TRUE(view.columns().detailOnly());
  MacActionBar& header = column().screen()->header();
  EXPECT_TRUE(header.windowControls(Gtk::PackType::START).carried());
  EXPECT_TRUE(header.windowControls(Gtk::PackType::END).carried());
  EXPECT_EQ(helpText(column().screen()->button(ReaderAction::Kind::fullWindow)), "退出全窗口阅读");
  shootPage("reader-column-full-window-light-zh");
  ASSERT_TRUE(driver_->clickCentre(column().screen()->button(ReaderAction::Kind::fullWindow)));
  ASSERT_TRUE(waitUntil([&] { return !view.state().fullWindowReading(); }));
  EXPECT_FALSE(header.windowControls(Gtk::PackType::START).carried());
}

TEST_F(ReaderColumnWindowTest, deletingFromTheReaderAsksAndThenShowsTheEmptyState) {
  LibraryView& view = show(std::string("all"));
  ASSERT_TRUE(driver_->clickCentre(*row(1)));
  ASSERT_TRUE(waitForPage());
  ASSERT_TRUE(driver_->clickCentre(column().screen()->button(ReaderAction::Kind::remove)));
  ASSERT_TRUE(waitUntil([&] { return column().screen()->alerts().dialog() != nullptr; }));
  AdwMessageDialog* dialog = column().screen()->alerts().dialog();
  ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }));
  settle(std::chrono::milliseconds(400));  // the dialog's own animation
  EXPECT_TRUE(saveScreenshot(GTK_WIDGET(dialog), "reader-column-deletion-alert-light-zh"));
  shootPage("reader-column-deletion-alert-window-light-zh");
  // Escape answers "取消".
  WindowDriver dialogDriver(GTK_WINDOW(dialog));
  ASSERT_TRUE(dialogDriver.focus());
  ASSERT_TRUE(dialogDriver.key("Escape"));
  ASSERT_TRUE(waitUntil([&] { return !column().screen()->alerts().showing(); }));
  EXPECT_TRUE(store_->contains(articles_[1]));

  ASSERT_TRUE(driver_->clickCentre(column().screen()->button(ReaderAction::Kind::remove)));
  ASSERT_TRUE(waitUntil([&] { return column().screen()->alerts().dialog() != nullptr; }));
  adw_message_dialog_response(column().screen()->alerts().dialog(), ReaderActions::kDelete);
  ASSERT_TRUE(waitUntil([&] { return column().screen() == nullptr; }));
  EXPECT_FALSE(store_->contains(articles_[1]));
  EXPECT_FALSE(view.state().readerVisible());
  EXPECT_TRUE(column().emptyState().is_drawable());
}

TEST_F(ReaderColumnWindowTest, thePositionComesBackAfterReopeningAFontSizeChangeAndARestart) {
  show(std::string("all"));
  ASSERT_TRUE(driver_->clickCentre(*row(2)));
  ASSERT_TRUE(waitForPage());
  scrollTo(2400);
  ASSERT_TRUE(waitUntil([&] { return stored("article-2") && stored("article-2")->anchor; }));
  const ReadingProgress read = *stored("article-2");
  const double top = number("window.scrollY");

  // Another article and back.
  ASSERT_TRUE(driver_->clickCentre(*row(0)));
  ASSERT_TRUE(waitUntil([&] { return column().screen()->model().article().id == "article-0"; }));
  ASSERT_TRUE(waitForPage());
  ASSERT_TRUE(driver_->clickCentre(*row(2)));
  ASSERT_TRUE(waitUntil([&] { return column().screen()->model().article().id == "article-2"; }));
  ASSERT_TRUE(waitForPage());
  EXPECT_NEAR(number("window.scrollY"), top, 2);

  // A larger font: the same paragraph stays at the top.
  settings_->setFontSize(22);
  ASSERT_TRUE(waitForPage());
  ASSERT_TRUE(read.anchor);
  EXPECT_NEAR(number("document.querySelector('[data-reader-id=\"" + *read.anchor +
                     "\"]').getBoundingClientRect().top / document.querySelector('[data-reader-id=\"" + *read.anchor +
                     "\"]').getBoundingClientRect().height"),
              -read.offset, 0.05);
  const double afterFont = number("window.scrollY");

  // A restart: the window closes (the last position is saved), a new store reads the file.
  closeWindow();
  store_->waitForPendingWrite();
  runLoopFor(std::chrono::milliseconds(800));  // the position's own delayed save
  store_->waitForPendingWrite();
  store_ = std::make_unique<LibraryStore>(folder_);
  ASSERT_TRUE(stored("article-2"));
  show(std::string("all"));
  ASSERT_TRUE(driver_->clickCentre(*row(2)));
  ASSERT_TRUE(waitUntil([&] { return column().screen() && column().screen()->model().article().id == "article-2"; }));
  ASSERT_TRUE(waitForPage());
  EXPECT_NEAR(number("window.scrollY"), afterFont, 2);
}

}  // namespace
}  // namespace vennic::test
