/*
 * Drives the translation views of the reader on a display, with a store and settings in a test
 * folder but a fake translator and a fixed language recognizer. Each test builds the model first,
 * then the view on it, and last the window that brings the view on screen. Results arrive through
 * the GTK main loop, so checks that depend on them poll with waitUntil. Two tests also switch the
 * fake to manual stepping, which holds a run still while its middle is examined.
 */
#include <gtest/gtest.h>

#include <gtkmm/window.h>

#include "fake_block_extractor.h"
#include "library/localization.h"
#include "library/store_test_support.h"
#include "platform/fake_translation_service.h"
#include "platform/fixed_language_recognizer.h"
#include "reader/reader_web_view.h"
#include "reader/reading_line_view.h"
#include "reader/text_format.h"
#include "reader/title_translation_strip.h"
#include "screenshot.h"
#include "wait_until.h"
#include "web_test_support.h"
#include "x11_input.h"

namespace vennic {
namespace {

using testing::FakeExtraction;
using test::makeArticle;
using test::makeFeed;

// Runs what is ready and returns once nothing is; work that becomes due later is not awaited.
void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// A real click through the X server on the middle of `widget`.
bool click(Gtk::Widget& widget) { return test::pointAt(widget.gobj()) && test::xdotool({"click", "1"}); }

// Mapped alone is not enough: a mapped widget can have no height, as the strip has once its titles
// are done.
bool shows(Gtk::Widget& widget) { return widget.get_mapped() && widget.get_height() > 0; }

// Saves what the window shows once it has drawn, for a reviewer to look at.
void shoot(testing::TestWindow& window, const std::string& name) {
  test::settle();
  EXPECT_TRUE(test::saveScreenshot(window.window(), name)) << name;
}

// The two widgets of the translation in windows of their own, on a library of Spanish titles and
// an English article, translated by the fake; texts in Chinese.
class TranslationWidgetsTest : public test::StoreTest {
 protected:
  // GoogleTest runs TearDown even after a skip, so the resets there must also work on pointers
  // that were never filled.
  void SetUp() override {
    if (!testing::startGtk()) GTEST_SKIP() << "no display";
    if (!test::xdotoolAvailable()) GTEST_SKIP() << "no xdotool";
    StoreTest::SetUp();
    for (int i = 0; i < 5; ++i) listed.push_back(makeArticle(spanish, "s" + std::to_string(i), "Noticia " + std::to_string(i)));
    // The library has to be on disk before the store is built on the folder.
    writeLibrary({spanish, english}, [&] {
      std::vector<Article> all = listed;
      all.push_back(article);
      return all;
    }());
    store = std::make_unique<LibraryStore>(folder_);
    store->setLanguageRecognizer(recognizer);
    defaults = std::make_unique<Defaults>(folder_ + "/defaults.ini");
    settings = std::make_unique<AppSettings>(*defaults);
    settings->setInterfaceLanguage(InterfaceLanguage::chinese);
    settings->setMarkReadOnOpen(false);
  }
  // The order runs from user to used: the window lets go of its child, the views go before the
  // screen and queue they show, and those before the store and settings they were built with.
  void TearDown() override {
    window.reset();
    line.reset();
    strip.reset();
    slot.reset();
    screen.reset();
    queue.reset();
    store.reset();
    settings.reset();
    defaults.reset();  // writes its file before the folder goes
    StoreTest::TearDown();
  }

