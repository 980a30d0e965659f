#include <gtest/gtest.h>

#include "fake_block_extractor.h"
#include "feeds/reader_error.h"
#include "library/digest.h"
#include "library/localization.h"
#include "library/store_test_support.h"
#include "platform/fixed_language_recognizer.h"
#include "reader/reader_screen_model.h"

namespace vennic {
namespace {

using testing::FakeExtraction;
using test::makeArticle;
using test::makeFeed;

std::vector<ContentBlock> englishBlocks() {
  return {{"b0", "h2", "Heading", SharedText("Heading"), std::nullopt},
          {"b1", "p", "An English paragraph.", SharedText("An <b>English</b> paragraph."), std::nullopt},
          {"b2", "p", "一段中文。", SharedText("一段中文。"), std::nullopt},
          {"b3", "p", "???", SharedText("???"), std::nullopt},
          {"b4", "pre", "code()", SharedText("code()"), std::nullopt}};
}

// A library of one subscription and three articles, settings of its own and the texts in Chinese.
class ReaderScreenModelTest : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    writeLibrary({feed}, {article, bare, orphan});
    store = std::make_unique<LibraryStore>(folder_);
    defaults = std::make_unique<Defaults>(folder_ + "/defaults.ini");
    settings = std::make_unique<AppSettings>(*defaults);
    settings->setInterfaceLanguage(InterfaceLanguage::chinese);
    extraction.answer = englishBlocks();
  }
  void TearDown() override {
    store.reset();
    StoreTest::TearDown();
  }

  std::unique_ptr<ReaderScreenModel> model(const Article& shown, ReaderScreenModel::CanTranslate canTranslate = {}) {
    return std::make_unique<ReaderScreenModel>(shown, *store, *settings, extraction.factory(), std::move(canTranslate),
                                               recognizer);
  }
  const Article& stored(const Article& which) {
    for (const Article& a : store->articles()) {
      if (a.id == which.id) return a;
    }
    return which;
  }

  Feed feed = makeFeed("https://example.com/feed.xml", "Example Feed");
  Article article = makeArticle(feed, "a1", "An English title", "<p>An English paragraph.</p>");
  Article bare = [this] {
    Article a = makeArticle(feed, "a2", "No address");
    a.url.reset();
    return a;
  }();
  Article orphan = [] {
    Article a = makeArticle(makeFeed("https://gone.example/feed"), "a3", "Orphan");
    a.url.reset();
    return a;
  }();
  FixedLanguageRecognizer recognizer{"en", {{"一段中文。", "zh-Hans"}, {"???", std::nullopt}}};
  FakeExtraction extraction;
  std::unique_ptr<LibraryStore> store;
  std::unique_ptr<Defaults> defaults;
  std::unique_ptr<AppSettings> settings;
};

TEST_F(ReaderScreenModelTest, CurrentCacheOpensWithoutExtractionOrSave) {
  store->storeContent(article.id, CachedContent{digest(article.html), englishBlocks()});
  settings->setMarkReadOnOpen(false);
  test::ChangeCounter counter(*store);
  auto screen = model(article);
  runUntilComplete(screen->prepare());
  EXPECT_EQ(extraction.calls, 0);
  EXPECT_EQ(counter.saves(), 0);
  EXPECT_FALSE(screen->loading());
  EXPECT_EQ(screen->blocks(), englishBlocks());
  EXPECT_FALSE(stored(article).isRead);
}

TEST_F(ReaderScreenModelTest, StaleCacheIsExtractedAgainAndReplaced) {
  store->storeContent(article.id, CachedContent{digest("<p>older</p>"), {}});
  test::ChangeCounter counter(*store);
  auto screen = model(article);
  runUntilComplete(screen->prepare());
  EXPECT_EQ(extraction.calls, 1);
  EXPECT_EQ(extraction.html, article.html.str());
  ASSERT_NE(store->content(article.id), nullptr);
  EXPECT_EQ(store->content(article.id)->version, digest(article.html));
  EXPECT_EQ(store->content(article.id)->blocks, englishBlocks());
  EXPECT_GE(counter.saves(), 1);
  EXPECT_FALSE(screen->loading());
  EXPECT_FALSE(screen->bodyProblem());
  EXPECT_TRUE(stored(article).isRead);  // marked read on open, the default
}

