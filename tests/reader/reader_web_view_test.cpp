#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "attack_strings.h"
#include "feeds/loopback_server.h"
#include "platform/fixed_language_recognizer.h"
#include "reader/reader_web_view.h"
#include "web_test_support.h"

namespace vennic {
namespace {

using testing::numberIn;
using testing::textIn;
using testing::trueIn;
using testing::waitUntil;

// The reader's web view in a window of its own, with its reports and opened links recorded.
class ReaderWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::startGtk()) GTEST_SKIP() << "no display";
    reader = std::make_unique<ReaderWebView>([this](const std::string& uri) { opened.push_back(uri); });
    window = std::make_unique<testing::TestWindow>(reader->widget(), "vennic-reader-test");
  }
  void TearDown() override {
    window.reset();
    reader.reset();
  }
  WebKitWebView* view() { return reader->webView(); }

  // A long article of `count` paragraphs "b0", "b1", …, opening at `progress`.
  ArticleWebView article(ReadingProgress progress = {}, double fontSize = 17, int count = 80) {
    ArticleWebView value{.article = Article{"long", *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), "A long read",
                                            std::nullopt, std::nullopt, SharedText("<p>long</p>")}};
    for (int i = 0; i < count; ++i) {
      const std::string text = "Paragraph " + std::to_string(i) +
                               " holds enough words to wrap over a few lines of the reader's column, so that the"
                               " page is many screens tall and every block has a height of its own.";
      value.blocks.push_back({"b" + std::to_string(i), "p", text, SharedText(text), std::nullopt});
    }
    value.mode = ReadingMode::original;
    value.sourceName = "Test";
    value.sourceLanguage = "en";
    value.progress = progress;
    value.settings.fontSize = fontSize;
    value.onProgress = [this](const ReadingProgress& p) { reports.push_back(p); };
    value.languages = std::make_shared<BlockLanguages>(recognizer);
    return value;
  }
  // Shows the value and waits until its page has loaded and its restore attempts are over.
  void show(ArticleWebView value) {
    const std::string key = value.pageKey();
    reader->update(std::move(value));
    ASSERT_TRUE(waitUntil([&] { return reader->coordinator().loaded() && reader->coordinator().key() == key; }));
    ASSERT_TRUE(waitUntil([&] { return trueIn(view(), "window.__readerRestoring === false"); }));
  }
  double scrollY() { return numberIn(view(), "window.scrollY"); }
  double maxScroll() { return numberIn(view(), "document.documentElement.scrollHeight - window.innerHeight"); }
  double blockTop(const std::string& id) {
    return numberIn(view(), "document.querySelector('[data-reader-id=\"" + id + "\"]').getBoundingClientRect().top");
  }
  double blockHeight(const std::string& id) {
    return numberIn(view(), "document.querySelector('[data-reader-id=\"" + id + "\"]').getBoundingClientRect().height");
  }
  // Waits until a timer of the page set now has fired: every restore attempt due by then is over.
  void waitForPageTimer(int milliseconds) {
    (void)testing::evaluateNow(view(), "window.__probe = false; setTimeout(function () { window.__probe = true; }, " +
                                           std::to_string(milliseconds) + ")");
    ASSERT_TRUE(waitUntil([&] { return trueIn(view(), "window.__probe === true"); }));
  }

  FixedLanguageRecognizer recognizer{"en"};
  std::vector<ReadingProgress> reports;
  std::vector<std::string> opened;
  std::unique_ptr<ReaderWebView> reader;
  std::unique_ptr<testing::TestWindow> window;
};

TEST_F(ReaderWebViewTest, ReportsOnePositionAfterScrollingStops) {
  show(article());
  testing::saveSnapshot(view(), "reader-page-top");
  const double max = maxScroll();
  ASSERT_GT(max, 2000);
  (void)testing::evaluateNow(view(), "window.scrollTo(0, 1500)");
  ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));
  ASSERT_TRUE(reports[0].anchor);
  EXPECT_TRUE(reports[0].anchor->starts_with("b"));
  EXPECT_NEAR(reports[0].fraction, 1500 / max, 1e-6);
  EXPECT_GE(reports[0].offset, 0);
  EXPECT_LT(reports[0].offset, 1);

  // At 2 px or less the position has no anchor; had the first scroll reported twice, the second
  // report would be here first.
  (void)testing::evaluateNow(view(), "window.scrollTo(0, 2)");
  ASSERT_TRUE(waitUntil([&] { return reports.size() >= 2; }));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_FALSE(reports[1].anchor);
  EXPECT_EQ(reports[1].offset, 0);
  EXPECT_NEAR(reports[1].fraction, 2 / max, 1e-6);
}

