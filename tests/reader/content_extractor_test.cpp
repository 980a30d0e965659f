/*
 * Runs the content extractor in a real WebKit view and checks its contract with the script it
 * calls: what the script receives, which return values become blocks and which become an error.
 * Most tests swap in a small script of their own through the extractor's loader function, so the
 * outcome depends on the extractor and not on the bundled script. The rest cover a missing script,
 * cancellation at two moments, the web process ending early and markup handlers staying silent.
 * The asynchronous extraction is driven to its end by runUntilComplete() inside the extract()
 * helper.
 */
#include <gtest/gtest.h>

#include <regex>

#include "feeds/reader_error.h"
#include "library/localization.h"
#include "platform/cancellation_error.h"
#include "platform/resources.h"
#include "reader/content_extractor.h"
#include "web_test_support.h"

namespace vennic {
namespace {

using Blocks = std::vector<ContentBlock>;

class ContentExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp() keeps the test body from running, so the tests may assume GTK is started.
    if (!testing::startGtk()) GTEST_SKIP() << "no display";
  }

  static Result<Blocks, Error> extract(ContentExtractor& extractor, std::string html,
                                       std::string base = "https://example.com/posts/1", CancellationToken cancel = {}) {
    // The parsed address is dereferenced unchecked, so a test must pass a base that parses.
    return runUntilComplete(extractor.extract(std::move(html), *Url::parse(base), std::move(cancel)));
  }
  static Result<Blocks, Error> extractWith(std::string script, std::string html = "<p>x</p>") {
    // A new extractor for each call, so nothing one script leaves in its page reaches the next.
    // The loader keeps its own copy of the script text.
    ContentExtractor extractor([script] { return std::optional<std::string>(script); });
    return extract(extractor, std::move(html));
  }
};

TEST_F(ContentExtractorTest, ScriptContract) {
  const Error invalidFeed = ReaderError::invalidFeed().toError();
  struct Case {
    const char* name;
    const char* script;
    // Holds a value when success is expected, even an empty list as in the first case; nullopt
    // means the error's domain and code are compared instead.
    std::optional<Blocks> blocks;
    std::string errorDomain = "";
    long errorCode = 0;
  } cases[] = {
      {"an empty array", "function () { return '[]'; }", Blocks{}},
      {"an array value, not JSON text", "function () { return [1, 2]; }", std::nullopt, invalidFeed.domain, invalidFeed.code},
      {"undefined", "function () {}", std::nullopt, invalidFeed.domain, invalidFeed.code},
      {"null", "function () { return null; }", std::nullopt, invalidFeed.domain, invalidFeed.code},
      {"a throw", "function () { throw new Error('boom'); }", std::nullopt, "WebKitJavascriptError", 699},
      {"a syntax error", "function () {", std::nullopt, "WebKitJavascriptError", 699},
      {"a promise", "async function () { return '[]'; }", std::nullopt, "WebKitJavascriptError", 601},
      {"a block without html", R"(function () { return JSON.stringify([{id: "b0", kind: "p", text: "x"}]); })",
       std::nullopt, "JsonError", 0},
      {"not a JSON array", "function () { return '{\"id\": 1}'; }", std::nullopt, "JsonError", 0},
      {"not JSON", "function () { return 'blocks'; }", std::nullopt, "JsonError", 0},
      {"extra members are ignored, the order kept",
       R"(function () { return JSON.stringify([
            {id: "b1", kind: "p", text: "t", html: "<b>x</b>", extra: 1, imageURL: null},
            {id: "b0", kind: "image", text: "", html: "", imageURL: "https://example.com/a.png"}]); })",
       Blocks{{"b1", "p", "t", SharedText("<b>x</b>"), std::nullopt},
              {"b0", "image", "", SharedText(""), std::string("https://example.com/a.png")}}},
  };
  // A failing ASSERT leaves the whole test, so the cases after it do not run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = extractWith(c.script);
    if (c.blocks) {
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(*result, *c.blocks);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().domain, c.errorDomain) << result.error().message;
      EXPECT_EQ(result.error().code, c.errorCode);
    }
  }
  // The throw and the syntax error share one domain and code, so the script's own message is
  // looked for here to show that it reaches the caller.
  auto thrown = extractWith("function () { throw new Error('boom'); }");
  EXPECT_NE(thrown.error().message.find("Error: boom"), std::string::npos) << thrown.error().message;
}