TEST_F(ReaderScreenModelTest, BaseAddress) {
  struct Case {
    const Article* shown;
    const char* base;
  } cases[] = {{&article, "https://example.com/a1"},
               {&bare, "https://example.com/feed.xml"},
               {&orphan, "https://article.invalid/"}};
  for (const Case& c : cases) {
    auto screen = model(*c.shown);
    runUntilComplete(screen->prepare());
    ASSERT_TRUE(extraction.baseURL);
    EXPECT_EQ(extraction.baseURL->text(), c.base);
  }
}

TEST_F(ReaderScreenModelTest, EndsOfPreparation) {
  const Error invalid = ReaderError::invalidFeed().toError();
  struct Case {
    const char* name;
    Result<std::vector<ContentBlock>, Error> answer;
    std::function<void(ReaderScreenModel&)> during;
    bool honoursCancellation;
    bool loading;
    std::optional<std::string> problem;
    bool cached;
    bool read;
  } cases[] = {
      {"an empty extraction is cached and shown as a problem", std::vector<ContentBlock>{}, {}, true, false,
       ReaderError::emptyFeed().message(), true, false},
      {"an extraction error is shown", invalid, {}, true, false, invalid.message, false, false},
      {"closing during the extraction shows nothing", englishBlocks(),
       [](ReaderScreenModel& screen) { screen.disappear(); }, true, true, std::nullopt, false, false},
      {"a cancellation noticed after the extraction stores nothing", englishBlocks(),
       [](ReaderScreenModel& screen) { screen.disappear(); }, false, true, std::nullopt, false, false},
      {"an article deleted during the extraction stores nothing", englishBlocks(),
       [this](ReaderScreenModel&) { store->deleteArticles({article.id}); }, true, true, std::nullopt, false, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    extraction.answer = c.answer;
    extraction.honoursCancellation = c.honoursCancellation;
    auto screen = model(article);
    if (c.during) extraction.during = [&] { c.during(*screen); };
    runUntilComplete(screen->prepare());
    EXPECT_EQ(screen->loading(), c.loading);
    EXPECT_EQ(screen->bodyProblem(), c.problem);
    EXPECT_EQ(store->content(article.id) != nullptr, c.cached);
    EXPECT_EQ(stored(article).isRead, c.read);
  }
}

TEST_F(ReaderScreenModelTest, AnEmptyCachedBodyIsNotExtractedAgain) {
  extraction.answer = std::vector<ContentBlock>{};
  runUntilComplete(model(article)->prepare());
  auto again = model(article);
  runUntilComplete(again->prepare());
  EXPECT_EQ(extraction.calls, 1);
  EXPECT_EQ(again->bodyProblem(), ReaderError::emptyFeed().message());
}

TEST_F(ReaderScreenModelTest, WantsTranslationWhenAParagraphWasTranslatedBefore) {
  auto first = model(article);
  runUntilComplete(first->prepare());
  EXPECT_FALSE(first->wantsTranslation());
  store->storeTranslation(englishBlocks()[1].cacheKey("en", "zh-Hans"), "一段英文。");
  auto again = model(article);
  runUntilComplete(again->prepare());
  EXPECT_TRUE(again->wantsTranslation());
}

TEST_F(ReaderScreenModelTest, CandidatesAndLanguage) {
  auto screen = model(article);
  EXPECT_FALSE(screen->language());
  EXPECT_TRUE(screen->candidates().empty());
  runUntilComplete(screen->prepare());
  EXPECT_EQ(screen->language(), "en");
  // Not the Chinese paragraph, not the code; the paragraph of unknown language is one.
  std::vector<std::string> ids;
  for (const ContentBlock& block : screen->candidates()) ids.push_back(block.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"b0", "b1", "b3"}));
  settings->setInterfaceLanguage(InterfaceLanguage::english);
  EXPECT_TRUE(screen->candidates().empty());
}

TEST_F(ReaderScreenModelTest, ModeOnAppearing) {
  struct Case {
    ReaderDisplay display;
    std::optional<std::string> saved;
    ReadingMode mode;
  } cases[] = {
      {ReaderDisplay::translated, std::nullopt, ReadingMode::chinese},
      {ReaderDisplay::translated, "仅原文", ReadingMode::original},
      {ReaderDisplay::original, "中英对照", ReadingMode::bilingual},
      {ReaderDisplay::original, "unknown", ReadingMode::original},
  };
  for (const Case& c : cases) {
    settings->setReadingDisplay(c.display);
    if (c.saved) store->rememberReading(article.id, {std::nullopt, 0, 0.3, c.saved});
    auto screen = model(article);
    std::vector<ReadingMode> heard;
    screen->signalModeChanged().connect([&](ReadingMode mode) { heard.push_back(mode); });
    runUntilComplete(screen->appear());
    test::runLoopFor(std::chrono::milliseconds(0));
    EXPECT_EQ(screen->mode(), c.mode) << c.saved.value_or("(none)");
    // The mode handler hears the settled mode once, never the setting's on its way there.
    if (c.mode == ReadingMode::bilingual) {
      EXPECT_TRUE(heard.empty());
    } else {
      EXPECT_EQ(heard, std::vector<ReadingMode>{c.mode});
    }
  }
}

