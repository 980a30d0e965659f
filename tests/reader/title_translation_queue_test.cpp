/*
 * Tests how the queue turns a listing's foreign titles into stored translations, one language pair
 * at a time, and what starts, stops or restarts a run. library() writes a library to disk and
 * builds a store and a queue over it; show() then hands over the listing and brings the slot on
 * screen. A fake translator answers from the main loop, or one answer per step() under
 * manualStepping, so a test can change things in the middle of a batch. Results are read from the
 * store, the strip and the translator's record of calls.
 */
#include "reader/title_translation_queue.h"

#include <gtest/gtest.h>

#include <map>

#include "library/localization.h"
#include "library/store_test_support.h"
#include "platform/fake_translation_service.h"
#include "platform/fixed_language_recognizer.h"
#include "reader/text_format.h"
#include "reader/translation_error_description.h"
#include "reader/translation_planning.h"
#include "wait_until.h"

namespace vennic {
namespace {

using Kind = TranslationError::Kind;
using test::makeArticle;
using test::makeFeed;

// Runs the callbacks that are ready on the default main context and returns without blocking once
// none is. It does not wait for work that becomes ready later; waitUntil() is for that.
void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// The strip's caption while `count` titles remain. It goes through the same lookup and format
// helpers as other interface texts, with the number passed as a string.
std::string left(std::size_t count) { return fillFormat(L("正在翻译标题 · 剩余 %d 条"), {std::to_string(count)}); }

// Titles whose language the recognizer knows from their first word: "Noticia" Spanish, "Nouvelle"
// French, "News" English. The interface is English unless a test says otherwise; texts in Chinese.
class TitleTranslationQueueTest : public test::StoreTest {
 protected:
  // The base comes first because the defaults file lives in the folder_ it provides. English is
  // set explicitly, so the target language of a run is "en" from the start.
  void SetUp() override {
    StoreTest::SetUp();
    defaults = std::make_unique<Defaults>(folder_ + "/defaults.ini");
    settings = std::make_unique<AppSettings>(*defaults);
    settings->setInterfaceLanguage(InterfaceLanguage::english);
  }
  // Takes things down in the reverse order of their making: the queue was built over the store and
  // the settings, and the settings over the defaults. The recognizer stays until the fixture
  // itself goes, so it outlives the store and queue that were given it.
  void TearDown() override {
    queue.reset();
    store.reset();
    settings.reset();
    defaults.reset();  // writes its file before the folder goes
    StoreTest::TearDown();
  }

  // A library of the two subscriptions holding `spanish`, `french` and `english` titles, listed in
  // that order unless `order` interleaves them, and a queue over the whole list.
  void library(int spanish, int french = 0, int english = 0) {
    // A test may call this more than once. The old queue and store go before the recognizer they
    // were given is replaced below, the queue first because it was built over the store.
    queue.reset();
    store.reset();
    listed.clear();
    std::map<std::string, std::optional<std::string>, std::less<>> languages;
    // Adds one title to the listing and tells the recognizer its language. The id is the word and
    // number joined, "Noticia3", while the title has a space, "Noticia 3".
    const auto add = [&](const Feed& feed, const std::string& word, const char* language, int i) {
      const std::string title = word + " " + std::to_string(i);
      languages[title] = language;
      listed.push_back(makeArticle(feed, word + std::to_string(i), title));
    };
    for (int i = 0; i < spanish; ++i) add(always, "Noticia", "es", i);
    for (int i = 0; i < french; ++i) add(always, "Nouvelle", "fr", i);
    for (int i = 0; i < english; ++i) add(automatic, "News", "en", i);
    recognizer = std::make_unique<FixedLanguageRecognizer>(std::nullopt, std::move(languages));
    // The files must be on disk before the store is opened on the same folder.
    writeLibrary({always, automatic}, listed);
    store = std::make_unique<LibraryStore>(folder_);
    store->setLanguageRecognizer(*recognizer);
    queue = std::make_unique<TitleTranslationQueue>(*store, *settings, &translator, *recognizer);
  }
  // The listing handed on, and the slot on screen.
  void show(bool paused = false) {
    // The queue gets a copy of the list, so a test can change `listed` freely: the queue learns of
    // it only through another update().
    queue->update(std::make_shared<const std::vector<Article>>(listed), paused);
    queue->appear();
  }
  void finish() {
    // Idle means that no run is busy and no answer is held back. The check after drain() catches a
    // queue that starts another run as soon as the last one has ended.
    ASSERT_TRUE(waitUntil([&] { return !queue->busy() && translator.waiting() == 0; }));
    drain();
    ASSERT_FALSE(queue->busy()) << "nothing starts again";
  }
  // Releases `count` answers one by one, waiting for each to be asked for. A run's first answer is
  // for its prepare call, so answer(4) on a new run stores three titles.
  void answer(int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(waitUntil([&] { return translator.waiting() > 0; }));
      translator.step();
    }
    drain();
  }
  // Back to answers from the loop, the waiting ones first.
  void resumeAnswers() {
    // Draining after each step lets the run handle that answer before the next one is released.
    // The loop ends when step() finds nothing waiting.
    translator.behaviour().manualStepping = false;
    while (translator.step()) drain();
  }
  // Looks the title up for the current interface language, so a translation made for another one
  // does not count.
  std::optional<std::string> translated(const Article& article) {
    return store->translatedTitle(article, settings->localeIdentifier());
  }
  std::size_t translatedCount() {
    std::size_t count = 0;
    for (const Article& article : listed) count += translated(article).has_value();
    return count;
  }
  // Covers every batch since the translator was made, so batches of stopped or failed runs stay in
  // front of those of later runs.
  std::vector<std::size_t> batchSizes() {
    std::vector<std::size_t> sizes;
    for (const auto& texts : translator.batchTexts()) sizes.push_back(texts.size());
    return sizes;
  }

