/*
 * Tests the decisions of the reader screen's model: when to extract an article, what to store,
 * which mode the page gets and what the header offers. The library store and the settings are real
 * and live in the test's folder, while extraction, translation and language recognition are
 * replaced by objects with set answers. A typical test prepares the store, makes a screen with
 * model(), runs prepare() or appear() to its end and then compares the screen with the store.
 * Several tables call TearDown() and SetUp() between cases, so that a case starts from a fresh
 * library.
 */
#include <gtest/gtest.h>

#include "fake_block_extractor.h"
#include "feeds/reader_error.h"
#include "library/digest.h"
#include "library/localization.h"
#include "library/store_test_support.h"
#include "platform/fake_translation_service.h"
#include "platform/fixed_language_recognizer.h"
#include "reader/reader_actions.h"
#include "reader/reader_screen_model.h"

namespace vennic {
namespace {

using testing::FakeExtraction;
using test::makeArticle;
using test::makeFeed;

// One block for each way the model treats text: English, Chinese, text of unknown language and
// code. The tests rely on the order, using index 1 as the English paragraph.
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
  // The library has to be written before the store that reads it is opened. The language is fixed
  // so that the expected texts and the target zh-Hans do not depend on the machine. Of the fake
  // extraction just the answer is reset; its call count and hooks carry over when a table calls
  // this again.
  void SetUp() override {
    StoreTest::SetUp();
    writeLibrary({feed}, {article, bare, orphan});
    store = std::make_unique<LibraryStore>(folder_);
    defaults = std::make_unique<Defaults>(folder_ + "/defaults.ini");
    settings = std::make_unique<AppSettings>(*defaults);
    settings->setInterfaceLanguage(InterfaceLanguage::chinese);
    extraction.answer = englishBlocks();
  }
  // The settings were built on the defaults, so they go first. Screens made by a test must be gone
  // by now, since they were given the store and the settings.
  void TearDown() override {
    store.reset();
    settings.reset();
    defaults.reset();  // its last write lands before the folder goes
    StoreTest::TearDown();
  }

  std::unique_ptr<ReaderScreenModel> model(const Article& shown) {
    // The factory points at the fixture's extraction, so a test can still change the answer or the
    // hook after the screen is made.
    return std::make_unique<ReaderScreenModel>(shown, *store, *settings, extraction.factory(), &translator,
                                               recognizer);
  }
  // Finds the store's current copy by id. For an article that was deleted it returns the argument
  // itself, whose flags are those the fixture gave it. Call it again after a change instead of
  // keeping the reference.
  const Article& stored(const Article& which) {
    for (const Article& a : store->articles()) {
      if (a.id == which.id) return a;
    }
    return which;
  }

