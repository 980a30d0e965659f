// The planner without a display or a translator: a fixed recognizer stands in for CLD2.
#include "reader/translation_planning.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "library/digest.h"
#include "library/language_routing.h"
#include "platform/fixed_language_recognizer.h"

namespace vennic {
namespace {

// Built on first use and then shared by reference. A text missing from the table, such as "12345
// ?!", has no language, so a sentence reworded in a case must be reworded here too.
const FixedLanguageRecognizer& recognizer() {
  static const FixedLanguageRecognizer fixed(std::nullopt, {
                                                               {"Hello there, friend.", "en"},
                                                               {"A second English paragraph.", "en"},
                                                               {"这是一段中文。", "zh-Hans"},
                                                               {"Bonjour tout le monde.", "fr"},
                                                               {"Hola a todos.", "es"},
                                                           });
  return fixed;
}

// The kind decides whether the planner considers a block at all: the cases pass "pre" and "image"
// to get blocks that are skipped although their text could be translated.
ContentBlock block(std::string id, std::string text, std::string kind = "p") {
  return ContentBlock{std::move(id), std::move(kind), std::move(text), SharedText(), std::nullopt};
}

TEST(TranslationPlanning, paragraphPlans) {
  const ContentBlock english = block("e1", "Hello there, friend.");
  const ContentBlock english2 = block("e2", "A second English paragraph.");
  const ContentBlock again = block("e3", "Hello there, friend.");
  const ContentBlock chinese = block("c1", "这是一段中文。");
  const ContentBlock french = block("f1", "Bonjour tout le monde.");
  const ContentBlock unknown = block("u1", "12345 ?!");
  struct Case {
    const char* name;
    std::vector<ContentBlock> blocks;
    // The source is the language of the whole article; single paragraphs may be in another one.
    std::string source, target;
    std::vector<std::string> cachedTexts;  // cached under source > target
    std::vector<std::string> plan;         // block ids
  } cases[] = {
      {"an article in the target language plans nothing, even its English paragraphs",
       {english, chinese}, "zh-Hant", "zh-Hans", {}, {}},
      {"a repeated text is planned once", {english, english2, again}, "en", "zh-Hans", {}, {"e1", "e2"}},
      {"blank, code and image blocks are never planned",
       {block("b", " \n\t "), block("p", "Hello there, friend.", "pre"), block("i", "Hello there, friend.", "image"),
        english2},
       "en", "zh-Hans", {}, {"e2"}},
      {"a quotation in the target language is left out, the paragraphs around it are not",
       {english, chinese, english2}, "en", "zh-Hans", {}, {"e1", "e2"}},
      {"a paragraph of no known language is planned", {unknown}, "en", "zh-Hans", {}, {"u1"}},
      {"a cached paragraph is left out", {english, english2}, "en", "zh-Hans", {"Hello there, friend."}, {"e2"}},
      {"a fully cached article plans nothing", {english, again}, "en", "zh-Hans", {"Hello there, friend."}, {}},
      {"the cache is keyed by the article's language, not the paragraph's own",
       {french, english}, "en", "zh-Hans", {"Bonjour tout le monde."}, {"e1"}},
      {"an article of no known language still plans", {french, english}, "und", "en", {}, {"f1"}},
      {"into English", {french, english, chinese}, "fr", "en", {}, {"f1", "c1"}},
      {"no blocks", {}, "en", "zh-Hans", {}, {}},
  };
  for (const Case& c : cases) {
    TranslationPlanning::Cache cache;
    // No block in the cases has the id "x", so a hit shows that the key rests on text and
    // languages, not on the id. With source en the French sentence is stored under en > zh-Hans,
    // and f1 must be found there although the recognizer calls it fr.
    for (const std::string& text : c.cachedTexts) cache[block("x", text).cacheKey(c.source, c.target)] = "cached";
    std::vector<std::string> planned;
    for (const ContentBlock& b : TranslationPlanning::body(c.blocks, c.source, cache, c.target, recognizer())) {
      planned.push_back(b.id);
    }
    // Comparing vectors checks the order too: a plan keeps the article's order, and of two equal
    // texts the first block, e1 rather than e3, is the one planned.
    EXPECT_EQ(planned, c.plan) << c.name;
  }
}

// Each Listing draws its own random ids, so articles and feeds must come from the same object, or
// no article finds its subscription.
struct Listing {
  Feed automatic{Uuid::random(), *Url::parse("https://a.example/feed"), "A", TranslationPolicy::automatic};
  Feed always{Uuid::random(), *Url::parse("https://b.example/feed"), "B", TranslationPolicy::always};
  Feed disabled{Uuid::random(), *Url::parse("https://c.example/feed"), "C", TranslationPolicy::disabled};
  // Left out of feeds(), so an article with its id has no subscription. Its policy is always, so
  // the empty plan can only come from the missing feed.
  Feed gone{Uuid::random(), *Url::parse("https://d.example/feed"), "D", TranslationPolicy::always};

