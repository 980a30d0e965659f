/*
 * Drives the translation of an article through a real store, settings and reader screen, with
 * fakes only for extraction, language recognition and the translator. A test opens a library,
 * prepares a screen and then turns the main loop, from which runs start and take in their answers.
 * Answers go into the store under keys made of text and language pair, and the reading line is
 * computed from what is stored there, so the tests check both ends. With manual stepping the fake
 * holds its answers back, which lets a test change something at a chosen point of a run.
 */
#include "reader/article_translation.h"

#include <gtest/gtest.h>

#include <regex>

#include "fake_block_extractor.h"
#include "library/localization.h"
#include "library/store_test_support.h"
#include "platform/fake_translation_service.h"
#include "platform/fixed_language_recognizer.h"
#include "reader/reader_screen_model.h"
#include "reader/text_format.h"
#include "reader/translation_error_description.h"
#include "reader/translation_planning.h"
#include "wait_until.h"

namespace vennic {
namespace {

using Kind = TranslationError::Kind;
using testing::FakeExtraction;
using test::makeArticle;
using test::makeFeed;

// `count` different English paragraphs "English paragraph 0." …, long enough together not to be a summary.
std::vector<ContentBlock> paragraphs(int count, std::string_view prefix = "English paragraph ") {
  std::vector<ContentBlock> blocks;
  for (int i = 0; i < count; ++i) {
    // With the default prefix a text has at least 181 characters, so even four paragraphs reach
    // 724 and stay clear of the 600 below which the short-content note appears. The number makes
    // each text, and so each cache key, different.
    std::string text = std::string(prefix) + std::to_string(i) + ". " + std::string(160, 'x');
    // The ids "b0", "b1" and so on come back as the identifiers of the translation requests, by
    // which tests tell what was asked for.
    blocks.push_back({"b" + std::to_string(i), "p", text, SharedText(text), std::nullopt});
  }
  return blocks;
}

// The pair is needed because the description of a failure can name both languages.
std::string failureText(Kind kind, std::string source, std::string target) {
  return fillFormat(L("翻译未完成：%@ 已完成译文已保留，可重试或切换原文。首次使用可能需要下载语言包。"),
                    {translationErrorDescription(TranslationError{kind, std::move(source), std::move(target)})});
}

// One article of one subscription, its body given by a fake extraction, its languages by a fixed
// recognizer (English unless the table says otherwise), translated by the fake, texts in Chinese.
class ArticleTranslationTest : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    open(TranslationPolicy::automatic);
  }
  // Users go before what they use: the screen refers to the store and the settings, and the
  // settings to the defaults.
  void TearDown() override {
    screen.reset();
    store.reset();
    settings.reset();
    defaults.reset();  // writes its file before the folder goes
    StoreTest::TearDown();
  }