TEST_F(ContentExtractorTest, ArgumentsArriveUnchanged) {
  // Characters that would break a script if the argument were pasted into its source: a line
  // separator, quotes, a closing script tag and a backslash. The last character lies outside the
  // 16-bit range and needs a surrogate pair in JavaScript.
  const std::string html = "<p>\u2028 \"quotes\" </script> \\ \u00e9\U0001F600</p>";
  // The script echoes both arguments, the html in the block's html and the base address in its
  // text, so one result checks both.
  auto result = extractWith(R"(function (html, base) {
      return JSON.stringify([{id: "b0", kind: "p", text: base, html: html}]); })", html);
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_EQ(result->size(), 1u);
  EXPECT_EQ((*result)[0].html.str(), html);
  EXPECT_EQ((*result)[0].text, "https://example.com/posts/1");
}

TEST_F(ContentExtractorTest, MissingScript) {
  // An empty optional stands for a script that could not be loaded, which has an error of its own.
  ContentExtractor extractor([] { return std::optional<std::string>(); });
  auto result = extract(extractor, "<p>x</p>");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (Error{"Vennic", 2, L("正文解析资源缺失。")}));
}

TEST_F(ContentExtractorTest, CancellationBeforeAndAfterTheScript) {
  // Cancelled before the extraction is started, so the error must come without any blocks.
  CancellationToken cancelled;
  cancelled.cancel();
  ContentExtractor early;
  auto before = extract(early, "<p>x</p>", "https://example.com/", cancelled);
  ASSERT_FALSE(before);
  EXPECT_TRUE(isCancellation(before.error()));

  // Cancelled once the blank page is there: the script still runs to its end, then the
  // extraction gives up its blocks.
  CancellationToken cancel;
  // The loader doubles as a hook at the moment the script is fetched. It cancels its own copy of
  // the token, and the copy given to extract() has to see that.
  ContentExtractor extractor([cancel]() mutable {
    cancel.cancel();
    return std::optional<std::string>("function () { window.ran = true; return '[]'; }");
  });
  auto after = extract(extractor, "<p>x</p>", "https://example.com/", cancel);
  ASSERT_FALSE(after);
  EXPECT_TRUE(isCancellation(after.error()));
  // Without this check an extraction that gave up before running the script would pass as well.
  EXPECT_TRUE(testing::trueIn(extractor.webView(), "window.ran === true"));
}

TEST_F(ContentExtractorTest, WebProcessEndingDuringTheBlankPage) {
  ContentExtractor extractor;
  // Connected before the extraction starts its load, so the first event is not missed. The unary
  // plus turns the lambda into the plain function pointer that G_CALLBACK needs.
  g_signal_connect(extractor.webView(), "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_STARTED) webkit_web_view_terminate_web_process(view);
                   }),
                   nullptr);
  auto result = extract(extractor, "<p>x</p>");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (Error{"Vennic", 3, L("正文解析意外中断。")}));
}

TEST_F(ContentExtractorTest, TheHiddenViewRunsNoMarkupScripts) {
  ContentExtractor extractor([] {
    // Even a script that writes markup into the live page runs none of its handlers.
    return std::optional<std::string>(R"(function () {
        document.body.innerHTML = '<img src="x:" onerror="window.ran = 1"><svg onload="window.ran = 2"></svg>';
        return '[]'; })");
  });
  ASSERT_TRUE(extract(extractor, "<p>x</p>"));
  WebKitWebView* view = extractor.webView();
  EXPECT_FALSE(webkit_settings_get_enable_javascript_markup(webkit_web_view_get_settings(view)));
  EXPECT_TRUE(webkit_network_session_is_ephemeral(webkit_web_view_get_network_session(view)));
  // An image whose load failed counts as complete too. Waiting for that gives the error handler
  // its chance to run; checking at once could pass too early.
  ASSERT_TRUE(testing::waitUntil([&] { return testing::trueIn(view, "document.querySelector('img').complete"); }));
  EXPECT_EQ(testing::textIn(view, "typeof window.ran"), "undefined");
}

}  // namespace
}  // namespace vennic
