// The reader screen in a window of its own, with the real web view, a fake extraction and the
// program's settings (so that L() follows the interface language).
#include <gtest/gtest.h>

#include <adwaita.h>

#include "fake_block_extractor.h"
#include "feeds/reader_error.h"
#include "library/library_store.h"
#include "library/store_test_support.h"
#include "platform/fake_translation_service.h"
#include "platform/fixed_language_recognizer.h"
#include "reader/effective_color_scheme.h"
#include "reader/reader_screen.h"
#include "reader/reader_web_view.h"
#include "screenshot.h"
#include "web_test_support.h"
#include "widgets/help_text.h"

namespace vennic {
namespace {

using testing::FakeExtraction;
using testing::numberIn;
using testing::waitUntil;
using Kind = ReaderAction::Kind;

// Gives 60 blocks, the heading b0 and the paragraphs b1 to b59, so a block's number in its id is
// also its index in the vector. The tests lean on both: the reading line counts 60 segments, and
// the element t-b10 is compared with element 10.
std::vector<ContentBlock> longEnglishBlocks() {
  std::vector<ContentBlock> blocks{{"b0", "h2", "A quiet morning", SharedText("A quiet morning"), std::nullopt}};
  for (int i = 1; i < 60; ++i) {
    const std::string text = "Paragraph " + std::to_string(i) +
                             " of a long English article, with enough words to wrap over a few lines of the"
                             " reader's column so that the page is many screens tall.";
    blocks.push_back({"b" + std::to_string(i), "p", text, SharedText(text), std::nullopt});
  }
  return blocks;
}

// Holds what a reader screen borrows: store, settings, web view, colour scheme, translator and
// recognizers. A test calls open(), then waitForPage(), and from there drives the widgets, the
// page's script or the store and checks that the others follow. The web view belongs to the
// fixture and not to the screen, so one test can close a screen and open another on the same view.
class ReaderScreenTest : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A skip here leaves every unique_ptr below null, and TearDown still runs, so TearDown has to
    // cope with null pointers.
    if (!testing::startGtk()) GTEST_SKIP() << "no display";
    adw_init();
    // The page key depends on the colour scheme, so a fixed light start keeps the desktop's own
    // preference out of the tests.
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_LIGHT);
    // The library has to be written before the store opens its folder, or the store would start
    // without the two articles.
    writeLibrary({feed}, {article, chinese});
    store = std::make_unique<LibraryStore>(folder_);
    // The values the tests rely on are set one by one, so nothing hangs on what the standard
    // defaults hold.
    settings = std::make_unique<AppSettings>(Defaults::standard());
    settings->setInterfaceLanguage(InterfaceLanguage::chinese);
    settings->setReadingDisplay(ReaderDisplay::bilingual);
    settings->setMarkReadOnOpen(true);
    settings->setFontSize(AppSettings::kDefaultFontSize);
    settings->setTranslateBodies(false);  // the translation is tested on its own; here nothing starts by itself
    extraction.answer = longEnglishBlocks();
    // Two paragraphs translated in an earlier visit: the bilingual page shows them.
    for (const ContentBlock& block : longEnglishBlocks()) {
      // The key includes the language pair, so these two translations count for English into
      // zh-Hans and for no other pair. A later test relies on there being exactly two.
      if (block.id == "b1" || block.id == "b2") store->storeTranslation(block.cacheKey("en", "zh-Hans"), "第" + block.id + "段的译文，写在原文下面。");
    }
    webView = std::make_unique<ReaderWebView>([this](const std::string& uri) { pageLinks.push_back(uri); });
    scheme = std::make_unique<EffectiveColorScheme>();
  }
  // Takes things down from user to used: the window shows the screen, the screen refers to the web
  // view and the scheme, and its model refers to the store and the settings. Freeing one of these
  // earlier would leave a live object with a dangling reference.
  void TearDown() override {
    window.reset();
    screen.reset();
    webView.reset();
    scheme.reset();
    store.reset();
    // Null when SetUp skipped for want of a display.
    if (settings) settings->setTranslateBodies(true);
    settings.reset();
    // After a skip libadwaita may never have been started, and the style manager can't be used
    // then.
    if (adw_is_initialized()) {
      adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_LIGHT);
    }
    StoreTest::TearDown();
  }

  std::unique_ptr<ReaderScreen> makeScreen(const Article& shown) {
    // The recognizers are fixed answers and do not look at the text, so the article's id decides
    // which language is reported.
    const LanguageRecognizer& recognizer = shown.id == chinese.id ? chineseText : englishText;
    auto model = std::make_unique<ReaderScreenModel>(
        shown, *store, *settings, extraction.factory(), &translator, recognizer);
    return std::make_unique<ReaderScreen>(std::move(model), *webView, *scheme,
                                          [this](const std::string& uri) { browser.push_back(uri); });
  }
  // Makes the screen and puts it on screen.
  void open(const Article& shown) {
    // The window is built around *screen, so the screen must exist first. For a second open() in
    // one test, the window and then the old screen are reset beforehand; assigning over a screen
    // that is still shown would destroy it under its window.
    screen = makeScreen(shown);
    window = std::make_unique<testing::TestWindow>(*screen, "vennic-reader-screen-test", 900, 640);
  }
  bool pageShown() {
    // The page the model wants now, under the current scheme. Comparing its key with the loaded
    // one is what tells a finished reload from the old page, which is also "loaded" until the new
    // one replaces it.
    const ArticleWebView page = screen->model().page(scheme->current());
    return screen->body().get_visible_child_name() == ReaderScreen::kArticlePage &&
           webView->coordinator().loaded() && webView->coordinator().key() == page.pageKey();
  }
  // Waits for the page of the current value and for the end of its restore attempts, the one on
  // the first frame included: a script's scrolling is not a user's, and a late attempt would undo it.
  void waitForPage() {
    // A failed ASSERT in a helper returns from the helper and not from the test, so the test body
    // goes on after a timeout here, with the failure recorded.
    ASSERT_TRUE(waitUntil([&] { return pageShown(); }));
    // The strict comparison also keeps waiting while the variable is still undefined.
    ASSERT_TRUE(waitUntil([&] { return testing::trueIn(webView->webView(), "window.__readerRestoring === false"); }));
    (void)testing::evaluateNow(webView->webView(),
                               "window.__framed = false; requestAnimationFrame(function () { window.__framed = true; })");
    // The flag was set to false before the frame was requested, so a true left by an earlier call
    // on the same page cannot end the wait early.
    ASSERT_TRUE(waitUntil([&] { return testing::trueIn(webView->webView(), "window.__framed === true"); }));
  }
  // A real click through the X server on the middle of a header button.
  void click(Gtk::Widget& widget) {
    // The pointer works in window coordinates, so the widget's centre is translated from its own.
    // The click has not necessarily been handled when this returns; callers wait for its effect.
    double x = 0, y = 0;
    ASSERT_TRUE(widget.translate_coordinates(window->window(), widget.get_width() / 2.0, widget.get_height() / 2.0, x, y));
    ASSERT_TRUE(window->pointer(static_cast<int>(x), static_cast<int>(y), "click 1"));
  }
  // Looks the article up again by id, because the fixture's own copy keeps the flags it was made
  // with. If the store does not have the article, the argument itself comes back.
  const Article& stored(const Article& which) {
    for (const Article& a : store->articles()) {
      if (a.id == which.id) return a;
    }
    return which;
  }
  void shoot(const std::string& name) {
    // The predicate is never true, so this simply runs the wait for its full 150 ms; the result is
    // ignored on purpose.
    waitUntil([] { return false; }, std::chrono::milliseconds(150));  // a frame or two for the page to paint
    EXPECT_TRUE(test::saveScreenshot(window->window(), name)) << name;
  }

  // Must stay above the two articles: members are initialised in order of declaration, and both
  // are made from this feed.
  Feed feed = test::makeFeed("https://example.com/feed.xml", "Example Feed");
  Article article = test::makeArticle(feed, "a1", "A quiet morning", "<p>A long English article.</p>");
  Article chinese = test::makeArticle(feed, "a2", "一篇中文文章", "<p>这是一篇中文文章。</p>");
  // One direction is on offer, English into zh-Hans. Chinese into English is therefore
  // unsupported, which the test of the unfinished translation needs.
  FakeTranslationService translator{std::vector<TranslationConfiguration>{{"en", "zh-Hans"}}};
  FixedLanguageRecognizer englishText{"en"};
  FixedLanguageRecognizer chineseText{"zh-Hans"};
  FakeExtraction extraction;
  // Addresses the screen asked to open in a browser; recording them keeps a real browser from
  // starting.
  std::vector<std::string> browser;
  std::vector<std::string> pageLinks;
  // Pointers and not plain members, because the widgets among them can't be made before SetUp has
  // started GTK.
  std::unique_ptr<LibraryStore> store;
  std::unique_ptr<AppSettings> settings;
  std::unique_ptr<ReaderWebView> webView;
  std::unique_ptr<EffectiveColorScheme> scheme;
  std::unique_ptr<ReaderScreen> screen;
  std::unique_ptr<testing::TestWindow> window;
};