  // Declared before the articles because their initialisers use it; members are initialised in the
  // order of declaration.
  Feed feed = makeFeed("https://example.com/feed.xml", "Example Feed");
  Article article = makeArticle(feed, "a1", "An English title", "<p>An English paragraph.</p>");
  // In the library with a known feed but without an address of its own.
  Article bare = [this] {
    Article a = makeArticle(feed, "a2", "No address");
    a.url.reset();
    return a;
  }();
  // Its feed is not written to the library, so neither an article address nor a feed can be found
  // for it.
  Article orphan = [] {
    Article a = makeArticle(makeFeed("https://gone.example/feed"), "a3", "Orphan");
    a.url.reset();
    return a;
  }();
  FixedLanguageRecognizer recognizer{"en", {{"一段中文。", "zh-Hans"}, {"???", std::nullopt}}};
  FakeExtraction extraction;
  FakeTranslationService translator;  // translates nothing
  std::unique_ptr<LibraryStore> store;
  std::unique_ptr<Defaults> defaults;
  std::unique_ptr<AppSettings> settings;
};

TEST_F(ReaderScreenModelTest, CurrentCacheOpensWithoutExtractionOrSave) {
  // The stored version equals the digest of the article's html, which is what makes the cache
  // current.
  store->storeContent(article.id, CachedContent{digest(article.html), englishBlocks()});
  // Marking the article as read would be a save of its own and spoil the count below.
  settings->setMarkReadOnOpen(false);
  // Made after the cache entry is stored, so it counts just what the screen causes.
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
  // The digest of other html makes the entry stale, and its empty block list lets the test tell it
  // from the new one.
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

// The base is the article's own address, else its feed's, else a fixed one. The last uses
// .invalid, a reserved ending that does not resolve, so relative links of such an article lead
// nowhere.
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
  // The loading flag stays true where the screen was closed or the article deleted: the
  // preparation then ends without touching what is shown. An empty extraction differs from a
  // failed one in that it is cached, yet neither marks the article as read.
  struct Case {
    const char* name;
    Result<std::vector<ContentBlock>, Error> answer;
    std::function<void(ReaderScreenModel&)> during;
    // When false, the fake hands over its blocks in spite of the cancellation, so the model itself
    // has to notice it before storing.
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
    // Gives the case a new store, since an earlier one may have cached blocks or deleted the
    // article.
    TearDown();
    SetUp();
    extraction.answer = c.answer;
    extraction.honoursCancellation = c.honoursCancellation;
    auto screen = model(article);
    // Refers to this case's screen and is not cleared by SetUp(), so cases without a hook must
    // stand before those with one.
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
  // This screen is gone after the statement, so the second can learn of the empty result from the
  // store alone.
  runUntilComplete(model(article)->prepare());
  auto again = model(article);
  runUntilComplete(again->prepare());
  // One call for two screens: an empty list with a current version counts as a finished
  // extraction, and the problem is shown again from the cache.
  EXPECT_EQ(extraction.calls, 1);
  EXPECT_EQ(again->bodyProblem(), ReaderError::emptyFeed().message());
}

TEST_F(ReaderScreenModelTest, WantsTranslationWhenAParagraphWasTranslatedBefore) {
  // With automatic translation off, a true answer below can come just from the stored translation.
  settings->setTranslateBodies(false);  // nothing starts by itself
  auto first = model(article);
  runUntilComplete(first->prepare());
  EXPECT_FALSE(first->wantsTranslation());
  // The key is made from the paragraph and both languages. A single stored paragraph is enough for
  // the screen to want its translation.
  store->storeTranslation(englishBlocks()[1].cacheKey("en", "zh-Hans"), "一段英文。");
  auto again = model(article);
  runUntilComplete(again->prepare());
  EXPECT_TRUE(again->wantsTranslation());
}

TEST_F(ReaderScreenModelTest, CandidatesAndLanguage) {
  auto screen = model(article);
  // Before prepare() neither language nor blocks are known.
  EXPECT_FALSE(screen->language());
  EXPECT_TRUE(screen->candidates().empty());
  runUntilComplete(screen->prepare());
  EXPECT_EQ(screen->language(), "en");
  // Not the Chinese paragraph, not the code; the paragraph of unknown language is one.
  std::vector<std::string> ids;
  for (const ContentBlock& block : screen->candidates()) ids.push_back(block.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"b0", "b1", "b3"}));
  // With the interface in English the article is already in the reader's language, so nothing is
  // left to translate. The change takes effect without preparing again.
  settings->setInterfaceLanguage(InterfaceLanguage::english);
  EXPECT_TRUE(screen->candidates().empty());
}