  Feed always = makeFeed("https://es.example/feed", "Noticias", TranslationPolicy::always);
  Feed automatic = makeFeed("https://en.example/feed", "News", TranslationPolicy::automatic);
  std::vector<Article> listed;
  // The only pairs this translator offers. With a Chinese interface just Spanish can be
  // translated; nothing leads from French or English to Chinese. Declared before the queue, it is
  // also destroyed after it.
  FakeTranslationService translator{{{"es", "en"}, {"fr", "en"}, {"es", "zh-Hans"}}};
  std::unique_ptr<FixedLanguageRecognizer> recognizer;
  std::unique_ptr<Defaults> defaults;
  std::unique_ptr<AppSettings> settings;
  std::unique_ptr<LibraryStore> store;
  std::unique_ptr<TitleTranslationQueue> queue;
};

TEST_F(TitleTranslationQueueTest, TwentyFiveTitlesGoAsTwelveTwelveAndOneWhileTheStripCountsDown) {
  library(25);
  test::ChangeCounter counter(*store);
  std::vector<std::string> captions;
  // Connected before show() so that the first caption is caught too. Repeats in a row are dropped,
  // because a change signal need not mean a new caption.
  queue->signalChanged().connect([&] {
    const TitleTranslationQueue::Strip strip = queue->strip();
    if (strip.shown && (captions.empty() || captions.back() != strip.caption)) captions.push_back(strip.caption);
  });
  show();
  // Read before the loop has run: the configuration and the batch are set within show() itself.
  // batch() holds all 25 titles of the pair; the cut into requests of twelve comes later.
  EXPECT_EQ(queue->configuration(), (TranslationConfiguration{"es", "en"}));
  EXPECT_EQ(queue->batch().size(), 25u);
  finish();

  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{12, 12, 1}));
  EXPECT_EQ(translator.batchTexts()[0][0], "Noticia 0");
  EXPECT_EQ(translatedCount(), 25u);
  EXPECT_EQ(translated(listed[3]), "[en] Noticia 3");
  EXPECT_EQ(counter.saves(), 25) << "one save per title";
  std::vector<std::string> expected;
  // Counts from 25 down to 0, so 26 captions: the strip is still shown at zero and hides only when
  // the run ends.
  for (int count = 25; count >= 0; --count) expected.push_back(left(static_cast<std::size_t>(count)));
  EXPECT_EQ(captions, expected);
  EXPECT_FALSE(queue->strip().shown) << "hidden once the run ended";
  EXPECT_EQ(translator.sessionsMade(), 1u);
  EXPECT_EQ(translator.liveSessions(), 0u) << "no pipeline outlives its run";

  // Writing happens in the background, so the second store may read the folder only after the
  // pending write is done.
  store->waitForPendingWrite();
  LibraryStore reread(folder_);
  EXPECT_EQ(reread.translations(), store->translations());
}

TEST_F(TitleTranslationQueueTest, ThePairOfTheFirstListedTitleRunsFirstThenTheNext) {
  library(2, 3);
  // Turns Noticia 0, 1, Nouvelle 0, 1, 2 into Nouvelle 0, 1, 2, Noticia 0, 1. The French pair must
  // now come first, with one prepare and one batch per pair.
  std::rotate(listed.begin(), listed.begin() + 2, listed.end());  // French first
  show();
  finish();
  std::vector<std::string> order;
  for (const auto& call : translator.calls()) {
    order.push_back(std::string(call.kind == FakeTranslationService::Call::Kind::prepare ? "prepare " : "batch ") +
                    call.pair.sourceLanguage);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"prepare fr", "batch fr", "prepare es", "batch es"}));
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{3, 2}));
  EXPECT_EQ(translatedCount(), 5u);
}