// Making the screen and showing it are separate here, unlike in open(), so that the state before
// the first map can be checked.
TEST_F(ReaderScreenTest, PreparesOnFirstMapAndShowsThePageUnderTheHeader) {
  screen = makeScreen(article);
  // Made, not shown: nothing starts before the screen is on screen.
  EXPECT_FALSE(screen->appeared());
  EXPECT_EQ(screen->body().get_visible_child_name(), ReaderScreen::kLoadingPage);
  EXPECT_EQ(screen->loadingLabel().get_text(), "正在整理正文…");
  EXPECT_EQ(extraction.calls, 0);

  window = std::make_unique<testing::TestWindow>(*screen, "vennic-reader-screen-test", 900, 640);
  waitForPage();
  EXPECT_EQ(extraction.calls, 1);
  // Follows from the mark-read-on-open setting that SetUp turns on.
  EXPECT_TRUE(stored(article).isRead);
  EXPECT_EQ(screen->title().get_text(), "阅读");
  EXPECT_TRUE(screen->modePicker().get_visible());
  EXPECT_GE(screen->modePicker().get_width(), 110);
  EXPECT_GE(screen->modePicker().get_height(), 28);
  EXPECT_EQ(helpText(screen->modePicker()), "阅读语言");
  for (Kind kind : {Kind::star, Kind::readLater, Kind::read, Kind::remove, Kind::browser, Kind::fullWindow}) {
    EXPECT_TRUE(screen->button(kind).get_visible());
  }
  EXPECT_EQ(helpText(screen->button(Kind::remove)), "删除文章及本地内容");
  EXPECT_EQ(screen->button(Kind::read).get_icon_name(), "vennic-checkmark-circle-filled-symbolic");  // marked read
  shoot("reader-screen-light");

  // The effective appearance reloads the page in its colours; the position stays.
  (void)testing::evaluateNow(webView->webView(), "window.scrollTo(0, 900)");
  // The position reaches the store some time after the scroll, so the colours are not switched
  // until an entry is there.
  ASSERT_TRUE(waitUntil([&] { return store->readingProgress().contains(article.id); }));
  // Read back from the page instead of assuming 900, so the comparison is with where the page
  // really stood.
  const double before = numberIn(webView->webView(), "window.scrollY");
  adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_DARK);
  waitForPage();
  EXPECT_NE(webView->coordinator().key().find("dark"), std::string::npos);
  // Two pixels of slack allow for rounding when the position is restored.
  EXPECT_NEAR(numberIn(webView->webView(), "window.scrollY"), before, 2);
  shoot("reader-screen-dark");
}