  // Starts over with a library that holds just this feed and article. Tests with a table call it
  // for each case and count on finding no translations from the case before, since their texts can
  // be the same.
  void open(TranslationPolicy policy, std::vector<ContentBlock> body = paragraphs(30)) {
    screen.reset();
    store.reset();
    settings.reset();
    feed.policy = policy;
    writeLibrary({feed}, {article});
    store = std::make_unique<LibraryStore>(folder_);
    defaults = std::make_unique<Defaults>(folder_ + "/defaults.ini");
    settings = std::make_unique<AppSettings>(*defaults);
    // The interface language is also the target: Chinese here means translating to "zh-Hans".
    settings->setInterfaceLanguage(InterfaceLanguage::chinese);
    // Opening the article is not to change its read state, which would mix another change into
    // those the tests watch.
    settings->setMarkReadOnOpen(false);
    // storedParagraphs() goes through this same body later, so it counts what the screen was
    // given.
    extraction.answer = std::move(body);
  }
  // A screen for the article whose body is prepared (an automatic start may be due).
  void prepare(ReadingMode mode = ReadingMode::bilingual) {
    // Replacing the screen ends the old one, while the store stays, so a second call shows what a
    // fresh screen makes of translations already stored.
    screen = std::make_unique<ReaderScreenModel>(article, *store, *settings, extraction.factory(), &translator,
                                                 recognizer);
    screen->setMode(mode);
    test::runLoopFor(std::chrono::milliseconds(0));  // the mode handler has heard it
    runUntilComplete(screen->prepare());
  }
  ArticleTranslation& translation() { return screen->translation(); }
  // With manual stepping: gives the next `count` answers, each once it is asked for, and lets the
  // run take in the last.
  void answer(int count) {
    for (int i = 0; i < count; ++i) {
      // Stepping before the request is there would release nothing, so each step first waits until
      // the translator has one.
      ASSERT_TRUE(waitUntil([&] { return translator.waiting() > 0; }));
      translator.step();
    }
    drain();
  }
  static void drain() {
    // Without blocking, one iteration returns false when nothing was ready, and that ends the
    // loop.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  // Both are needed: a start that is merely due counts as busy, and a request may still wait in
  // the fake.
  bool idle() { return !translation().busy() && translator.waiting() == 0; }
  void finish() { ASSERT_TRUE(waitUntil([&] { return idle(); })); }
  // The key holds the language pair, so an empty result means that nothing is stored for this
  // pair; another pair may have a translation.
  std::string cached(const ContentBlock& block, std::string_view source = "en", std::string_view target = "zh-Hans") {
    auto found = store->translations().find(block.cacheKey(source, target));
    return found == store->translations().end() ? "" : found->second;
  }
  std::string titleKey(std::string_view source = "en", std::string_view target = "zh-Hans") {
    return TranslationPlanning::titleCacheKey(article.title, source, target);
  }
  std::size_t storedParagraphs() {
    std::size_t count = 0;
    // Adds 1 for each paragraph that has a translation from English to Chinese.
    for (const ContentBlock& block : *extraction.answer) count += !cached(block).empty();
    return count;
  }

  // The order of the members matters: the article is built from the feed, and destruction runs
  // upwards from the screen, so the fakes outlive whatever refers to them.
  Feed feed = makeFeed("https://example.com/feed.xml", "Example Feed");
  Article article = makeArticle(feed, "a1", "An English title", "<p>English paragraphs.</p>");
  // Answers "en" for any text but the two listed, which makes the paragraphs English whatever they
  // contain.
  FixedLanguageRecognizer recognizer{"en", {{"Un titre français", "fr"}, {"中文标题", "zh-Hans"}}};
  // The pairs that the fake can translate; others fail in preparation.
  FakeTranslationService translator{{{"en", "zh-Hans"}, {"fr", "zh-Hans"}, {"zh", "en"}}};
  FakeExtraction extraction;
  std::unique_ptr<LibraryStore> store;
  std::unique_ptr<Defaults> defaults;
  std::unique_ptr<AppSettings> settings;
  std::unique_ptr<ReaderScreenModel> screen;
};

TEST_F(ArticleTranslationTest, AutomaticStart) {
  const std::string original = L("原文阅读 · 译文按需开启");
  // Four paragraphs and no answers yet, because the run is held at its first request.
  const std::string counting = fillFormat(L("中文译文 %d / %d 段 · 本地缓存"), {"0", "4"});
  const std::string translate = L("翻译为中文");
  // In this table the button is offered only where a translation is possible but did not start by
  // itself: under the automatic policy for French, with the policy disabled, and with body
  // translation off. A run under way, the original mode, an article already in the interface
  // language and an unknown language show none.
  struct Case {
    const char* name;
    TranslationPolicy policy;
    std::optional<std::string> language;  // of the whole body
    InterfaceLanguage interface;
    bool translateBodies;
    ReadingMode mode;
    bool runs;
    std::string status;
    std::optional<std::string> button;
  } cases[] = {
      {"English, automatic", TranslationPolicy::automatic, "en", InterfaceLanguage::chinese, true,
       ReadingMode::bilingual, true, counting, std::nullopt},
      {"English, automatic, Chinese only", TranslationPolicy::automatic, "en", InterfaceLanguage::chinese, true,
       ReadingMode::chinese, true, counting, std::nullopt},
      {"French, automatic", TranslationPolicy::automatic, "fr", InterfaceLanguage::chinese, true,
       ReadingMode::bilingual, false, original, translate},
      {"French, always", TranslationPolicy::always, "fr", InterfaceLanguage::chinese, true, ReadingMode::bilingual,
       true, counting, std::nullopt},
      {"English, disabled", TranslationPolicy::disabled, "en", InterfaceLanguage::chinese, true,
       ReadingMode::bilingual, false, original, translate},
      {"English, body translation off", TranslationPolicy::always, "en", InterfaceLanguage::chinese, false,
       ReadingMode::bilingual, false, original, translate},
      {"English, original mode", TranslationPolicy::always, "en", InterfaceLanguage::chinese, true,
       ReadingMode::original, false, original, std::nullopt},
      {"Chinese under the Chinese interface", TranslationPolicy::always, "zh-Hans", InterfaceLanguage::chinese, true,
       ReadingMode::bilingual, false, L("中文文章 · 原文阅读"), std::nullopt},
      {"Chinese under the English interface", TranslationPolicy::automatic, "zh-Hant", InterfaceLanguage::english,
       true, ReadingMode::bilingual, true, counting, std::nullopt},
      {"unknown language", TranslationPolicy::always, std::nullopt, InterfaceLanguage::chinese, true,
       ReadingMode::bilingual, false, original, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.policy, paragraphs(4));
    translator.behaviour().manualStepping = true;  // a run stays under way
    settings->setInterfaceLanguage(c.interface);
    settings->setTranslateBodies(c.translateBodies);
    // Gives the same answer for any text, so the language of the title cannot differ from that of
    // the body. An empty language stands for text that was not recognized.
    FixedLanguageRecognizer body(c.language);
    // Built here and not by prepare(), which would pass the recognizer of the fixture.
    screen = std::make_unique<ReaderScreenModel>(article, *store, *settings, extraction.factory(), &translator, body);
    screen->setMode(c.mode);
    test::runLoopFor(std::chrono::milliseconds(0));
    runUntilComplete(screen->prepare());
    // A configuration is set exactly when a run is wanted, and it can be checked right after
    // preparation.
    EXPECT_EQ(translation().configuration().has_value(), c.runs);
    if (c.runs) {
      // The run itself starts later, from the loop, so the indicator has to be waited for.
      ASSERT_TRUE(waitUntil([&] { return screen->translationActive(); }));
    }
    const ArticleTranslation::ReadingLine line = translation().readingLine();
    EXPECT_EQ(line.status, c.status);
    EXPECT_EQ(line.button, c.button);
    EXPECT_EQ(line.spinner, c.runs);
    EXPECT_FALSE(line.shortNote) << "four paragraphs of 180 characters are too long for a summary";
    if (c.runs) {
      // The source is the tag as recognized, so Traditional Chinese stays "zh-Hant"; the target
      // follows the interface language.
      EXPECT_EQ(*translation().configuration(),
                (TranslationConfiguration{*c.language, c.interface == InterfaceLanguage::english ? "en" : "zh-Hans"}));
    }
    // The screen must go before `body`, which it refers to, and its going ends the run that still
    // waits for a step.
    screen.reset();
    translator.behaviour().manualStepping = false;
  }
}

TEST_F(ArticleTranslationTest, TitleFirstThenBatchesOfTwelveEachSavedAsItArrives) {
  test::ChangeCounter counter(*store);
  prepare();
  // Preparing may itself change the store; from here only the saves of the run count.
  counter.reset();
  std::vector<std::string> statuses;
  bool spinnerSeen = false;
  // Connected before the loop turns again, so the first status, 0 of 30, is not missed.
  auto watching = screen->signalChanged().connect([&] {
    const ArticleTranslation::ReadingLine line = translation().readingLine();
    // The signal also fires for changes that leave the status alone; repeats are skipped so that
    // the list holds one entry for each count.
    if (statuses.empty() || statuses.back() != line.status) statuses.push_back(line.status);
    spinnerSeen = spinnerSeen || line.spinner;
  });
  finish();
  watching.disconnect();

  using Call = FakeTranslationService::Call;
  const auto& calls = translator.calls();
  // One preparation, one request for the title and three batches. Asserted, because the lines
  // below index into the calls.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].kind, Call::Kind::prepare);
  EXPECT_EQ(calls[1].kind, Call::Kind::single);
  EXPECT_EQ(calls[1].requests.at(0).sourceText, article.title);
  std::vector<std::size_t> sizes;
  for (const auto& texts : translator.batchTexts()) sizes.push_back(texts.size());
  // 30 paragraphs in batches of at most 12: 12 + 12 + 6.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{12, 12, 6}));
  EXPECT_EQ(calls[2].requests.at(0), (TranslationRequest{extraction.answer->at(0).text, "b0"}));

  // The fake answers with the target language in brackets followed by the source text.
  EXPECT_EQ(store->translations().at(titleKey()), "[zh-Hans] " + article.title);
  EXPECT_EQ(storedParagraphs(), 30u);
  EXPECT_EQ(counter.saves(), 31) << "one save for the title and one for each paragraph";
  EXPECT_TRUE(spinnerSeen);
  // The count climbs one paragraph at a time from 0 to 30 of 30.
  std::vector<std::string> expected;
  for (int done = 0; done <= 30; ++done) {
    expected.push_back(fillFormat(L("中文译文 %d / %d 段 · 本地缓存"), {std::to_string(done), "30"}));
  }
  EXPECT_EQ(statuses, expected);
  const ArticleTranslation::ReadingLine line = translation().readingLine();
  EXPECT_FALSE(line.spinner);
  EXPECT_FALSE(line.button) << "nothing is missing";
  EXPECT_FALSE(screen->translationActive());

  // Everything is in the library file, and a fresh screen needs no run.
  store->waitForPendingWrite();
  // A second store reads the file itself, so equality shows that the translations were written and
  // are not just in memory. The write is done in the background and must be waited for first.
  LibraryStore reread(folder_);
  EXPECT_EQ(reread.translations(), store->translations());
  prepare();
  EXPECT_TRUE(screen->wantsTranslation());
  // Even an explicit start does nothing when neither title nor paragraph is missing.
  translation().startTranslation();
  EXPECT_FALSE(translation().configuration()) << "all cached: the page shows it, no run starts";
}

TEST_F(ArticleTranslationTest, AFailureKeepsWhatArrivedAndTheRetryAsksOnlyForTheRest) {
  // The first batch of twelve arrives whole and eight answers of the second, then the translator
  // fails.
  translator.behaviour().failAfterResponses = 20;
  prepare();
  finish();
  EXPECT_EQ(storedParagraphs(), 20u);
  EXPECT_EQ(screen->problem(), failureText(Kind::translatorEnded, "en", "zh-Hans"));
  ArticleTranslation::ReadingLine line = translation().readingLine();
  EXPECT_EQ(line.problem, screen->problem());
  // With part of the work done the button offers a retry, not a first translation.
  EXPECT_EQ(line.button, L("重试未完成段落"));
  EXPECT_FALSE(screen->translationActive());

  // The fake's list of calls keeps growing, so the calls of the retry are those from this index
  // on.
  const std::size_t before = translator.calls().size();
  translation().startTranslation();
  EXPECT_FALSE(screen->problem()) << "pressing the button clears the text";
  finish();
  std::vector<std::string> asked;
  for (std::size_t i = before; i < translator.calls().size(); ++i) {
    EXPECT_NE(translator.calls()[i].kind, FakeTranslationService::Call::Kind::single) << "the title is cached";
    // Collected across calls, so it does not matter how the ten are split into batches, but their
    // order does.
    for (const TranslationRequest& request : translator.calls()[i].requests) asked.push_back(*request.clientIdentifier);
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"b20", "b21", "b22", "b23", "b24", "b25", "b26", "b27", "b28", "b29"}));
  EXPECT_EQ(storedParagraphs(), 30u);
  EXPECT_FALSE(screen->problem());
  EXPECT_FALSE(translation().readingLine().button);
}