  std::vector<Feed> feeds() const { return {automatic, always, disabled}; }
  Article article(const Feed& feed, std::string id, std::string title) const {
    return Article{std::move(id), feed.id, std::move(title), std::nullopt, std::nullopt, SharedText()};
  }
};

TEST(TranslationPlanning, titlePlans) {
  const Listing l;
  using Jobs = std::vector<std::pair<std::string, std::string>>;  // article id, source language
  struct Case {
    const char* name;
    std::vector<Article> articles;
    std::string target;
    std::vector<std::string> cachedTitles;  // cached under the title's own source > target
    Jobs jobs;
  } cases[] = {
      {"a title whose subscription is gone is never planned",
       {l.article(l.gone, "g", "Hello there, friend.")}, "zh-Hans", {}, {}},
      {"a disabled subscription plans no title, whatever its language",
       {l.article(l.disabled, "d1", "Hello there, friend."), l.article(l.disabled, "d2", "Hola a todos.")},
       "zh-Hans", {}, {}},
      {"automatic: English into Chinese, not French",
       {l.article(l.automatic, "a1", "Hello there, friend."), l.article(l.automatic, "a2", "Bonjour tout le monde.")},
       "zh-Hans", {}, {{"a1", "en"}}},
      {"always: French too, with the language the title rule gives it",
       {l.article(l.always, "b1", "Bonjour tout le monde."), l.article(l.always, "b2", "Hola a todos.")},
       "zh-Hans", {}, {{"b1", "fr"}, {"b2", "es"}}},
      {"automatic into English: a Chinese title, not an English one",
       {l.article(l.automatic, "a1", "这是一段中文。"), l.article(l.automatic, "a2", "Hello there, friend.")},
       "en", {}, {{"a1", "zh-Hans"}}},
      {"a Chinese title is never translated into Chinese",
       {l.article(l.always, "b1", "这是一段中文。")}, "zh-Hans", {}, {}},
      {"the same title in the same language gives one job, for the first article",
       {l.article(l.always, "b1", "Hola a todos."), l.article(l.automatic, "a1", "Hello there, friend."),
        l.article(l.always, "b2", "Hola a todos.")},
       "en", {}, {{"b1", "es"}}},
      {"a blank title gives no job", {l.article(l.always, "b1", " \n ")}, "zh-Hans", {}, {}},
      {"a title of no known language gives no job", {l.article(l.always, "b1", "12345 ?!")}, "zh-Hans", {}, {}},
      {"a cached title gives no job",
       {l.article(l.always, "b1", "Hola a todos."), l.article(l.always, "b2", "Bonjour tout le monde.")},
       "en", {"Hola a todos."}, {{"b2", "fr"}}},
      {"no articles", {}, "zh-Hans", {}, {}},
  };
  for (const Case& c : cases) {
    TranslationPlanning::Cache cache;
    for (const std::string& title : c.cachedTitles) {
      const auto source = LanguageRouting::titleSource(title, c.target, recognizer());
      cache[TranslationPlanning::titleCacheKey(title, *source, c.target)] = "cached";
    }
    Jobs jobs;
    for (const TitleJob& job : TranslationPlanning::titles(c.articles, l.feeds(), cache, c.target, recognizer())) {
      EXPECT_EQ(job.targetLanguage, c.target);
      // The job and the planner's lookup must agree on the key; a result stored under another one
      // would be missed by the next plan and the title translated again.
      EXPECT_EQ(job.cacheKey(), TranslationPlanning::titleCacheKey(job.article.title, job.sourceLanguage, c.target));
      jobs.emplace_back(job.id(), job.sourceLanguage);
    }
    EXPECT_EQ(jobs, c.jobs) << c.name;
  }
  EXPECT_TRUE(TranslationPlanning::titles({}, {}, {}, "en", recognizer()).empty());
}

TEST(TranslationPlanning, theTitleKeyIsTheCacheKeyOfATitleBlock) {
  EXPECT_EQ(TranslationPlanning::titleCacheKey(" Hola ", "es", "en"),
            ContentBlock({"title", "h1", " Hola ", SharedText(), std::nullopt}).cacheKey("es", "en"));
  // Pins the exact string that is hashed. A change to the prefix, the separators or the order
  // gives each title a new key, and translations kept under the old one are no longer found.
  EXPECT_EQ(TranslationPlanning::titleCacheKey("Hola", "es", "en"), digest("apple-system-v1|es|en|Hola"));
}

TEST(TranslationPlanning, aRememberedPlanIsTheSameAndAsksTheRecognizerNoMore) {
  const FixedLanguageRecognizer counting(std::nullopt, {{"Hello there, friend.", "en"}, {"Hola a todos.", "es"}});
  const Listing l;
  const std::vector<Article> articles = {l.article(l.always, "b1", "Hola a todos."),
                                         l.article(l.automatic, "a1", "Hello there, friend."),
                                         l.article(l.always, "b2", "Hola a todos.")};
  const std::vector<ContentBlock> blocks = {block("e1", "Hello there, friend."), block("s1", "Hola a todos.")};
  TranslationPlanning::Cache cache;
  TitleLanguages memo(counting);
  BlockLanguages blockLanguages(counting);
  // Fills the memo. Three articles with two distinct titles give two jobs, b1 from es and a1 from
  // en.
  const auto firstTitles = TranslationPlanning::titles(articles, l.feeds(), cache, "zh-Hans", memo);
  const auto firstBody = TranslationPlanning::body(blocks, "en", cache, "zh-Hans", blockLanguages);
  const std::size_t asked = counting.asked().size();
  // Caches b1's title under es > zh-Hans. The next title plans must drop it, so the memo may
  // remember languages but not finished plans. The body plan stays the same: s1 has the same text,
  // but is looked up under the article's language, en > zh-Hans.
  cache[firstTitles.front().cacheKey()] = "你好";
  EXPECT_EQ(TranslationPlanning::titles(articles, l.feeds(), cache, "zh-Hans", memo),
            TranslationPlanning::titles(articles, l.feeds(), cache, "zh-Hans", counting));
  EXPECT_EQ(TranslationPlanning::body(blocks, "en", cache, "zh-Hans", blockLanguages), firstBody);
  EXPECT_EQ(firstTitles, TranslationPlanning::titles(articles, l.feeds(), {}, "zh-Hans", counting));
  EXPECT_EQ(firstTitles.size(), 2u);
  // Two title plans above went straight to the recognizer, each with two distinct titles, which
  // accounts for the four new questions. The plans that used a memo must add none.
  EXPECT_EQ(counting.asked().size(), asked + 4) << "only the plans without the memo asked again";

  // A listing that changed under the remembered one (a new article on top, one gone, a retitled
  // one) plans as a fresh plan would.
  std::vector<Article> changed = articles;
  changed.insert(changed.begin(), l.article(l.automatic, "a0", "Hello there, friend."));
  changed.pop_back();
  // The list is now a0, b1, a1, and a1 keeps its id while its title turns from English to Spanish.
  // A memo keyed by id or position alone would still answer en for it.
  changed.back().title = "Hola a todos.";
  changed.push_back(l.article(l.always, "b3", "12345 ?!"));
  EXPECT_EQ(TranslationPlanning::titles(changed, l.feeds(), cache, "zh-Hans", memo),
            TranslationPlanning::titles(changed, l.feeds(), cache, "zh-Hans", counting));
  // The same memo now serves another target, and a title's source is worked out per target. Into
  // en, the English a0 drops out and the Spanish b1, cached only for zh-Hans, comes in.
  EXPECT_EQ(TranslationPlanning::titles(changed, l.feeds(), cache, "en", memo),
            TranslationPlanning::titles(changed, l.feeds(), cache, "en", counting));
}

}  // namespace
}  // namespace vennic
