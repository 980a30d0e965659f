/*
 * Builds article pages from a fixture value and checks the HTML text that document() returns,
 * whole against golden files and in parts for single rules. The parts cover escaping, style rules
 * from the settings, the tag chosen for each block, images, and the title in each mode. The last
 * tests check what surrounds a page: how often the language recognizer is asked, and the key that
 * tells whether a page must be loaded anew. Many expectations rest on the fixture's article,
 * blocks and settings, so a change there shows up here.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>
#include <sstream>

#include "library/digest.h"
#include "library/localization.h"
#include "page_fixture.h"
#include "platform/defaults.h"
#include "reader/article_web_view.h"

namespace vennic {
namespace {

using testing::PageFixture;

class ArticleWebViewTest : public ::testing::Test {
 protected:
  // Runs before each test, so the expected Chinese texts do not depend on a language left in the
  // shared defaults.
  void SetUp() override { Defaults::standard().setString("interfaceLanguage", "chinese"); }
  PageFixture fixture;
};

// A file that cannot be opened gives an empty string, so a missing golden page shows up as a
// mismatch and not as an exception.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One golden page per mode, written out anew with VENNIC_UPDATE_GOLDEN=1.
TEST_F(ArticleWebViewTest, GoldenPagePerMode) {
  for (auto [mode, name] : {std::pair{ReadingMode::bilingual, "bilingual"}, std::pair{ReadingMode::original, "original"},
                            std::pair{ReadingMode::chinese, "chinese"}}) {
    const std::string page = fixture.value(mode).document();
    const std::string path = std::string(VENNIC_TEST_DATA) + "/page_" + name + ".html";
    // Any value of the variable counts, even an empty one. The stream is a temporary that closes
    // at the end of this statement, so the comparison below reads the page just written and a run
    // in this mode cannot reveal a wrong page; check the changed files by eye.
    if (g_getenv("VENNIC_UPDATE_GOLDEN")) std::ofstream(path) << page;
    EXPECT_EQ(page, readFile(path)) << name;
  }
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST_F(ArticleWebViewTest, EscapesEveryInsertedTextButBlockHtml) {
  ArticleWebView value = fixture.value(ReadingMode::bilingual);
  // The title is plain text, so an entity in it is escaped again: `&lt;` must come out as
  // `&amp;lt;`. Single quotes stay as they are, since the attributes checked here use double
  // quotes.
  value.article.title = "&lt; <x> \"q\" 'a'";
  // The fourth member is HTML and goes into the page unchanged, while the id beside it is escaped,
  // both in data-reader-id and in the id of the translation.
  value.blocks = {{"i\"d&", "p", "text", SharedText("<b onclick=\"x\">raw & kept</b>"), std::nullopt},
                  {"im<g>", "image", "alt \"x\"", SharedText(""), std::string("https://a/?q=\"<&>")}};
  value.translatedTitle = "t&t";
  // Stored under the key built from the block and both languages; under another pair the page
  // would not find this text.
  fixture.translations[value.blocks[0].cacheKey("en", "zh-Hans")] = "<翻译> & \"引\"";
  const std::string page = value.document();
  EXPECT_TRUE(contains(page, "<h1 id=\"original-title\">&amp;lt; &lt;x&gt; &quot;q&quot; 'a'</h1>"));
  EXPECT_TRUE(contains(page, "<p id=\"translated-title\" class=\"translation\">t&amp;t</p>"));
  EXPECT_TRUE(contains(page, "<section data-reader-id=\"i&quot;d&amp;\"><p class=\"article-text\"><b onclick=\"x\">raw & kept</b></p>"));
  EXPECT_TRUE(contains(page, "<p id=\"t-i&quot;d&amp;\" class=\"translation\">&lt;翻译&gt; &amp; &quot;引&quot;</p>"));
  EXPECT_TRUE(contains(page, "<figure data-reader-id=\"im&lt;g&gt;\"><img loading=\"lazy\" src=\"https://a/?q=&quot;&lt;&amp;&gt;\" alt=\"alt &quot;x&quot;\"></figure>"));
  EXPECT_TRUE(contains(page, "<div class=\"meta\">Example &amp; Co</div>"));
}

// The shortest digits that give the same double back, with `.0` added to whole numbers: 17 gives
// 17.0, while 0.1 + 0.2 needs all seventeen digits. Very large and very small values take an
// exponent and no `.0`, and negative zero keeps its sign.
TEST(PageText, Numbers) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{17, "17.0"}, {1.85, "1.85"}, {16.5, "16.5"}, {14, "14.0"}, {0, "0.0"}, {-0.0, "-0.0"},
               {0.1 + 0.2, "0.30000000000000004"}, {100000, "100000.0"}, {1e16, "1e+16"}, {0.00001, "1e-05"}};
  for (const Case& c : cases) EXPECT_EQ(page_text::number(c.value), c.text) << c.value;
}

// Translations are set one pixel smaller than the body, 20 to 19 and 16.5 to 15.5, but at 14 they
// stay at 14. The line height is the same for both.
TEST_F(ArticleWebViewTest, SettingsRules) {
  struct Case {
    double fontSize;
    double lineSpacing;
    bool serif;
    const char* body;
    const char* translation;
  } cases[] = {
      {14, 1.4, true, "body{font-size:14.0px;line-height:1.4;font-family:Georgia,'Songti SC',serif}",
       ".translation{font-size:14.0px;line-height:1.4}"},
      {20, 2.2, false, "body{font-size:20.0px;line-height:2.2;font-family:-apple-system,'PingFang SC',sans-serif}",
       ".translation{font-size:19.0px;line-height:2.2}"},
      {16.5, 1.85, true, "body{font-size:16.5px;line-height:1.85;", ".translation{font-size:15.5px;line-height:1.85}"},
  };
  for (const Case& c : cases) {
    ArticleWebView value = fixture.value(ReadingMode::bilingual);
    value.settings.fontSize = c.fontSize;
    value.settings.lineSpacing = c.lineSpacing;
    value.settings.serifFont = c.serif;
    const std::string page = value.document();
    // The leading brace and line break tie the match to a rule that starts its own line, so the
    // end of the .translation rule cannot match. The third case stops before the font family and
    // leaves it unchecked.
    EXPECT_TRUE(contains(page, std::string("}\n") + c.body)) << c.body;
    EXPECT_TRUE(contains(page, std::string("\n") + c.translation + "\n")) << c.translation;
  }
}

TEST_F(ArticleWebViewTest, Tags) {
  ArticleWebView value = fixture.value(ReadingMode::original);
  value.blocks.clear();
  // Each kind also serves as the block's id, so the search finds the tag of that very block. `H2`
  // is here because kinds are compared with case.
  for (const char* kind : {"h1", "h2", "h3", "h4", "pre", "blockquote", "figcaption", "H2", "li", "h5", "image", ""}) {
    value.blocks.push_back({kind, kind, "x", SharedText("x"), std::nullopt});
  }
  const std::string page = value.document();
  for (const char* kind : {"h1", "h2", "h3", "h4", "pre", "blockquote", "figcaption"}) {
    EXPECT_TRUE(contains(page, std::string("<section data-reader-id=\"") + kind + "\"><" + kind + " class=\"article-text\">x</" +
                                   kind + "></section>"))
        << kind;
  }
  // Anything else, an image without an address included, is a paragraph.
  for (const char* kind : {"H2", "li", "h5", "image", ""}) {
    EXPECT_TRUE(contains(page, std::string("<section data-reader-id=\"") + kind + "\"><p class=\"article-text\">x</p></section>"))
        << kind;
  }
}

TEST_F(ArticleWebViewTest, ImagesOffLeaveNoTrace) {
  ArticleWebView value = fixture.value(ReadingMode::bilingual);
  value.settings.showImages = false;
  const std::string page = value.document();
  EXPECT_FALSE(contains(page, "<figure"));
  // The image block is left out of the markup altogether, not just hidden by the style rule
  // checked next.
  EXPECT_FALSE(contains(page, "data-reader-id=\"b3\""));
  EXPECT_TRUE(contains(page, "\nimg,figure{display:none}\n"));
  value.settings.showImages = true;
  EXPECT_TRUE(contains(value.document(), "\nimg,figure{display:block}\n"));
}

// Matching the end of the page proves that nothing stands between the title and the closing tags,
// not even an empty section.
TEST_F(ArticleWebViewTest, NoBlocksGiveMetaAndTitleOnly) {
  ArticleWebView value = fixture.value(ReadingMode::original);
  value.blocks.clear();
  const std::string page = value.document();
  EXPECT_TRUE(page.ends_with("<body class=\"standard\"><main><div class=\"meta\">Example &amp; Co</div>"
                             "<h1 id=\"original-title\">A &lt;b&gt; &amp; &quot;quoted&quot; title</h1></main></body></html>"));
}

TEST_F(ArticleWebViewTest, ColorScheme) {
  ArticleWebView value = fixture.value(ReadingMode::original);
  EXPECT_TRUE(contains(value.document(), ":root{color-scheme:light}\n"));
  value.colorScheme = ColorScheme::dark;
  EXPECT_TRUE(contains(value.document(), ":root{color-scheme:dark}\n"));
}

TEST_F(ArticleWebViewTest, BilingualWithoutTranslationsKeepsTheHiddenTitleParagraph) {
  ArticleWebView value = fixture.value(ReadingMode::bilingual);
  value.showsTranslation = false;
  value.translatedTitle.reset();
  const std::string page = value.document();
  EXPECT_FALSE(contains(page, "id=\"t-"));
  // The empty paragraph has to stay: a title that arrives later is patched in by the id
  // `translated-title`, which needs an element to fill.
  EXPECT_TRUE(contains(page, "<p id=\"translated-title\" class=\"translation\"></p>"));
}

TEST_F(ArticleWebViewTest, ChineseTitleRule) {
  // A title already in the target language keeps its own heading; a foreign one without a
  // translation waits for it.
  ArticleWebView value = fixture.value(ReadingMode::chinese);
  // The id shows which rule applied: the waiting text stands under `translated-title`, where a
  // later patch can reach it, and a title that needs no translation under `original-title`.
  value.translatedTitle.reset();
  EXPECT_TRUE(contains(value.document(), "<h1 id=\"translated-title\">等待译文…</h1>"));
  value.article.title = "中文标题";
  EXPECT_TRUE(contains(value.document(), "<h1 id=\"original-title\">中文标题</h1>"));
}

TEST_F(ArticleWebViewTest, RemembersEachBlockLanguage) {
  ArticleWebView value = fixture.value(ReadingMode::bilingual);
  (void)value.document();
  // Taken after the first build, as the base for the builds below. The second build must add
  // nothing, and the one in chinese mode exactly one question, so 4 becomes 5.
  const std::size_t asked = fixture.recognizer.asked().size();
  EXPECT_EQ(asked, 4u);  // the text blocks, once each: code and images are never translated
  (void)value.document();
  value.mode = ReadingMode::chinese;
  (void)value.document();
  // The chinese mode asks about the title once per build, never again about a block.
  EXPECT_EQ(fixture.recognizer.asked().size(), asked + 1);
}

TEST_F(ArticleWebViewTest, PageKey) {
  ArticleWebView value = fixture.value(ReadingMode::bilingual);
  // Numbers are written as in the page, 17.0 and not 17. Two values with equal keys share a loaded
  // page and differ only by a patch, so whatever a patch cannot change has to be in here.
  EXPECT_EQ(value.pageKey(), "article-1" + digest("<p>source</p>") + "中英对照true|17.0|1.85|true|true|light|zh-Hans");
  // Nothing shown by a patch is part of it.
  ArticleWebView other = value;
  other.blocks.pop_back();
  other.translatedTitle.reset();
  other.sourceName = "x";
  other.sourceLanguage = "de";
  // The position changes while the reader scrolls; if it were in the key, each report could lead
  // to a new load.
  other.progress.fraction = 0.5;
  EXPECT_EQ(other.pageKey(), value.pageKey());
  // A digest set beforehand gives the same key as one left to be computed from the article's HTML,
  // so filling it in does not cause a load.
  other.htmlDigest = digest("<p>source</p>");
  EXPECT_EQ(other.pageKey(), value.pageKey());
}

}  // namespace
}  // namespace vennic