TEST_F(ArticleTranslationTest, ASupersededRunStoresNothingMore) {
  struct Case {
    const char* name;
    std::function<void()> supersede;
    // Deleting the article leaves the session to finish, but its later answers must not be stored.
    // The other three events cancel it.
    bool cancelsTheSession;
    bool clearsTheIndicator;  // a screen that goes away is not drawn again
  } cases[] = {
      {"the interface language changes",
       [this] { settings->setInterfaceLanguage(InterfaceLanguage::english); }, true, true},
      {"the mode becomes original", [this] { screen->setMode(ReadingMode::original); }, true,
       true},
      {"the article is deleted", [this] { store->deleteArticles({article.id}); }, false,
       false},
      {"the screen goes away", [this] { screen->disappear(); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(TranslationPolicy::automatic);
    translator.behaviour().manualStepping = true;
    translator.behaviour().failAfterResponses = 8;  // a failure after the event shows no text either
    prepare();
    // Stops in the middle of the first batch, so the run still has answers to come when the event
    // strikes.
    answer(6);  // prepare, the title, four paragraphs
    ASSERT_EQ(storedParagraphs(), 4u);
    ASSERT_TRUE(screen->translationActive());
    // A copy, to compare with after the remaining answers have been let through.
    const auto translations = store->translations();

    c.supersede();
    test::runLoopFor(std::chrono::milliseconds(0));  // the mode handler runs from the loop
    if (c.clearsTheIndicator) {
      EXPECT_FALSE(screen->translationActive()) << "the indicator goes at once";
    }
    while (translator.step()) test::runLoopFor(std::chrono::milliseconds(0));
    ASSERT_TRUE(waitUntil([&] { return !translation().busy(); }));
    test::runLoopFor(std::chrono::milliseconds(0));
    // A deletion is left out because it removes stored translations itself, so the copy taken
    // before could not match.
    if (c.cancelsTheSession) {
      EXPECT_EQ(translator.liveSessions(), 0u);
      EXPECT_EQ(store->translations(), translations);
    }
    // After the deletion none are left, and a late answer stored all the same would show up here.
    // The other cases keep exactly the four from before.
    EXPECT_EQ(storedParagraphs(), std::string(c.name) == "the article is deleted" ? 0u : 4u);
    EXPECT_FALSE(screen->problem());
    // True only for the screen that goes away: nothing draws it any more, so its indicator stays
    // as it was.
    EXPECT_EQ(screen->translationActive(), !c.clearsTheIndicator && std::string(c.name) == "the screen goes away")
        << "a superseded run leaves the indicator alone; one ended by a deletion clears it";
    EXPECT_FALSE(translation().readingLine().problem);
    screen.reset();
  }
}

TEST_F(ArticleTranslationTest, TheInterfaceLanguageDecidesAgainAndOriginalKeepsWhatWasShown) {
  translator.behaviour().manualStepping = true;
  prepare();
  // The preparation, the title and two paragraphs.
  answer(4);
  ASSERT_EQ(storedParagraphs(), 2u);

  // Original and back: the stored translations show at once, and a new run asks for the rest.
  screen->setMode(ReadingMode::original);
  test::runLoopFor(std::chrono::milliseconds(0));
  // Original mode withdraws the configuration, which cancels the run, yet the next line shows that
  // the article still counts as one to translate.
  EXPECT_FALSE(translation().configuration());
  EXPECT_TRUE(screen->wantsTranslation());
  EXPECT_EQ(translation().status(), L("原文阅读 · 译文按需开启")) << "even with translations stored";
  EXPECT_FALSE(translation().readingLine().button);
  screen->setMode(ReadingMode::bilingual);
  test::runLoopFor(std::chrono::milliseconds(0));
  EXPECT_TRUE(translation().configuration());
  // The count starts at 2, not 0, because it comes from the store and not from the progress of the
  // new run.
  EXPECT_EQ(translation().status(), fillFormat(L("中文译文 %d / %d 段 · 本地缓存"), {"2", "30"}));

  // An English article under the English interface: nothing to translate any more.
  settings->setInterfaceLanguage(InterfaceLanguage::english);
  // Checked without turning the loop, unlike after setMode(): a change of language takes effect
  // inside the call.
  EXPECT_FALSE(screen->wantsTranslation());
  EXPECT_FALSE(translation().configuration());
  EXPECT_EQ(translation().status(), L("中文文章 · 原文阅读"));
  // Manual stepping is still on and nobody steps, so this ends only because the cancelled run
  // withdraws its waiting request.
  finish();
  EXPECT_EQ(storedParagraphs(), 2u);
}

// Answers are matched to paragraphs by identifier, not by position, and identical texts share one
// request, since their cache keys are equal. An answer that cannot be matched is dropped without
// failing the run.
TEST_F(ArticleTranslationTest, BatchDefences) {
  struct Case {
    const char* name;
    std::vector<ContentBlock> body;
    // Chooses the identifier that the fake puts on its answer to a request; left empty, the answer
    // carries that of the request.
    std::function<std::optional<std::string>(const TranslationRequest&)> identifier;
    std::vector<std::vector<std::string>> asked;
    std::vector<std::string> translated;  // block ids with a translation afterwards
    bool button;                          // something is still missing
  } cases[] = {
      {"two identical paragraphs are asked for once and both show it",
       {{"b0", "p", "Same words.", SharedText(), std::nullopt},
        {"b1", "p", "Other words.", SharedText(), std::nullopt},
        {"b2", "p", "Same words.", SharedText(), std::nullopt}},
       {},
       {{"Same words.", "Other words."}},
       {"b0", "b1", "b2"},
       false},
      {"a response naming no block changes nothing",
       {{"b0", "p", "First.", SharedText(), std::nullopt}, {"b1", "p", "Second.", SharedText(), std::nullopt}},
       [](const TranslationRequest& r) { return r.sourceText == "First." ? std::optional<std::string>("b9") : r.clientIdentifier; },
       {{"First.", "Second."}},
       {"b1"},
       true},
      {"a response without an identifier changes nothing",
       {{"b0", "p", "First.", SharedText(), std::nullopt}, {"b1", "p", "Second.", SharedText(), std::nullopt}},
       [](const TranslationRequest& r) { return r.sourceText == "Second." ? std::nullopt : r.clientIdentifier; },
       {{"First.", "Second."}},
       {"b0"},
       true},
      {"a reordered batch lands on the right blocks",
       {{"b0", "p", "First.", SharedText(), std::nullopt}, {"b1", "p", "Second.", SharedText(), std::nullopt}},
       {},
       {{"First.", "Second."}},
       {"b0", "b1"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(TranslationPolicy::automatic, c.body);
    translator.behaviour().identifier = c.identifier;
    translator.behaviour().reverseBatches = std::string(c.name).starts_with("a reordered");
    // The fake is shared by all cases and keeps its batches, so those of earlier cases are cut off
    // before comparing.
    const std::size_t before = translator.batchTexts().size();
    prepare();
    finish();
    std::vector<std::vector<std::string>> asked = translator.batchTexts();
    asked.erase(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(asked, c.asked);
    std::vector<std::string> translated;
    for (const ContentBlock& block : c.body) {
      if (!cached(block).empty()) {
        translated.push_back(block.id);
        // Compares the text and not just its presence: in the reversed batch a match by position
        // would store "Second." under the key of "First.".
        EXPECT_EQ(cached(block), "[zh-Hans] " + block.text);
      }
    }
    EXPECT_EQ(translated, c.translated);
    // A dropped answer is no failure: no text appears, and only the button tells that a paragraph
    // is still missing.
    EXPECT_FALSE(screen->problem());
    EXPECT_EQ(translation().readingLine().button.has_value(), c.button);
    // Counts paragraphs, not requests: with two equal texts out of three, two requests bring the
    // status to 3 of 3.
    const std::size_t candidates = c.body.size();
    EXPECT_EQ(translation().status(), fillFormat(L("中文译文 %d / %d 段 · 本地缓存"),
                                                 {std::to_string(c.translated.size()), std::to_string(candidates)}));
    screen.reset();
  }
}

TEST_F(ArticleTranslationTest, AnUnsupportedPairIsAFailedPreparationAndThePageStaysOriginal) {
  // This translator knows only Spanish to English, so the pair "en" to "zh-Hans" fails at
  // preparation.
  FakeTranslationService english(std::vector<TranslationConfiguration>{{"es", "en"}});
  screen = std::make_unique<ReaderScreenModel>(article, *store, *settings, extraction.factory(), &english, recognizer);
  runUntilComplete(screen->prepare());
  // Both conditions are needed, as the text may appear while the run is still ending.
  ASSERT_TRUE(waitUntil([&] { return screen->problem().has_value() && !screen->translation().busy(); }));
  const std::string expected = failureText(Kind::unsupportedPair, "en", "zh-Hans");
  // `expected` comes from the same functions that the screen may use; this line checks
  // independently that the message really names the two languages.
  EXPECT_NE(expected.find("本机无法将英语译为中文。"), std::string::npos) << expected;
  const ArticleTranslation::ReadingLine line = translation().readingLine();
  EXPECT_EQ(line.problem, expected);
  EXPECT_EQ(line.button, L("重试未完成段落"));
  // The chosen mode is bilingual, but with nothing translated the page falls back to the original.
  EXPECT_EQ(screen->pageMode(), ReadingMode::original) << "the article stays readable";
  EXPECT_TRUE(store->translations().empty());
  // After the failed preparation neither the title nor any paragraph is asked for.
  ASSERT_EQ(english.calls().size(), 1u);
  EXPECT_EQ(english.calls()[0].kind, FakeTranslationService::Call::Kind::prepare);
  // The screen refers to the local translator and must go before it.
  screen.reset();
}

TEST_F(ArticleTranslationTest, ASwitchBetweenBilingualAndChineseRunsAgainWithoutLosingTheIndicator) {
  translator.behaviour().manualStepping = true;
  prepare();
  // Nine answers of the first batch are still outstanding when the mode changes.
  answer(5);  // prepare, the title, three paragraphs
  ASSERT_EQ(storedParagraphs(), 3u);
  ASSERT_TRUE(screen->translationActive());
  // Every change of the indicator from here on, with the number of sessions made by then.
  std::vector<std::pair<bool, std::size_t>> indicator;
  // Starts as true, which was asserted just above, so that only real changes are recorded.
  bool last = true;
  auto watching = screen->signalChanged().connect([&] {
    if (screen->translationActive() == last) return;
    last = screen->translationActive();
    indicator.emplace_back(last, translator.sessionsMade());
  });

  screen->setMode(ReadingMode::chinese);
  // A second session with a waiting request means that the new run has begun and is held at its
  // first step.
  ASSERT_TRUE(waitUntil([&] { return translator.sessionsMade() == 2 && translator.waiting() > 0; }));
  EXPECT_EQ(translator.liveSessions(), 1u) << "the cancelled run has returned before the new one starts";
  EXPECT_TRUE(screen->translationActive());
  // Turning stepping off does not release the request already waiting, so one more step does; the
  // rest then flows freely.
  translator.behaviour().manualStepping = false;
  translator.step();
  finish();
  watching.disconnect();
  EXPECT_EQ(storedParagraphs(), 30u);
  EXPECT_FALSE(screen->translationActive());
  EXPECT_FALSE(screen->problem()) << "a cancellation shows nothing";
  // The first run clears the indicator as it returns, before the second one starts; the second
  // one keeps it until it ends.
  EXPECT_EQ(indicator, (std::vector<std::pair<bool, std::size_t>>{{false, 1}, {true, 2}, {false, 2}}));
  // The new run asked only for what the first had not stored.
  std::vector<std::size_t> sizes;
  for (const auto& texts : translator.batchTexts()) sizes.push_back(texts.size());
  // The first 12 is the batch that was cut short after three answers. The remaining 27 follow as
  // 12 + 12 + 3, so the nine lost answers are asked for again.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{12, 12, 12, 3}));
}

TEST_F(ArticleTranslationTest, ShortContentNote) {
  const std::string note = L("源内内容较短，可能仅为摘要。可从右上角打开原网页。");
  struct Case {
    std::size_t characters;
    // The limit is 600 characters, which itself no longer counts as short.
    bool shortNote;
  } cases[] = {{599, true}, {600, false}};
  for (const Case& c : cases) {
    // Han characters: one character is three bytes, and the count is of characters.
    std::string text;
    for (std::size_t i = 0; i < c.characters; ++i) text += "字";
    // Byte 300 is the end of the hundredth character, so the split breaks none. The two paragraphs
    // are counted together, but the "pre" block is not: its four letters would lift 599 to 603 and
    // the note would vanish.
    open(TranslationPolicy::disabled, {{"b0", "p", text.substr(0, 300), SharedText(), std::nullopt},
                                       {"b1", "pre", "code", SharedText(), std::nullopt},
                                       {"b2", "p", text.substr(300), SharedText(), std::nullopt}});
    // The note depends on the body alone, so both modes must agree; the disabled policy keeps any
    // run from starting.
    for (ReadingMode mode : {ReadingMode::bilingual, ReadingMode::original}) {
      prepare(mode);
      EXPECT_EQ(translation().readingLine().shortNote.has_value(), c.shortNote) << c.characters;
      if (c.shortNote) {
        EXPECT_EQ(translation().readingLine().shortNote, note);
      }
    }
  }
}

}  // namespace
}  // namespace vennic