TEST_F(ReaderScreenModelTest, ReadingDisplayChangeOverridesTheChosenMode) {
  auto screen = model(article);
  runUntilComplete(screen->appear());
  screen->setMode(ReadingMode::chinese);
  settings->setReadingDisplay(ReaderDisplay::original);
  EXPECT_EQ(screen->mode(), ReadingMode::original);
}

TEST_F(ReaderScreenModelTest, PageMode) {
  const auto any = [](std::string_view, std::string_view) { return true; };
  struct Case {
    const char* name;
    std::optional<std::string> bodyLanguage;
    bool canTranslate;
    ReadingMode page;
    bool picker;
  } cases[] = {
      {"foreign and translatable", "en", true, ReadingMode::chinese, true},
      {"foreign without a translation into the interface language", "en", false, ReadingMode::original, true},
      {"in the interface language", "zh-Hans", true, ReadingMode::original, false},
      {"of unknown language", std::nullopt, true, ReadingMode::original, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixedLanguageRecognizer body(c.bodyLanguage);
    auto screen = std::make_unique<ReaderScreenModel>(
        article, *store, *settings, extraction.factory(),
        c.canTranslate ? ReaderScreenModel::CanTranslate(any) : ReaderScreenModel::CanTranslate(), body);
    runUntilComplete(screen->prepare());
    screen->setMode(ReadingMode::chinese);
    EXPECT_EQ(screen->pageMode(), c.page);
    EXPECT_EQ(screen->page(ColorScheme::light).mode, c.page);
    EXPECT_EQ(screen->showsModePicker(), c.picker);
  }
}

TEST_F(ReaderScreenModelTest, PageValue) {
  store->storeTranslation(englishBlocks()[1].cacheKey("en", "zh-Hans"), "译文");
  store->rememberReading(article.id, {"b1", 0.25, 0.4, "仅中文"});
  auto screen = model(article);
  runUntilComplete(screen->appear());
  ArticleWebView page = screen->page(ColorScheme::dark);
  EXPECT_EQ(page.sourceName, "Example Feed");
  EXPECT_EQ(page.sourceLanguage, "en");
  EXPECT_EQ(page.progress, (ReadingProgress{"b1", 0.25, 0.4, "仅中文"}));
  EXPECT_EQ(page.colorScheme, ColorScheme::dark);
  EXPECT_EQ(page.htmlDigest, digest(article.html));
  ASSERT_NE(page.translation(englishBlocks()[1]), nullptr);
  EXPECT_EQ(*page.translation(englishBlocks()[1]), "译文");
  EXPECT_EQ(model(orphan)->page(ColorScheme::light).sourceName, "订阅文章");

  // A report is stored with the mode of the screen at the time, even once the screen is gone.
  screen->setMode(ReadingMode::original);
  page = screen->page(ColorScheme::light);
  screen.reset();
  page.onProgress({"b3", 0.5, 0.9, std::nullopt});
  EXPECT_EQ(store->readingProgress().at(article.id), (ReadingProgress{"b3", 0.5, 0.9, "仅原文"}));
}

TEST_F(ReaderScreenModelTest, BrowserAddressIsWebOnly) {
  EXPECT_EQ(model(article)->browserURL(), article.url);
  EXPECT_FALSE(model(bare)->browserURL());
  Article mail = article;
  mail.url = test::url("mailto:someone@example.com");
  EXPECT_FALSE(model(mail)->browserURL());
}

TEST_F(ReaderScreenModelTest, CurrentArticleFollowsTheStore) {
  auto screen = model(article);
  int changes = 0;
  screen->signalChanged().connect([&] { ++changes; });
  store->star(article.id);
  EXPECT_TRUE(screen->currentArticle().isStarred);
  EXPECT_FALSE(screen->article().isStarred);
  EXPECT_GE(changes, 1);
  store->deleteArticles({article.id});
  EXPECT_EQ(&screen->currentArticle(), &screen->article());
}

}  // namespace
}  // namespace vennic