TEST_F(ReaderWebViewTest, TheAnchorBlockStaysAtTheTopAcrossAFontSizeReload) {
  show(article());
  (void)testing::evaluateNow(view(), "const r = document.querySelector('[data-reader-id=\"b30\"]').getBoundingClientRect();"
                                     "window.scrollTo(0, window.scrollY + r.top + r.height * 0.5)");
  ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));
  EXPECT_EQ(reports[0].anchor, "b30");
  EXPECT_NEAR(reports[0].offset, 0.5, 0.02);

  // The reload reads where the old page stood, hands it over and opens the new page there.
  show(article({}, 22));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].anchor, "b30");
  EXPECT_NEAR(blockTop("b30"), -0.5 * blockHeight("b30"), 2);
  testing::saveSnapshot(view(), "reader-page-after-font-size-reload");
}

TEST_F(ReaderWebViewTest, TheLastPositionArrivesAfterTheViewIsGone) {
  show(article());
  (void)testing::evaluateNow(view(), "window.scrollTo(0, 900)");
  ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));
  window.reset();
  reader->flush();
  reader.reset();
  ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
  EXPECT_EQ(reports[1], reports[0]);
}

// On a busy machine the restore's next frame can come after its last timer and after the reader
// has scrolled: that late attempt must leave the page where the reader took it.
TEST_F(ReaderWebViewTest, ALateFrameAfterTheRestoreLeavesThePageAlone) {
  show(article());
  (void)testing::evaluateNow(view(), "window.__lateFrames = [];"
                                     "window.requestAnimationFrame = function (f) { window.__lateFrames.push(f); return 1; };"
                                     "window.__readerRestore({anchor: null, offset: 0, fraction: 0})");
  waitForPageTimer(800);
  (void)testing::evaluateNow(view(), "window.scrollTo(0, 900)");
  (void)testing::evaluateNow(view(), "window.__lateFrames.forEach(function (f) { f(); })");
  EXPECT_EQ(scrollY(), 900);
}

TEST_F(ReaderWebViewTest, AMissingAnchorIsRestoredByFraction) {
  show(article({"gone", 0.3, 0.5, std::nullopt}));
  EXPECT_NEAR(scrollY(), 0.5 * maxScroll(), 1);
  EXPECT_TRUE(reports.empty());  // restoring is not reading
}

TEST_F(ReaderWebViewTest, AWheelStopsTheRestore) {
  reader->update(article({std::nullopt, 0, 0.6, std::nullopt}));
  ASSERT_TRUE(waitUntil([&] { return reader->coordinator().loaded() && scrollY() > 0; }));
  ASSERT_TRUE(window->pointer(400, 300, "click 4"));
  ASSERT_TRUE(waitUntil([&] { return trueIn(view(), "window.__readerUserInteracted === true"); }));
  // Once the wheel's own scrolling has settled, the reader's place is the user's.
  double previous = -1;
  ASSERT_TRUE(waitUntil([&] {
    const double now = scrollY();
    return std::exchange(previous, now) == now;
  }));
  (void)testing::evaluateNow(view(), "window.scrollTo(0, 100)");
  waitForPageTimer(800);
  EXPECT_EQ(scrollY(), 100);
}

TEST_F(ReaderWebViewTest, PaintsTheViewInThePapersColour) {
  ArticleWebView value = article();
  value.colorScheme = ColorScheme::dark;
  show(std::move(value));
  GdkRGBA background;
  webkit_web_view_get_background_color(view(), &background);
  const GdkRGBA dark = ReaderWebView::paperColor(ColorScheme::dark);
  EXPECT_TRUE(gdk_rgba_equal(&background, &dark));
  EXPECT_EQ(textIn(view(), "getComputedStyle(document.body).backgroundColor"), "rgb(28, 29, 27)");
  testing::saveSnapshot(view(), "reader-page-dark");
}