// Runs both ways: a click has to reach the stored article, and a change made in the store has to
// reach the header.
TEST_F(ReaderScreenTest, HeaderActionsChangeTheStoredArticle) {
  open(article);
  waitForPage();
  click(screen->button(Kind::star));
  ASSERT_TRUE(waitUntil([&] { return stored(article).isStarred; }));
  EXPECT_EQ(screen->button(Kind::star).get_icon_name(), "starred-symbolic");
  // Changed elsewhere (the list): the header follows.
  store->star(article.id);
  // star() toggles: the click had set the star, so this call clears it. There is no wait, so the
  // header must have followed by the time the call returns.
  EXPECT_EQ(screen->button(Kind::star).get_icon_name(), "non-starred-symbolic");

  click(screen->button(Kind::readLater));
  ASSERT_TRUE(waitUntil([&] { return stored(article).isReadLater; }));
  EXPECT_EQ(helpText(screen->button(Kind::readLater)), "移出稍后读");
  click(screen->button(Kind::read));
  // Opening had marked the article read, so this click makes it unread and the button then offers
  // to mark it read.
  ASSERT_TRUE(waitUntil([&] { return !stored(article).isRead; }));
  EXPECT_EQ(helpText(screen->button(Kind::read)), "标为已读");

  click(screen->button(Kind::browser));
  ASSERT_TRUE(waitUntil([&] { return !browser.empty(); }));
  EXPECT_EQ(browser, std::vector<std::string>{"https://example.com/a1"});

  // The full-window button asks the window; the window's answer switches symbol and text.
  std::vector<bool> asked;
  // The button only emits a request. Symbol and text change when setFullWindowReading() is called,
  // which the test does in the window's place.
  screen->signalFullWindowReadingRequested().connect([&](bool on) { asked.push_back(on); });
  click(screen->button(Kind::fullWindow));
  ASSERT_TRUE(waitUntil([&] { return !asked.empty(); }));
  EXPECT_EQ(asked, std::vector<bool>{true});
  screen->setFullWindowReading(true);
  EXPECT_EQ(screen->button(Kind::fullWindow).get_icon_name(), "view-restore-symbolic");
  EXPECT_EQ(helpText(screen->button(Kind::fullWindow)), "退出全窗口阅读");
}