TEST_F(TitleTranslationQueueTest, PausedStopsTheRunAndHidesTheStrip) {
  library(20);
  show(true);
  drain();
  EXPECT_FALSE(queue->configuration());
  EXPECT_FALSE(queue->strip().shown);
  EXPECT_TRUE(translator.calls().empty());

  translator.behaviour().manualStepping = true;
  queue->update(std::make_shared<const std::vector<Article>>(listed), false);
  answer(4);  // prepare and three titles
  EXPECT_TRUE(queue->active());
  EXPECT_TRUE(queue->strip().shown);
  // Pauses with nine of the first twelve titles unanswered. The state clears at once, before the
  // loop runs; the late answers are then released to show that they are not stored.
  queue->update(std::make_shared<const std::vector<Article>>(listed), true);
  EXPECT_FALSE(queue->configuration());
  EXPECT_TRUE(queue->batch().empty());
  EXPECT_FALSE(queue->strip().shown);
  while (translator.step()) drain();
  ASSERT_TRUE(waitUntil([&] { return !queue->busy(); }));
  EXPECT_EQ(translatedCount(), 3u) << "a stopped run stores nothing more";
  EXPECT_FALSE(queue->problem()) << "stopping is no failure";

  translator.behaviour().manualStepping = false;
  queue->update(std::make_shared<const std::vector<Article>>(listed), false);
  finish();
  EXPECT_EQ(translatedCount(), 20u);
  // The first 12 is the stopped run's request. Three of its titles were stored, so 17 of the 20
  // remain and go as 12 and 5.
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{12, 12, 5})) << "the rest only";
}

TEST_F(TitleTranslationQueueTest, AFailureKeepsWhatArrivedAndRetryTranslatesTheRest) {
  library(12);
  // The only batch holds twelve titles and breaks off after seven answers, which leaves five for
  // the retry.
  translator.behaviour().failAfterResponses = 7;
  show();
  finish();
  EXPECT_EQ(translatedCount(), 7u);
  const std::string problem = fillFormat(L("标题暂未译完，原文可读。%@"),
                                         {translationErrorDescription({Kind::translatorEnded, "es", "en"})});
  EXPECT_EQ(queue->problem(), problem);
  TitleTranslationQueue::Strip strip = queue->strip();
  EXPECT_TRUE(strip.shown);
  EXPECT_FALSE(strip.spinner);
  EXPECT_EQ(strip.caption, problem);
  EXPECT_TRUE(strip.retry);

  queue->retry();
  EXPECT_FALSE(queue->problem()) << "pressing it clears the text";
  finish();
  EXPECT_EQ(translatedCount(), 12u);
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{12, 5}));
  EXPECT_FALSE(queue->strip().shown);
}

TEST_F(TitleTranslationQueueTest, AFailureOfASupersededRunShowsNothing) {
  library(12);
  translator.behaviour().manualStepping = true;
  translator.behaviour().failAfterResponses = 2;
  show();
  answer(3);  // prepare and two titles
  // The failure must be waiting before it is released, and there must be no drain() between that
  // step and the update below: the old run would then read its failure while still current, and
  // the problem would be shown rightly.
  ASSERT_TRUE(waitUntil([&] { return translator.waiting() > 0; }));
  translator.step();  // the failure, which the run reads from the loop
  listed.pop_back();  // the list changes first
  queue->update(std::make_shared<const std::vector<Article>>(listed), false);
  resumeAnswers();
  finish();
  EXPECT_FALSE(queue->problem());
  EXPECT_EQ(translatedCount(), 11u) << "the new run translated the new list";
}