TEST_F(ReaderWebViewTest, ContextMenuKeepsCopyingOnly) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (WebKitContextMenuAction action :
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}) {
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(action));
  }
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  EXPECT_FALSE(ReaderWebView::trimContextMenu(menu));
  std::vector<WebKitContextMenuAction> kept;
  for (GList* it = webkit_context_menu_get_items(menu); it; it = it->next) {
    kept.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(it->data)));
  }
  EXPECT_EQ(kept, (std::vector<WebKitContextMenuAction>{WEBKIT_CONTEXT_MENU_ACTION_COPY,
                                                        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
                                                        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}));
  g_object_unref(menu);

  WebKitContextMenu* navigation = webkit_context_menu_new();
  webkit_context_menu_append(navigation, webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_RELOAD));
  EXPECT_TRUE(ReaderWebView::trimContextMenu(navigation));
  g_object_unref(navigation);
}

// Hostile article HTML straight into the page, past the extraction: the page's policy, markup
// off and the navigation rule must hold on their own.
class HostilePageTest : public ReaderWebViewTest {
 protected:
  void SetUp() override {
    ReaderWebViewTest::SetUp();
    if (IsSkipped()) return;
    static const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
                                  "\0\0\0\rIDATx\x9c" "c\xf8\x0f\x04\0\x09\xfb\x03\xfd\xe3U\xf2\x9c\0\0\0\0IEND\xae" "B`\x82",
                                  67);
    server.on("/img/ok.png", {200, kPng, {{"Content-Type", "image/png"}}});
    evil = server.url("/evil/");
    g_signal_connect(webkit_web_view_get_user_content_manager(view()), "script-message-received::readerPosition",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer count) { ++*static_cast<int*>(count); }),
                     &messages);
  }

  ArticleWebView hostilePage() {
    ArticleWebView value = article({}, 17, 0);
    value.blocks.push_back({"links", "p", "links",
                            SharedText("<a data-test=\"mailto\" href=\"mailto:a@example.com\">mail</a> "
                                       "<a data-test=\"js\" href=\"javascript:location='" + evil + "js-nav'\">js</a> "
                                       "<a data-test=\"fragment\" href=\"#b3\">fragment</a> "
                                       "<a data-test=\"http\" href=\"" + server.url("/link/http") + "\">http</a> "
                                       "<a data-test=\"https\" href=\"HTTPS://example.com/secure\">https</a> "
                                       "<a data-test=\"blank\" target=\"_blank\" href=\"https://example.com/blank\">blank</a>"),
                            std::nullopt});
    value.blocks.push_back({"image", "image", "ok", SharedText(""), server.url("/img/ok.png")});
    int index = 0;
    for (const std::string& attack : testing::attackStrings()) {
      const std::string html = testing::withAddress(attack, evil);
      value.blocks.push_back({"a" + std::to_string(index++), "p", "x", SharedText(html), std::nullopt});
    }
    return value;
  }

  // Waits until every image of the page has loaded or failed, and a while after for handlers.
  void settle() {
    ASSERT_TRUE(waitUntil([&] {
      return trueIn(view(), "document.readyState === 'complete' && Array.from(document.images).every(i => i.complete)");
    }));
    waitForPageTimer(300);
  }
  // What left the page that is not an image (the attacks name every image address "….png").
  std::vector<std::string> notImages() {
    std::vector<std::string> found;
    for (const auto& request : server.requests()) {
      if (!request.path.ends_with(".png")) found.push_back(request.path);
    }
    return found;
  }
  std::string title() {
    // The page's own members may be shadowed by named elements: ask the prototype.
    return textIn(view(), "Document.prototype.getElementById.call(document, 'original-title').textContent");
  }
  void click(const std::string& which) {
    const std::string at = textIn(view(), "(function () { const r = document.querySelector('[data-test=\"" + which +
                                              "\"]').getBoundingClientRect(); return Math.round(r.left + r.width / 2) + ' ' +"
                                              " Math.round(r.top + r.height / 2); })()");
    const int x = std::stoi(at.substr(0, at.find(' ')));
    const int y = std::stoi(at.substr(at.find(' ') + 1));
    ASSERT_TRUE(window->pointer(x, y, "click 1")) << which;
  }

  vennic::testing::LoopbackServer server;
  std::string evil;
  int messages = 0;
};