TEST_F(ReaderScreenModelTest, ModeOnAppearing) {
  // A saved mode wins over the display setting if it is a known value. "unknown" is not, so the
  // setting decides and the mode is original.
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
  // The store is not rebuilt between cases, so the case without a saved mode has to come first.
  for (const Case& c : cases) {
    settings->setReadingDisplay(c.display);
    if (c.saved) store->rememberReading(article.id, {std::nullopt, 0, 0.3, c.saved});
    auto screen = model(article);
    std::vector<ReadingMode> heard;
    screen->signalModeChanged().connect([&](ReadingMode mode) { heard.push_back(mode); });
    runUntilComplete(screen->appear());
    // The mode signal is sent from the main loop after the change, so one turn is needed before
    // looking at what was heard.
    test::runLoopFor(std::chrono::milliseconds(0));
    EXPECT_EQ(screen->mode(), c.mode) << c.saved.value_or("(none)");
    // The mode handler hears the settled mode once, never the setting's on its way there.
    if (c.mode == ReadingMode::bilingual) {
      // Bilingual is the mode a screen starts with. Here the setting would first lead to original
      // and the saved mode back again, so there is no net change to report.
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
  // The later change wins, and mode() shows it at once without a turn of the main loop.
  EXPECT_EQ(screen->mode(), ReadingMode::original);
}

TEST_F(ReaderScreenModelTest, PageMode) {
  // Offers English to Chinese, unlike the fixture's translator, which offers nothing.
  FakeTranslationService any(std::vector<TranslationConfiguration>{{"en", "zh-Hans"}});
  // The screen is set to translation only in all four cases, but the page falls back to the
  // original when no translation can be had: no matching service, a body already in the interface
  // language or an unknown language. The picker disappears just for a body in the interface
  // language.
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
    // Declared before the screen so that it outlives it.
    FixedLanguageRecognizer body(c.bodyLanguage);
    // Made directly and not through model(), because the translator and the recogniser differ from
    // case to case.
    auto screen = std::make_unique<ReaderScreenModel>(
        article, *store, *settings, extraction.factory(), c.canTranslate ? &any : &translator, body);
    runUntilComplete(screen->prepare());
    screen->setMode(ReadingMode::chinese);
    EXPECT_EQ(screen->pageMode(), c.page);
    EXPECT_EQ(screen->page(ColorScheme::light).mode, c.page);
    EXPECT_EQ(screen->showsModePicker(), c.picker);
  }
}

TEST_F(ReaderScreenModelTest, PageValue) {
  store->storeTranslation(englishBlocks()[1].cacheKey("en", "zh-Hans"), "译文");
  // Saved progress carries a mode too, which appear() takes over; the page must return all four
  // values unchanged.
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
  // Without a feed in the library the name falls back to a general label. The screen need not be
  // prepared for this.
  EXPECT_EQ(model(orphan)->page(ColorScheme::light).sourceName, "订阅文章");

  // A report is stored with the mode of the screen at the time, even once the screen is gone.
  screen->setMode(ReadingMode::original);
  // Taken again after the mode change. The screen is then destroyed before the report is made, so
  // the callback must not depend on it.
  page = screen->page(ColorScheme::light);
  screen.reset();
  page.onProgress({"b3", 0.5, 0.9, std::nullopt});
  // The report came without a mode; the stored value has the screen's original-only mode added to
  // it.
  EXPECT_EQ(store->readingProgress().at(article.id), (ReadingProgress{"b3", 0.5, 0.9, "仅原文"}));
}

TEST_F(ReaderScreenModelTest, BrowserAddressIsWebOnly) {
  // A web address is passed on as it is; a missing one and a mailto: address both give none.
  EXPECT_EQ(model(article)->browserURL(), article.url);
  EXPECT_FALSE(model(bare)->browserURL());
  Article mail = article;
  mail.url = test::url("mailto:someone@example.com");
  EXPECT_FALSE(model(mail)->browserURL());
}

TEST_F(ReaderScreenModelTest, CurrentArticleFollowsTheStore) {
  auto screen = model(article);
  int changes = 0;
  // Counted with "at least one" below, as the test does not fix how many signals a single store
  // change causes.
  screen->signalChanged().connect([&] { ++changes; });
  store->star(article.id);
  EXPECT_TRUE(screen->currentArticle().isStarred);
  // article() is the copy the screen was opened with, while currentArticle() looks in the store.
  EXPECT_FALSE(screen->article().isStarred);
  EXPECT_GE(changes, 1);
  store->deleteArticles({article.id});
  // Compares addresses: once the article is deleted, the screen's own copy itself is returned and
  // not an equal one.
  EXPECT_EQ(&screen->currentArticle(), &screen->article());
}

TEST_F(ReaderScreenModelTest, ModeHandlerHearsTheNetChangeOnceAfterIt) {
  struct Case {
    const char* name;
    // The modes are set one after another within a single turn of the main loop. Original then
    // Chinese is heard once, as Chinese; original then back to bilingual is not heard at all.
    std::vector<ReadingMode> sets;
    std::vector<ReadingMode> heard;
  } cases[] = {
      {"one change", {ReadingMode::chinese}, {ReadingMode::chinese}},
      {"the initial value again", {ReadingMode::bilingual}, {}},
      {"there and back in one turn", {ReadingMode::original, ReadingMode::bilingual}, {}},
      {"two changes in one turn", {ReadingMode::original, ReadingMode::chinese}, {ReadingMode::chinese}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // A position without a mode, so that a mode found later must have come from the change.
    store->rememberReading(article.id, {"b1", 0.5, 0.25, std::nullopt});
    auto screen = model(article);
    std::vector<ReadingMode> heard;
    screen->signalModeChanged().connect([&](ReadingMode mode) {
      EXPECT_EQ(screen->mode(), mode);  // the change is made before the handler hears of it
      heard.push_back(mode);
    });
    for (ReadingMode mode : c.sets) screen->setMode(mode);
    EXPECT_TRUE(heard.empty()) << "never inside the change";
    test::runLoopFor(std::chrono::milliseconds(0));
    EXPECT_EQ(heard, c.heard);
    // The new mode is kept with the position, which stays where it was.
    const std::optional<std::string> mode =
        c.heard.empty() ? std::nullopt : std::optional<std::string>(reading_mode::rawValue(c.heard[0]));
    EXPECT_EQ(store->readingProgress().at(article.id), (ReadingProgress{"b1", 0.5, 0.25, mode}));
  }
}

TEST_F(ReaderScreenModelTest, FailuresLeaveTheCacheAndTheReadFlagAlone) {
  // A stale version with real blocks: it forces an extraction, and its loss would show if the
  // failure overwrote it.
  const CachedContent older{digest("<p>older</p>"), englishBlocks()};
  store->storeContent(article.id, older);
  extraction.answer = ReaderError::invalidFeed().toError();
  auto screen = model(article);
  runUntilComplete(screen->prepare());
  EXPECT_EQ(screen->bodyProblem(), ReaderError::invalidFeed().message());
  ASSERT_NE(store->content(article.id), nullptr);
  EXPECT_EQ(store->content(article.id)->version, older.version);
  EXPECT_EQ(store->content(article.id)->blocks, older.blocks);
  EXPECT_FALSE(stored(article).isRead);

  // Without mark-read-on-open an extracted article stays unread too.
  settings->setMarkReadOnOpen(false);
  extraction.answer = englishBlocks();
  auto again = model(article);
  runUntilComplete(again->prepare());
  EXPECT_FALSE(again->bodyProblem());
  EXPECT_FALSE(stored(article).isRead);
}

TEST_F(ReaderScreenModelTest, HeaderActionsFollowTheStoredFlags) {
  using Kind = ReaderAction::Kind;
  // The first case has all flags off and the second all on, which covers both forms of every
  // button that changes.
  struct Case {
    bool starred, later, read, fullWindow;
    std::string_view star, laterSymbol, readSymbol, fullSymbol;
    std::string laterText, readText, fullText;
  } cases[] = {
      {false, false, false, false, "star", "bookmark", "checkmark.circle", "arrow.up.left.and.arrow.down.right",
       "加入稍后读", "标为已读", "全窗口阅读"},
      {true, true, true, true, "star.fill", "bookmark.fill", "checkmark.circle.fill",
       "arrow.down.right.and.arrow.up.left", "移出稍后读", "标为未读", "退出全窗口阅读"},
  };
  for (const Case& c : cases) {
    // The flags set in the store by one case must not reach the next.
    TearDown();
    SetUp();
    auto screen = model(article);
    // Changed in the store after the screen was made: the header reads the store's copy.
    if (c.starred) store->star(article.id);
    if (c.later) store->readLater(article.id);
    if (c.read) store->setRead(article.id, true);
    const auto actions = ReaderActions::describe(*screen, c.fullWindow);
    ASSERT_EQ(actions.size(), 6u);
    std::vector<Kind> order;
    for (const ReaderAction& action : actions) order.push_back(action.kind);
    // The order matters to callers that pick an action by its index, as the end of this test does
    // with the browser button.
    EXPECT_EQ(order, (std::vector<Kind>{Kind::star, Kind::readLater, Kind::read, Kind::remove, Kind::browser,
                                        Kind::fullWindow}));
    // The star keeps its text in both states and changes just its symbol, while read later, read
    // and full window change both.
    EXPECT_EQ(actions[0], (ReaderAction{Kind::star, true, "收藏文章", c.star, "收藏文章"}));
    EXPECT_EQ(actions[1], (ReaderAction{Kind::readLater, true, c.laterText, c.laterSymbol, c.laterText}));
    EXPECT_EQ(actions[2], (ReaderAction{Kind::read, true, c.readText, c.readSymbol, c.readText}));
    EXPECT_EQ(actions[3], (ReaderAction{Kind::remove, true, "删除文章", "trash", "删除文章及本地内容"}));
    EXPECT_EQ(actions[4], (ReaderAction{Kind::browser, true, "打开原网页", "safari", "打开原网页"}));
    EXPECT_EQ(actions[5], (ReaderAction{Kind::fullWindow, true, c.fullText, c.fullSymbol, c.fullText}));
  }
  // No web address, no browser button.
  Article mail = article;
  mail.url = test::url("mailto:someone@example.com");
  // A hidden button stays in the list with shown set to false, so the others keep their positions.
  EXPECT_FALSE(ReaderActions::describe(*model(mail), false)[4].shown);
  EXPECT_FALSE(ReaderActions::describe(*model(bare), false)[4].shown);
}

TEST_F(ReaderScreenModelTest, HeaderTextsFollowTheInterfaceLanguage) {
  // L() reads the program's own defaults.
  AppSettings program(Defaults::standard());
  // Uses the program-wide settings in place of the fixture's, because the labels come from there.
  // The same screen serves both languages, so the texts have to be looked up on each call and not
  // kept.
  auto screen = std::make_unique<ReaderScreenModel>(article, *store, program, extraction.factory());
  program.setInterfaceLanguage(InterfaceLanguage::english);
  EXPECT_EQ(ReaderActions::describe(*screen, false)[1].label, "Add to Read Later");
  EXPECT_EQ(ReaderActions::modeLabels(), (std::vector<std::string>{"Bilingual", "Original Only", "Translation Only"}));
  EXPECT_EQ(ReaderActions::deletionAlert().heading, "Delete 1 article(s)?");
  // Also leaves the program-wide defaults in Chinese for whatever test runs next.
  program.setInterfaceLanguage(InterfaceLanguage::chinese);
  EXPECT_EQ(ReaderActions::describe(*screen, false)[1].label, "加入稍后读");
  EXPECT_EQ(ReaderActions::modeLabels(), (std::vector<std::string>{"中英对照", "仅原文", "仅中文"}));
  EXPECT_EQ(ReaderActions::deletionAlert().heading, "删除 1 篇文章？");
}

TEST_F(ReaderScreenModelTest, ActionsChangeTheStoredArticleOnly) {
  auto screen = model(article);
  screen->toggleStar();
  screen->toggleReadLater();
  screen->toggleRead();
  EXPECT_TRUE(stored(article).isStarred);
  EXPECT_TRUE(stored(article).isReadLater);
  EXPECT_TRUE(stored(article).isRead);
  // The copy the screen was opened with is not updated by the actions.
  EXPECT_FALSE(screen->article().isRead);
  // Read or unread is the opposite of the store's flag, not of the screen's own copy.
  screen->toggleRead();
  EXPECT_FALSE(stored(article).isRead);

  // An article the library no longer holds: nothing happens.
  store->deleteArticles({article.id});
  // Made after the deletion, so that the save it causes is not counted.
  test::ChangeCounter counter(*store);
  screen->toggleStar();
  screen->toggleReadLater();
  screen->toggleRead();
  EXPECT_EQ(counter.saves(), 0);
  // Three articles less the deleted one; the toggles must not bring it back.
  EXPECT_EQ(store->articles().size(), 2u);
}

TEST_F(ReaderScreenModelTest, DeletionIsConfirmedFirst) {
  const AlertContent alert = ReaderActions::deletionAlert();
  EXPECT_EQ(alert.body, "将清除文章和不再使用的译文，刷新订阅不会重新添加。此操作无法撤销。");
  EXPECT_EQ(alert.responses, (std::vector<AlertContent::Response>{{ReaderActions::kDelete, "删除文章", true},
                                                                   {ReaderActions::kCancel, "取消", false}}));
  // Both the default answer and closing the dialog lead to cancel, so deleting takes a deliberate
  // choice.
  EXPECT_EQ(alert.defaultResponse, ReaderActions::kCancel);
  EXPECT_EQ(alert.closeResponse, ReaderActions::kCancel);

  // Just the delete response deletes; an unknown or empty one counts as a refusal.
  struct Case {
    const char* response;
    bool deleted;
  } cases[] = {{ReaderActions::kCancel, false}, {"close", false}, {"", false}, {ReaderActions::kDelete, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.response);
    TearDown();
    SetUp();
    // Gives the article a stored position, to show that deletion removes it as well.
    store->rememberReading(article.id, {"b1", 0, 0.5, std::nullopt});
    auto screen = model(article);
    screen->requestDeletion();
    // The request just raises the flag. The article is touched when the answer comes, and any
    // answer lowers the flag again.
    EXPECT_TRUE(screen->confirmingDeletion());
    screen->answerDeletion(c.response);
    EXPECT_FALSE(screen->confirmingDeletion());
    EXPECT_EQ(store->contains(article), !c.deleted);
    EXPECT_EQ(store->readingProgress().contains(article.id), !c.deleted);
    // The id of a deleted article is remembered, which is how the library can tell it from a new
    // one.
    EXPECT_EQ(store->deletedArticleIDs().contains(article.id), c.deleted);
  }
}

}  // namespace
}  // namespace vennic