// An answer is matched to its title by identifier. When none matches, the titles stay pending, and
// a queue that simply went on while titles were pending would open sessions without end.
TEST_F(TitleTranslationQueueTest, ARunThatStoresNothingEndsTheQueue) {
  struct Case {
    const char* name;
    std::function<std::optional<std::string>(const TranslationRequest&)> identifier;
  } cases[] = {
      {"no identifiers", [](const TranslationRequest&) { return std::nullopt; }},
      {"unknown identifiers", [](const TranslationRequest&) { return std::optional<std::string>("nobody"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The translator is shared by both cases and its count keeps growing, so each case measures
    // from its own start.
    const std::size_t before = translator.sessionsMade();
    library(3);
    translator.behaviour().identifier = c.identifier;
    show();
    finish();
    EXPECT_EQ(translator.sessionsMade(), before + 1) << "no session after session";
    EXPECT_EQ(translatedCount(), 0u);
    EXPECT_EQ(queue->pending().size(), 3u) << "the titles wait";
    EXPECT_FALSE(queue->strip().shown);

    // They go again with the next change of the listing.
    translator.behaviour().identifier = {};
    listed.pop_back();
    queue->update(std::make_shared<const std::vector<Article>>(listed), false);
    finish();
    EXPECT_EQ(translator.sessionsMade(), before + 2);
    EXPECT_EQ(translatedCount(), 2u);
  }
}

TEST_F(TitleTranslationQueueTest, AResponseForAnArticleThatLeftTheLibraryIsDropped) {
  library(3);
  translator.behaviour().manualStepping = true;
  show();
  answer(2);  // prepare and the first title
  // The listing is not updated, so the deleted article's request is still in the running batch and
  // its answer does arrive. The cache is checked by key below, because the article itself is gone
  // from the store.
  store->deleteArticles({listed[1].id});
  resumeAnswers();
  finish();
  EXPECT_TRUE(translated(listed[0]));
  EXPECT_FALSE(store->translations().contains(TranslationPlanning::titleCacheKey(listed[1].title, "es", "en")));
  EXPECT_TRUE(translated(listed[2]));
}

TEST_F(TitleTranslationQueueTest, TitlesOfAPairThatCannotBeTranslatedAreNeverRequested) {
  settings->setInterfaceLanguage(InterfaceLanguage::chinese);
  library(2, 2, 3);  // Spanish translates into Chinese; French and English do not
  // Puts a pair that is not offered at the head of the list: the queue must pass over it and still
  // reach the Spanish titles. The skipped titles do not count as pending either.
  std::reverse(listed.begin(), listed.end());  // the English titles first
  show();
  finish();
  for (const auto& call : translator.calls()) EXPECT_EQ(call.pair.sourceLanguage, "es");
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{2}));
  EXPECT_FALSE(queue->problem());
  EXPECT_TRUE(queue->pending().empty());
  EXPECT_EQ(translatedCount(), 2u);
}

// The cases run in order on one library, each starting from what the one before left behind. A
// stored translation must not restart the queue, since a run stores one for each title and would
// interrupt itself.
TEST_F(TitleTranslationQueueTest, WhatRestartsTheQueue) {
  library(2);
  show();
  finish();
  const std::string first = queue->revision();
  const std::size_t sessions = translator.sessionsMade();
  struct Case {
    const char* name;
    std::function<void()> change;
    bool restarts;
  } cases[] = {
      {"a stored translation", [&] { store->storeTranslation("some key", "text"); }, false},
      {"a read flag", [&] {
         listed[0].isRead = !listed[0].isRead;
         queue->update(std::make_shared<const std::vector<Article>>(listed), false);
       }, false},
      {"a retitled article", [&] {
         listed[0].title += " (corrected)";
         queue->update(std::make_shared<const std::vector<Article>>(listed), false);
       }, true},
      {"a policy", [&] { store->setPolicy(automatic.id, TranslationPolicy::disabled); }, true},
      {"the interface language", [&] { settings->setInterfaceLanguage(InterfaceLanguage::chinese); }, true},
  };
  std::string last = first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both values are compared right after the change, before the loop runs, so a restart has to
    // be scheduled within the change itself. finish() then brings the queue to rest for the next
    // case.
    const Uuid generation = queue->generation();
    c.change();
    EXPECT_EQ(queue->revision() != last, c.restarts);
    EXPECT_EQ(queue->generation() != generation, c.restarts) << "schedule() ran";
    last = queue->revision();
    finish();
  }
  // The switch to Chinese alone calls for a new session, as the Spanish titles then need another
  // target language.
  EXPECT_GT(translator.sessionsMade(), sessions);
}

TEST_F(TitleTranslationQueueTest, TheSlotGoingAwayStopsTheRunAndItsComingBackStartsOne) {
  library(5);
  translator.behaviour().manualStepping = true;
  show();
  answer(2);
  ASSERT_TRUE(queue->active());
  queue->disappear();
  EXPECT_FALSE(queue->active());
  EXPECT_FALSE(queue->configuration());
  while (translator.step()) drain();
  ASSERT_TRUE(waitUntil([&] { return !queue->busy(); }));
  EXPECT_EQ(translatedCount(), 1u);
  // A list change while the slot is away schedules nothing.
  listed.pop_back();
  // The queue keeps the shorter list although it starts nothing. appear() then works from it: of
  // its four titles one was stored before the slot went away, and three are translated now.
  queue->update(std::make_shared<const std::vector<Article>>(listed), false);
  drain();
  EXPECT_FALSE(queue->busy());
  resumeAnswers();
  queue->appear();
  finish();
  EXPECT_EQ(translatedCount(), 4u);
}

}  // namespace
}  // namespace vennic