TEST_F(HostilePageTest, NothingGetsOutButImagesAndLinksThroughTheOpener) {
  show(hostilePage());
  settle();
  testing::saveSnapshot(view(), "reader-hostile-page");
  EXPECT_EQ(server.requestCount("/img/ok.png"), 1u);
  EXPECT_EQ(notImages(), std::vector<std::string>{});
  EXPECT_EQ(messages, 0);
  EXPECT_STREQ(webkit_web_view_get_uri(view()), "about:blank");
  EXPECT_EQ(title(), "A long read");

  // A style attribute can lay a paragraph over the whole page (the extraction drops them all):
  // out of the way with it, so that the clicks reach the links.
  (void)testing::evaluateNow(view(), "Array.from(Document.prototype.querySelectorAll.call(document, '[style]'))"
                                     ".forEach(function (e) { e.remove(); })");
  // Clicks that must do nothing come first: once the http link opens, they have had their turn.
  for (const char* which : {"mailto", "js", "fragment", "http"}) click(which);
  ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
  click("https");
  click("blank");
  ASSERT_TRUE(waitUntil([&] { return opened.size() >= 3; }));
  EXPECT_EQ(opened, (std::vector<std::string>{server.url("/link/http"), "https://example.com/secure",
                                              "https://example.com/blank"}));
  settle();
  EXPECT_EQ(notImages(), std::vector<std::string>{});
  EXPECT_EQ(messages, 0);
  EXPECT_STREQ(webkit_web_view_get_uri(view()), "about:blank");
  EXPECT_EQ(title(), "A long read");
  EXPECT_EQ(reader->coordinator().key(), hostilePage().pageKey());
}

// Each layer on its own: a page that carries scripts in a plain view runs them (so the test sees
// what gets out), the page's policy stops them with markup on, markup off stops them without the
// policy, and the navigation rule stops a refresh with neither.
TEST_F(HostilePageTest, EachLayerHoldsOnItsOwn) {
  const std::string scripts = testing::withAddress(
      "<script>new Image().src='EVIL/script'</script><img src=\"x:\" onerror=\"new Image().src='EVIL/onerror'\">", evil);
  ArticleWebView value = article({}, 17, 0);
  value.blocks.push_back({"s", "p", "s", SharedText(scripts), std::nullopt});
  const std::string withPolicy = value.document();
  const std::string policy = "<meta http-equiv=\"Content-Security-Policy\"";
  std::string withoutPolicy = withPolicy;
  const std::size_t at = withoutPolicy.find(policy);
  withoutPolicy.erase(at, withoutPolicy.find('>', at) + 1 - at);

  const auto requestsIn = [&](WebKitWebView* plain, const std::string& page) {
    const std::size_t before = server.requests().size();
    webkit_web_view_load_html(plain, page.c_str(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !webkit_web_view_is_loading(plain); }));
    EXPECT_TRUE(waitUntil([&] { return trueIn(plain, "Array.from(document.images).every(i => i.complete)"); }));
    (void)testing::evaluateNow(plain, "window.__probe = false; setTimeout(function () { window.__probe = true; }, 300)");
    EXPECT_TRUE(waitUntil([&] { return trueIn(plain, "window.__probe === true"); }));
    std::set<std::string> found;
    for (std::size_t i = before; i < server.requests().size(); ++i) found.insert(server.requests()[i].path);
    return found;
  };
  const auto plainView = [](bool markup) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript_markup(settings, markup);
    auto* made = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr)));
    g_object_unref(settings);
    return made;
  };

  WebKitWebView* markupOn = plainView(true);
  EXPECT_EQ(requestsIn(markupOn, withoutPolicy), (std::set<std::string>{"/evil/script", "/evil/onerror"}));
  EXPECT_TRUE(requestsIn(markupOn, withPolicy).empty());
  WebKitWebView* markupOff = plainView(false);
  EXPECT_TRUE(requestsIn(markupOff, withoutPolicy).empty());

  const std::string refresh = "<html><body><meta http-equiv=\"refresh\" content=\"0;url=" + evil + "refresh\"><p>x</p></body></html>";
  webkit_web_view_load_html(markupOn, refresh.c_str(), nullptr);
  EXPECT_TRUE(waitUntil([&] { return server.requestCount("/evil/refresh") == 1; }));
  webkit_web_view_load_html(view(), refresh.c_str(), nullptr);
  EXPECT_TRUE(waitUntil([&] { return !webkit_web_view_is_loading(view()); }));
  waitForPageTimer(500);
  EXPECT_EQ(server.requestCount("/evil/refresh"), 1u);
  EXPECT_STREQ(webkit_web_view_get_uri(view()), "about:blank");
  EXPECT_EQ(textIn(view(), "document.body.textContent"), "x");
  g_object_unref(markupOn);
  g_object_unref(markupOff);
}

}  // namespace
}  // namespace vennic