  Feed spanish = makeFeed("https://es.example/feed", "Noticias", TranslationPolicy::always);
  Feed english = makeFeed("https://en.example/feed", "News", TranslationPolicy::disabled);
  Article article = makeArticle(english, "a1", "An English title", "<p>text</p>");
  std::vector<Article> listed;
  // The listed titles are Spanish; other texts fall to the first argument, en. The translator
  // below has both pairs into Chinese, so either can be translated.
  FixedLanguageRecognizer recognizer{"en", {{"Noticia 0", "es"}, {"Noticia 1", "es"}, {"Noticia 2", "es"},
                                            {"Noticia 3", "es"}, {"Noticia 4", "es"}}};
  FakeTranslationService translator{{{"en", "zh-Hans"}, {"es", "zh-Hans"}}};
  FakeExtraction extraction;
  std::unique_ptr<LibraryStore> store;
  std::unique_ptr<Defaults> defaults;
  std::unique_ptr<AppSettings> settings;
  std::unique_ptr<ReaderScreenModel> screen;
  std::unique_ptr<TitleTranslationQueue> queue;
  std::unique_ptr<ReadingLineView> line;
  std::unique_ptr<TitleTranslationStrip> strip;
  std::unique_ptr<Gtk::Box> slot;
  std::unique_ptr<testing::TestWindow> window;
};

TEST_F(TranslationWidgetsTest, ReadingLineFollowsTheRunAndItsButtonStartsOne) {
  extraction.answer = std::vector<ContentBlock>{{"b0", "p", "A short English paragraph.", SharedText(), std::nullopt},
                                                {"b1", "p", "Another one.", SharedText(), std::nullopt}};
  screen = std::make_unique<ReaderScreenModel>(article, *store, *settings, extraction.factory(), &translator,
                                               recognizer);
  runUntilComplete(screen->prepare());
  line = std::make_unique<ReadingLineView>(*screen);
  window = std::make_unique<testing::TestWindow>(*line, "vennic-reading-line-test", 640, 120);

  // The subscription translates nothing by itself: the button offers it.
  EXPECT_EQ(line->status().get_text().raw(), L("原文阅读 · 译文按需开启"));
  ASSERT_TRUE(shows(line->button()));
  EXPECT_FALSE(line->spinner().get_visible());
  EXPECT_FALSE(line->problem().get_visible());
  EXPECT_TRUE(shows(line->shortNote())) << "two short paragraphs are a summary at most";
  EXPECT_EQ(line->shortNote().get_text().raw(), L("源内内容较短，可能仅为摘要。可从右上角打开原网页。"));
  shoot(*window, "reading-line-offer");

  // From here the fake holds its answers until step() is called, so the run stays at 0 of 2 while
  // the spinner and the status are checked.
  translator.behaviour().manualStepping = true;
  ASSERT_TRUE(click(line->button()));
  ASSERT_TRUE(waitUntil([&] { return line->spinner().get_visible() && line->spinner().get_spinning(); }));
  EXPECT_FALSE(line->button().get_visible());
  EXPECT_EQ(line->status().get_text().raw(), fillFormat(L("中文译文 %d / %d 段 · 本地缓存"), {"0", "2"}));
  shoot(*window, "reading-line-running");

  // Set while the run is held: the fake gives one answer and then fails, which leaves 1 of 2
  // paragraphs. With manual stepping off, the retry later needs no step() calls.
  translator.behaviour().failAfterResponses = 1;
  translator.behaviour().manualStepping = false;
  while (translator.step()) drain();
  ASSERT_TRUE(waitUntil([&] { return line->problem().get_visible(); }));
  EXPECT_TRUE(line->problem().get_selectable());
  EXPECT_EQ(line->problem().get_text().raw(), *screen->problem());
  EXPECT_EQ(line->status().get_text().raw(), fillFormat(L("中文译文 %d / %d 段 · 本地缓存"), {"1", "2"}));
  ASSERT_TRUE(waitUntil([&] { return shows(line->button()); }));
  EXPECT_FALSE(line->spinner().get_visible());
  shoot(*window, "reading-line-failed");

  // The retry clears the failure and finishes the article.
  ASSERT_TRUE(click(line->button()));
  ASSERT_TRUE(waitUntil([&] { return !screen->translation().busy() && !line->button().get_visible(); }));
  EXPECT_FALSE(line->problem().get_visible());
  EXPECT_EQ(line->status().get_text().raw(), fillFormat(L("中文译文 %d / %d 段 · 本地缓存"), {"2", "2"}));
}

TEST_F(TranslationWidgetsTest, TheStripFollowsItsSlotNotItsOwnContent) {
  queue = std::make_unique<TitleTranslationQueue>(*store, *settings, &translator, recognizer);
  // The queue gets a copy of the list, so later changes to listed reach it only through another
  // update().
  queue->update(std::make_shared<const std::vector<Article>>(listed), false);
  strip = std::make_unique<TitleTranslationStrip>(*queue);
  slot = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  slot->append(*strip);
  // Set before the window exists, because coming on screen starts the queue and the run would
  // otherwise not be held.
  translator.behaviour().manualStepping = true;
  translator.behaviour().failAfterResponses = 2;
  window = std::make_unique<testing::TestWindow>(*slot, "vennic-title-strip-test", 360, 80);

  // Coming on screen starts the queue; the strip shows the run with the titles left.
  ASSERT_TRUE(waitUntil([&] { return translator.waiting() > 0; }));
  // After this one step the caption still counts all five titles as left.
  translator.step();
  ASSERT_TRUE(waitUntil([&] { return shows(strip->content()); }));
  EXPECT_TRUE(strip->spinner().get_visible());
  EXPECT_EQ(strip->caption().get_text().raw(), fillFormat(L("正在翻译标题 · 剩余 %d 条"), {"5"}));
  EXPECT_FALSE(strip->retry().get_visible());
  shoot(*window, "title-strip-running");

  // A failure after two titles: the text and "重试" stay.
  translator.behaviour().manualStepping = false;
  while (translator.step()) drain();
  ASSERT_TRUE(waitUntil([&] { return shows(strip->retry()); }));
  EXPECT_FALSE(strip->spinner().get_visible());
  EXPECT_EQ(strip->caption().get_text().raw(), *queue->problem());
  // get_lines() is the limit set on the label, not the number of lines drawn.
  EXPECT_EQ(strip->caption().get_lines(), 2);
  shoot(*window, "title-strip-failed");

  ASSERT_TRUE(click(strip->retry()));
  ASSERT_TRUE(waitUntil([&] { return !queue->busy() && !strip->content().get_visible(); }));
  EXPECT_TRUE(queue->pending().empty());

  // Nothing to show: the content hides, the strip stays mapped and the queue stays on. A new title
  // in the list is translated.
  EXPECT_TRUE(strip->get_mapped());
  // GTK assigns sizes in a later layout pass, so hiding the content does not bring the height to
  // zero at once.
  EXPECT_TRUE(waitUntil([&] { return strip->get_height() == 0; })) << "it takes no room";
  listed.push_back(makeArticle(spanish, "s9", "Noticia 0 bis"));
  queue->update(std::make_shared<const std::vector<Article>>(listed), false);
  // The main loop has not run since update(), so that call itself must start the run.
  EXPECT_TRUE(queue->busy()) << "a change of the listing schedules while the slot is on screen";
  ASSERT_TRUE(waitUntil([&] { return !queue->busy(); }));

  // The slot going away stops the queue.
  slot->set_visible(false);
  ASSERT_TRUE(waitUntil([&] { return !strip->get_mapped(); }));
  listed.pop_back();
  queue->update(std::make_shared<const std::vector<Article>>(listed), false);
  EXPECT_FALSE(queue->busy());
}

TEST_F(TranslationWidgetsTest, TranslationsReachThePageAsText) {
  // Read as markup, this would add an img whose failed load runs the handler and sets window.ran;
  // written as text, it comes back from textContent unchanged. The fake returns it for title and
  // paragraph alike.
  const std::string hostile = "<img src=x onerror=\"window.ran = 1\">";
  translator.behaviour().output = [&](std::string_view, std::string_view) { return hostile; };
  extraction.answer = std::vector<ContentBlock>{{"b0", "p", "An English paragraph.", SharedText(), std::nullopt}};
  screen = std::make_unique<ReaderScreenModel>(article, *store, *settings, extraction.factory(), &translator,
                                               recognizer);
  runUntilComplete(screen->prepare());
  ReaderWebView reader([](const std::string&) {});
  window = std::make_unique<testing::TestWindow>(reader.widget(), "vennic-translated-page-test", 640, 400);
  // A finished load could belong to an earlier page, so the key must also match the page the
  // screen would build now.
  const auto shown = [&] {
    const ArticleWebView page = screen->page(ColorScheme::light);
    return reader.coordinator().loaded() && reader.coordinator().key() == page.pageKey();
  };
  // While the element is missing the script throws, and textIn turns that into an "(error" string.
  // It differs from the expected text, so polling simply goes on.
  const auto textOf = [&](const char* id) {
    return testing::textIn(reader.webView(), std::string("document.getElementById('") + id + "').textContent");
  };
  const auto untouched = [&] {
    return testing::trueIn(reader.webView(), "document.querySelectorAll('img').length === 0 && window.ran === undefined");
  };

  // Filled into the loaded page as the results arrive.
  reader.update(screen->page(ColorScheme::light));
  ASSERT_TRUE(waitUntil(shown));
  auto following = screen->signalChanged().connect([&] { reader.update(screen->page(ColorScheme::light)); });
  screen->translation().startTranslation();
  // Two stored translations are the one paragraph and the title.
  ASSERT_TRUE(waitUntil([&] { return !screen->translation().busy() && store->translations().size() == 2; }));
  ASSERT_TRUE(waitUntil([&] { return textOf("t-b0") == hostile && textOf("translated-title") == hostile; }));
  EXPECT_TRUE(untouched());

  // And written into a page built afresh with them.
  following.disconnect();
  // With the listener disconnected, the one update() that follows brings in the page, with the
  // finished translations in it from the start.
  reader.startAfresh();
  reader.update(screen->page(ColorScheme::light));
  ASSERT_TRUE(waitUntil(shown));
  EXPECT_EQ(textOf("t-b0"), hostile);
  EXPECT_EQ(textOf("translated-title"), hostile);
  EXPECT_TRUE(untouched());
  // The reader is local but the window belongs to the fixture, so the window must release the
  // reader's widget before the reader is destroyed at the end of this scope.
  window.reset();
}

}  // namespace
}  // namespace vennic