TEST_F(ReaderScreenTest, ABodyThatCannotBePreparedShowsItsMessageVerbatim) {
  // Set before open(), because showing the screen starts the extraction. The tags and the percent
  // sign would come out changed if the message were treated as markup or as a format string.
  extraction.answer = Error{"Test", 1, "<b>50%</b> of nothing"};
  open(article);
  ASSERT_TRUE(waitUntil([&] { return screen->body().get_visible_child_name() == ReaderScreen::kProblemPage; }));
  EXPECT_EQ(screen->problemView().title(), "正文暂不可用");
  EXPECT_EQ(screen->problemView().description(), "<b>50%</b> of nothing");
  // Mark-read-on-open is on, yet an article whose body could not be prepared stays unread.
  EXPECT_FALSE(stored(article).isRead);
  // The header stays usable.
  click(screen->button(Kind::star));
  ASSERT_TRUE(waitUntil([&] { return stored(article).isStarred; }));
  shoot("reader-screen-problem");
}

TEST_F(ReaderScreenTest, ThePickerShowsAndSetsTheModeAndTheModeIsKept) {
  // The stored mode is the original text while the setting says bilingual, so the check below
  // proves that the article's own mode wins. The anchor is left empty for the wait further down.
  store->rememberReading(article.id, {std::nullopt, 0, 0, "仅原文"});
  open(article);
  waitForPage();
  EXPECT_EQ(screen->model().mode(), ReadingMode::original);
  // Picker positions are 0 for bilingual, 1 for original and 2 for translation only.
  EXPECT_EQ(screen->modePicker().get_selected(), 1u);

  // Picked: the page reloads in that mode where the reader stood, and the mode is kept with the position.
  (void)testing::evaluateNow(webView->webView(), "window.scrollTo(0, 1200)");
  // An entry exists from the start of this test, so contains() would be true at once; the anchor
  // appearing is what shows that the scroll was saved.
  ASSERT_TRUE(waitUntil([&] { return store->readingProgress().at(article.id).anchor.has_value(); }));
  // A copy, taken before the mode changes, to compare with the anchor stored after the reload.
  const ReadingProgress read = store->readingProgress().at(article.id);
  screen->modePicker().set_selected(0);
  EXPECT_EQ(screen->model().mode(), ReadingMode::bilingual);
  waitForPage();
  // The mode is stored as its Chinese label, the same form as the entry written at the start of
  // the test.
  ASSERT_TRUE(waitUntil([&] { return store->readingProgress().at(article.id).mode == "中英对照"; }));
  EXPECT_EQ(store->readingProgress().at(article.id).anchor, read.anchor);
  shoot("reader-screen-bilingual");

  // Set elsewhere (the reading-display setting): the picker follows.
  settings->setReadingDisplay(ReaderDisplay::translated);
  EXPECT_EQ(screen->modePicker().get_selected(), 2u);

  // An article in the interface language has no picker.
  window.reset();
  screen.reset();
  webView->startAfresh();
  open(chinese);
  waitForPage();
  EXPECT_FALSE(screen->modePicker().get_visible());
}

// Resetting the window unmaps the screen but leaves screen and model alive, so leaving and
// returning can be tested on one model.
TEST_F(ReaderScreenTest, AppearsOnceAndDisappearsWhenUnmapped) {
  open(article);
  waitForPage();
  const Uuid generation = screen->model().generation();
  test::ChangeCounter counter(*store);
  window.reset();  // takes the screen off screen
  // The generation changes as the screen leaves, and the store is saved too; both are checked
  // without waiting, so they must happen during the unmap itself.
  EXPECT_NE(screen->model().generation(), generation);
  EXPECT_GE(counter.saves(), 1);

  // On screen again: no second preparation.
  window = std::make_unique<testing::TestWindow>(*screen, "vennic-reader-screen-test", 900, 640);
  waitForPage();
  EXPECT_EQ(extraction.calls, 1);
  window.reset();  // while the counter listens
  screen.reset();
}

// Goes through the dialog twice, first cancelling with a real key press and then confirming.
TEST_F(ReaderScreenTest, DeletingAsksFirst) {
  open(article);
  waitForPage();
  click(screen->button(Kind::remove));
  ASSERT_TRUE(waitUntil([&] { return screen->alerts().dialog() != nullptr; }));
  AdwMessageDialog* dialog = screen->alerts().dialog();
  EXPECT_STREQ(adw_message_dialog_get_heading(dialog), "删除 1 篇文章？");
  EXPECT_STREQ(adw_message_dialog_get_body(dialog), "将清除文章和不再使用的译文，刷新订阅不会重新添加。此操作无法撤销。");
  // Cancel is both the default and the close response, so neither Return nor Escape can delete
  // anything.
  EXPECT_STREQ(adw_message_dialog_get_default_response(dialog), ReaderActions::kCancel);
  EXPECT_STREQ(adw_message_dialog_get_close_response(dialog), ReaderActions::kCancel);
  EXPECT_EQ(adw_message_dialog_get_response_appearance(dialog, ReaderActions::kDelete), ADW_RESPONSE_DESTRUCTIVE);
  // The key press below goes to whichever window has the focus, so the dialog must be on screen
  // first.
  ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }));
  waitUntil([] { return false; }, std::chrono::milliseconds(300));  // the dialog's opening animation
  EXPECT_TRUE(test::saveScreenshot(GTK_WIDGET(dialog), "reader-deletion-alert"));

  // Return answers the default: nothing is deleted.
  ASSERT_EQ(std::system("xdotool key --clearmodifiers Return >/dev/null 2>&1"), 0);
  ASSERT_TRUE(waitUntil([&] { return !screen->alerts().showing(); }));
  EXPECT_TRUE(store->contains(article));
  EXPECT_FALSE(screen->model().confirmingDeletion());

  click(screen->button(Kind::remove));
  ASSERT_TRUE(waitUntil([&] { return screen->alerts().dialog() != nullptr; }));
  // The response is given directly, without a click, and the article must be gone when the call
  // returns.
  adw_message_dialog_response(screen->alerts().dialog(), ReaderActions::kDelete);
  EXPECT_FALSE(store->contains(article));
  // The id is remembered after the deletion, in line with the dialog's promise that a refresh will
  // not add the article again.
  EXPECT_TRUE(store->deletedArticleIDs().contains(article.id));
}

TEST_F(ReaderScreenTest, EveryTextFollowsTheInterfaceLanguage) {
  open(article);
  waitForPage();
  settings->setInterfaceLanguage(InterfaceLanguage::english);
  waitForPage();  // the page's own texts are the target language's too
  EXPECT_EQ(screen->title().get_text(), "Reading");
  EXPECT_EQ(helpText(screen->modePicker()), "Reading Language");
  // The list is fetched after the language change, so these are the labels the picker shows now.
  auto labels = std::dynamic_pointer_cast<Gtk::StringList>(screen->modePicker().get_model());
  ASSERT_TRUE(labels);
  EXPECT_EQ(labels->get_string(0), "Bilingual");
  EXPECT_EQ(labels->get_string(2), "Translation Only");
  EXPECT_EQ(helpText(screen->button(Kind::star)), "Favorite Article");
  EXPECT_EQ(helpText(screen->button(Kind::remove)), "Delete the article and what is stored of it");
  EXPECT_EQ(screen->modePicker().get_selected(), 0u);  // relabelling keeps the mode
  shoot("reader-screen-english");
  settings->setInterfaceLanguage(InterfaceLanguage::chinese);
  EXPECT_EQ(screen->title().get_text(), "阅读");
}

TEST_F(ReaderScreenTest, TheReadingLineFollowsTheTranslationAsItFillsThePage) {
  // Switched on before open(), so the translation starts with the screen. SetUp had turned it off.
  settings->setTranslateBodies(true);
  open(article);
  waitForPage();
  // Both sides must be at rest: the model has nothing under way and the fake service holds no
  // request.
  ASSERT_TRUE(waitUntil([&] { return !screen->model().translation().busy() && translator.waiting() == 0; }));
  ReadingLineView& line = screen->readingLine();
  EXPECT_TRUE(line.get_mapped()) << "the reading line sits in the screen's slot";
  // All 60 blocks count, the heading included: b1 and b2 were already stored by SetUp, and the
  // other 58 come from the fake translator.
  EXPECT_EQ(line.status().get_text(), "中文译文 60 / 60 段 · 本地缓存");
  EXPECT_FALSE(line.button().get_visible());
  EXPECT_FALSE(line.problem().get_visible());
  // The page is filled by script after the model has finished, so it needs a wait of its own.
  // Block b10 was not stored beforehand, so its text must carry the fake translator's language
  // prefix.
  ASSERT_TRUE(waitUntil([&] {
    return testing::textIn(webView->webView(), "document.getElementById('t-b10').textContent") ==
           "[zh-Hans] " + longEnglishBlocks()[10].text;
  }));
  EXPECT_EQ(testing::textIn(webView->webView(), "document.getElementById('translated-title').textContent"),
            "[zh-Hans] " + article.title);
  shoot("reader-translated-zh");
}

// With English as the interface language the target is English, and the fake service does not
// offer that direction from Chinese.
TEST_F(ReaderScreenTest, AChineseArticleUnderTheEnglishInterfaceShowsWhyItIsNotTranslated) {
  settings->setInterfaceLanguage(InterfaceLanguage::english);
  settings->setTranslateBodies(true);
  std::vector<ContentBlock> body;
  for (int i = 0; i < 12; ++i) {
    const std::string text = "第" + std::to_string(i + 1) +
                             "段：市政府昨天宣布，今年夏天之前将新开三座城市公园，居民们可以在离家不远的绿地散步、跑步，和孩子们一起玩耍。";
    body.push_back({"c" + std::to_string(i), "p", text, SharedText(text), std::nullopt});
  }
  extraction.answer = body;
  open(chinese);
  waitForPage();
  ReadingLineView& line = screen->readingLine();
  ASSERT_TRUE(waitUntil([&] { return line.problem().get_visible(); }));
  EXPECT_EQ(line.problem().get_text(),
            "Translation not finished: This computer cannot translate Chinese into English. The finished "
            "translations are kept; you can retry or switch to the original. The language pair may need to be "
            "installed first.");
  EXPECT_EQ(line.button().get_visible(), true);
  // The setting still asks for bilingual; the page mode falls back to the original because there
  // is no translation to show.
  EXPECT_EQ(screen->model().pageMode(), ReadingMode::original) << "the article stays readable";
  // The two are b1 and b2 from SetUp; the twelve Chinese paragraphs must add none.
  EXPECT_TRUE(store->translations().size() == 2u) << "nothing stored but the two earlier paragraphs";
  shoot("reader-unsupported-pair-en");
  // TearDown puts back the translation switch but not the language, so that is done here.
  settings->setInterfaceLanguage(InterfaceLanguage::chinese);
}

// Screen and model are destroyed in between, so the position can't survive in them and has to come
// back from what was stored.
TEST_F(ReaderScreenTest, ThePositionComesBackWhenTheArticleIsOpenedAgain) {
  open(article);
  waitForPage();
  (void)testing::evaluateNow(webView->webView(), "window.scrollTo(0, 1500)");
  // Closing before the position is stored would leave the second visit nothing to return to.
  ASSERT_TRUE(waitUntil([&] { return store->readingProgress().contains(article.id); }));
  const double before = numberIn(webView->webView(), "window.scrollY");
  window.reset();
  screen.reset();
  webView->startAfresh();
  open(article);
  waitForPage();
  // Still one call after two visits, so the second one did not extract the body again.
  EXPECT_EQ(extraction.calls, 1);  // from the content cache this time
  EXPECT_NEAR(numberIn(webView->webView(), "window.scrollY"), before, 2);
}

}  // namespace
}  // namespace vennic
