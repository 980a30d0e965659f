/*
 * Checks how LibraryStore saves reading positions, finds translated titles and prunes its
 * translation cache. The fixture writes a small library file before each test opens a store on the
 * same folder; some tests replace that file with their own. The pruning tests store translations,
 * edit the library through the store's public methods, and compare the surviving keys with a set
 * worked out from scratch from the remaining articles and contents. Cache keys depend on text,
 * source language and target, so a test must build them with the same language answers as the
 * store.
 */
#include <cmath>
#include <functional>
#include <random>
#include <set>

#include "library/content_block.h"
#include "library/digest.h"
#include "library/language_routing.h"
#include "platform/fixed_language_recognizer.h"
#include "platform/text_cut.h"
#include "store_test_support.h"

namespace vennic {
namespace {

using namespace std::chrono_literals;
using test::ChangeCounter;
using test::makeArticle;
using test::makeFeed;
using test::runLoopFor;

// Two calls with the same arguments give equal positions, which the test of repeated positions
// relies on.
ReadingProgress at(double fraction, std::optional<std::string> mode = std::nullopt) {
  return ReadingProgress{"p1", 0.5, fraction, std::move(mode)};
}

class LibraryStoreReadingTest : public test::StoreTest {
 protected:
  // The file must exist before a test constructs its store. Tests index the articles in this
  // order: a Latin title, a Chinese one and a blank one.
  void SetUp() override {
    StoreTest::SetUp();
    writeLibrary({feed_}, {makeArticle(feed_, "a1", "Hello world"), makeArticle(feed_, "a2", "你好世界"),
                           makeArticle(feed_, "a3", "   ")});
  }
  Feed feed_ = makeFeed("https://example.com/feed", "Feed", TranslationPolicy::disabled);
};

// Saving is delayed and restarted by each new position, so a burst of changes ends in one save.
TEST_F(LibraryStoreReadingTest, PositionsAreSavedOnceAfterTheLastChange) {
  LibraryStore store(folder_);
  ChangeCounter changes(store);
  // An unknown article, a NaN and an infinity are each refused. They raise no change either: the
  // counter already listens here, yet the count below is only 3.
  store.rememberReading("nope", at(0.1));
  store.rememberReading("a1", ReadingProgress{"p", NAN, 0.1, std::nullopt});
  store.rememberReading("a1", ReadingProgress{"p", 0, INFINITY, std::nullopt});
  EXPECT_TRUE(store.readingProgress().empty());

  store.rememberReading("a1", at(0.1));
  store.rememberReading("a1", at(0.2));
  store.rememberReading("a1", at(0.3));
  store.rememberReading("a1", at(0.3));  // the same again: the pending save stays as it is
  // Only 0.1, 0.2 and the first 0.3 count as changes.
  EXPECT_EQ(changes[LibraryStore::Field::readingProgress], 3);
  // Nothing is saved 300 ms after the last change, but one save has come by 800 ms, so the delay
  // lies between the two. Changing the store's delay means changing these waits.
  runLoopFor(300ms);
  EXPECT_EQ(changes.saves(), 0);
  runLoopFor(500ms);
  EXPECT_EQ(changes.saves(), 1);
  // Saving a position leaves the sync revision alone, unlike a change that has to be synced.
  EXPECT_EQ(store.syncRevision(), 0);
  // The save is counted before its write is sure to have ended, so the file is read only after
  // this wait.
  store.waitForPendingWrite();
  EXPECT_NE(test::readFile(store.file())->find("\"fraction\":0.3"), std::string::npos);

  // Another mode is another position.
  store.rememberReading("a1", at(0.3, "仅原文"));
  runLoopFor(800ms);
  EXPECT_EQ(changes.saves(), 2);
  EXPECT_EQ(store.readingProgress().at("a1").mode, "仅原文");
}

// Destroying the store drops the delayed save instead of flushing it. The loop then runs for 800
// ms, long enough for a leftover timer to fire, and the file must still be the one SetUp wrote.
TEST_F(LibraryStoreReadingTest, AReleasedStoreSkipsItsPendingPosition) {
  {
    LibraryStore store(folder_);
    store.rememberReading("a1", at(0.9));
  }
  runLoopFor(800ms);
  EXPECT_EQ(test::readFile(libraryPath())->find("readingProgress"), std::string::npos);
}

TEST_F(LibraryStoreReadingTest, TranslatedTitlesFollowTheTitleRules) {
  FixedLanguageRecognizer recognizer("en", {{"你好世界", "zh-Hans"}});
  LibraryStore store(folder_);
  store.setLanguageRecognizer(recognizer);
  // Gives the key under which a title is looked up: the title as an "h1" block, with its source
  // and target language. A block built differently here could miss the store's lookup.
  auto key = [](std::string title, std::string source, std::string target) {
    return ContentBlock{"title", "h1", std::move(title), SharedText(), std::nullopt}.cacheKey(source, target);
  };
  store.storeTranslation(key("Hello world", "en", "zh-Hans"), "你好，世界");
  store.storeTranslation(key("你好世界", "zh-Hans", "en"), "Hello, world");
  // With this entry in the cache, the empty answer for articles[1] in zh-Hans comes from the rule
  // that a title already in the target language is not translated, not from a missing key.
  store.storeTranslation(key("你好世界", "zh-Hans", "zh-Hans"), "never asked for");

  const auto& articles = store.articles();
  // Translated even though the subscription's policy is "disabled".
  EXPECT_EQ(store.translatedTitle(articles[0], "zh-Hans"), "你好，世界");
  EXPECT_EQ(store.translatedTitle(articles[0], "en"), std::nullopt);
  EXPECT_EQ(store.translatedTitle(articles[1], "en"), "Hello, world");
  EXPECT_EQ(store.translatedTitle(articles[1], "zh-Hans"), std::nullopt);
  EXPECT_EQ(store.translatedTitle(articles[2], "zh-Hans"), std::nullopt);
}

TEST_F(LibraryStoreReadingTest, PruningKeepsWhatStoredArticlesCanProduce) {
  // Every text counts as German, so both targets differ from the source and each title needs two
  // keys.
  FixedLanguageRecognizer recognizer("de");
  LibraryStore store(folder_);
  store.setLanguageRecognizer(recognizer);
  auto title = [](std::string text, std::string target) {
    return ContentBlock{"title", "h1", std::move(text), SharedText(), std::nullopt}.cacheKey("de", target);
  };
  const ContentBlock paragraph{"b1", "p", "Absatz", SharedText("<p>Absatz</p>"), std::nullopt};
  const ContentBlock code{"b2", "pre", "int x;", SharedText(), std::nullopt};
  const ContentBlock image{"b3", "image", "Bild", SharedText(), "https://example.com/i.png"};
  const ContentBlock blank{"b4", "p", " \n ", SharedText(), std::nullopt};
  // A version that no longer matches the html still protects its translations.
  store.storeContent("a1", CachedContent{"stale", {paragraph, code, image, blank}});
  // Only a2 has this paragraph, so its translation has to go when a2 is deleted.
  store.storeContent("a2", CachedContent{"v", {ContentBlock{"c1", "p", "Anderer", SharedText(), std::nullopt}}});

  const std::string kept[] = {title("Hello world", "zh-Hans"), title("Hello world", "en"),
                              paragraph.cacheKey("de", "en"), paragraph.cacheKey("de", "zh-Hans")};
  // The code, image and blank blocks are not translatable text, "Anderer" loses its article, and
  // "fr" is not a target that pruning keeps, although the title itself is still stored.
  const std::string dropped[] = {code.cacheKey("de", "en"), image.cacheKey("de", "en"), blank.cacheKey("de", "en"),
                                 ContentBlock{"c1", "p", "Anderer", SharedText(), std::nullopt}.cacheKey("de", "en"),
                                 title("Hello world", "fr")};
  for (const auto& k : kept) store.storeTranslation(k, "kept");
  for (const auto& k : dropped) store.storeTranslation(k, "dropped");

  store.deleteArticles({"a2"});
  for (const auto& k : kept) EXPECT_TRUE(store.translations().contains(k));
  for (const auto& k : dropped) EXPECT_FALSE(store.translations().contains(k));
  // The size check also catches a surviving key that neither list names.
  EXPECT_EQ(store.translations().size(), std::size(kept));

  // This was the only subscription, so no article is left to need a translation.
  store.removeFeed(feed_.id);
  EXPECT_TRUE(store.translations().empty());
}

// Pruning keeps in step with the library through the edits made in between (flags, refreshes,
// deletions, removals, imports, contents) and must drop exactly what the plain rule drops: every
// translation that no stored title or text block of an extracted content produces.
TEST_F(LibraryStoreReadingTest, PruningMatchesThePlainRuleThroughAnyEdits) {
  // Each run takes another path; the trace prints the seed, and putting that number here repeats a
  // failing run.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Draws an index from 0 to n - 1. n must be at least 1, since 0 - 1 wraps round to the largest
  // size_t.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  FixedLanguageRecognizer recognizer("de", {{"Titel 3", "fr"}, {"Absatz 2", std::nullopt}});
  // The pools are small on purpose for the check: a feed starts with 8 items from 7 titles, so at
  // least two share one. Deleting one of them must not drop a translation the other still needs.
  const std::vector<std::string> titles = {"Titel 0", "Titel 1", "Titel 2", "Titel 3", "标题", " ", "Titel 5"};
  const std::vector<std::string> paragraphs = {"Absatz 0", "Absatz 1", "Absatz 2", "Absatz 3"};

  // The feed the refreshes fetch: items by guid, their titles drawn anew each time.
  std::vector<std::pair<std::string, std::string>> items;  // guid, title
  // Every subscription gets the same item list, whatever its address. The id is made from the
  // feed's id and the guid, so one item still becomes a separate article in each feed.
  auto fetch = [&](Feed feed) -> Task<Result<ParsedFeed, Error>> {
    ParsedFeed parsed{"F", {}};
    for (const auto& [guid, title] : items) {
      parsed.articles.push_back(Article{digest(feed.id.text() + "|" + guid), feed.id, title,
                                        Url::parse("https://example.com/" + guid), Date{1000.0}, SharedText("")});
    }
    co_return parsed;
  };
  writeLibrary({}, {});
  LibraryStore store(folder_, fetch);
  store.setLanguageRecognizer(recognizer);
  // Clearing the items means that later refreshes serve the newest feed's items to all
  // subscriptions. A failed ASSERT leaves only this lambda; the loop below notices it through
  // HasFailure().
  auto addFeed = [&](const std::string& address) {
    items.clear();
    for (int i = 0; i < 8; ++i) items.emplace_back(address + std::to_string(i), titles[pick(titles.size())]);
    ASSERT_TRUE(runUntilComplete(store.add(*Url::parse(address), TranslationPolicy::automatic)));
  };
  addFeed("https://a.example/feed");
  addFeed("https://b.example/feed");

  auto block = [](const std::string& text) { return ContentBlock{"p", "p", text, SharedText(), std::nullopt}; };
  // Gives nothing when the routing finds no source language to translate the title from for this
  // target.
  auto titleKey = [&](const std::string& title, const std::string& target) -> std::optional<std::string> {
    auto source = LanguageRouting::titleSource(title, target, recognizer);
    if (!source) return std::nullopt;
    return ContentBlock{"title", "h1", title, SharedText(), std::nullopt}.cacheKey(*source, target);
  };
  // The plain rule, as the cache's keys are made.
  auto needed = [&] {
    std::set<std::string> keys;
    for (const Article& article : store.articles()) {
      for (std::string target : {"zh-Hans", "en"}) {
        if (auto key = titleKey(article.title, target)) keys.insert(*key);
        const CachedContent* content = store.content(article.id);
        if (!content) continue;
        // The language is recognised once for the joined text of a content, not per block, so a
        // block's key can depend on its neighbours. "Absatz 0" and "Absatz 1" are judged together
        // as "Absatz 0\nAbsatz 1".
        std::string text;
        for (const ContentBlock& b : content->blocks) {
          if (!b.isText()) continue;
          if (!text.empty()) text += '\n';
          text += b.text;
        }
        const std::string language = recognizer.dominantLanguage(text).value_or("und");
        for (const ContentBlock& b : content->blocks) {
          // Unlike titles, blocks get a key for each target even when the recognised language is
          // that target.
          if (b.isText()) keys.insert(b.cacheKey(language, target));
        }
      }
    }
    return keys;
  };
  auto keysOf = [](const LibraryStore::TranslationMap& map) {
    std::set<std::string> keys;
    for (const auto& [key, text] : map) keys.insert(key);
    return keys;
  };

  // A deletion or a removal, checked against the plain rule applied to what the cache held before.
  auto prunesAsThePlainRuleSays = [&](const std::function<void()>& edit) {
    // The keys are copied before the edit changes the map, while needed() must run after it. The
    // expectation is the overlap of the two, so a needed translation that was never cached is no
    // failure.
    const auto before = keysOf(store.translations());
    edit();
    const auto keep = needed();
    std::set<std::string> expected;
    for (const auto& key : before) {
      if (keep.contains(key)) expected.insert(key);
    }
    EXPECT_EQ(keysOf(store.translations()), expected);
  };
  // The enumerators index the weights below, so both must keep the same order and length. The
  // weights add up to 11; translateTitle, for example, comes up in 3 of 11 draws.
  enum Operation { translateTitle, openArticle, star, refresh, deleteArticles, import, subscriptions };
  const double weights[] = {3, 1, 1, 2, 2, 1, 1};
  std::discrete_distribution<int> operation(std::begin(weights), std::end(weights));
  for (int step = 0; step < 400 && !HasFailure(); ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const auto& articles = store.articles();
    const auto anyArticle = [&]() -> const Article& { return articles[pick(articles.size())]; };
    const std::string target = pick(2) ? "zh-Hans" : "en";
    const auto op = static_cast<Operation>(operation(random));
    // With no articles, anyArticle() would call pick(0). Refreshing and changing subscriptions
    // stay allowed because they can bring articles in again.
    if (articles.empty() && op != refresh && op != subscriptions) continue;
    switch (op) {
      case translateTitle:  // a stored title, a title that may be gone, or nothing at all
        if (auto key = titleKey(anyArticle().title, target)) store.storeTranslation(*key, "t");
        // "junk" is a key that no title or block produces, so the next pruning must remove it.
        store.storeTranslation(titleKey(titles[pick(titles.size())], target).value_or("junk"), "t");
        break;
      case openArticle: {
        // The new content replaces what the article had, which can leave the old paragraphs'
        // translations without a user until the next pruning.
        CachedContent content{"v", {block(paragraphs[pick(4)]), block(paragraphs[pick(4)])}};
        for (const ContentBlock& b : content.blocks) store.storeTranslation(b.cacheKey("de", target), "p");
        store.storeContent(anyArticle().id, std::move(content));
        break;
      }
      case star:
        store.star(anyArticle().id);
        break;
      case refresh:  // some titles change, one item is new
        for (auto& item : items) {
          if (pick(3) == 0) item.second = titles[pick(titles.size())];
        }
        items.emplace_back("n" + std::to_string(step), titles[pick(titles.size())]);
        runUntilComplete(store.refreshAll());
        break;
      case deleteArticles: {
        // Both draws may hit the same article, so the set holds one or two ids. It is built before
        // the deletion changes the list that anyArticle() refers into.
        const LibraryStore::IDSet ids{anyArticle().id, anyArticle().id};
        prunesAsThePlainRuleSays([&] { store.deleteArticles(ids); });
        break;
      }
      case import: {  // another machine renamed an article
        std::vector<Article> imported = articles;
        imported[pick(imported.size())].title = titles[pick(titles.size())];
        // Everything but the one title is handed back as it was. Nothing is checked here; a
        // mistake in following the rename shows at a later pruning.
        store.applySyncImport(LibraryStore::SyncImport{store.feeds(), imported, store.deletedArticleIDs(),
                                                       store.contents(), store.readingProgress(), {},
                                                       store.syncState()});
        break;
      }
      case subscriptions:
        // Starting from two feeds, this alternates between removing one and adding one, so there
        // is always at least one. The step number keeps each new address unlike the earlier ones.
        if (store.feeds().size() < 2) {
          addFeed("https://c" + std::to_string(step) + ".example/feed");
        } else {
          const Uuid removed = store.feeds()[pick(store.feeds().size())].id;
          prunesAsThePlainRuleSays([&] { store.removeFeed(removed); });
        }
        break;
    }
  }
}

// A library loaded with translations has what its pruning needs worked out on a thread from the
// load on. Whenever the first pruning comes, and whatever edit comes before it, each pruning drops
// just what the plain rule drops.
TEST_F(LibraryStoreReadingTest, ALoadedCachePrunesAsThePlainRuleSaysWheneverTheFirstPruningComes) {
  // The store below keeps its own recognizer, so the expected keys are worked out with the
  // standard one; a different one could give other source languages and so other keys.
  const LanguageRecognizer& recognizer = LanguageRecognizer::standard();
  const std::vector<std::string> targets = {"zh-Hans", "en"};
  auto titleKey = [&](const std::string& title, const std::string& target) -> std::optional<std::string> {
    auto source = LanguageRouting::titleSource(title, target, recognizer);
    if (!source) return std::nullopt;
    return ContentBlock{"title", "h1", title, SharedText(), std::nullopt}.cacheKey(*source, target);
  };
  auto bodyKeys = [&](const CachedContent& content) {
    std::string text;
    for (const ContentBlock& b : content.blocks) text += (text.empty() ? "" : "\n") + b.text;
    // The text is cut to the same number of characters that the routing recognises, because a
    // longer sample could give another language and so other keys.
    const std::string language =
        recognizer.dominantLanguage(prefixOfGraphemes(text, LanguageRouting::kRecognizedCharacters)).value_or("und");
    std::vector<std::string> keys;
    for (const std::string& target : targets) {
      for (const ContentBlock& b : content.blocks) keys.push_back(b.cacheKey(language, target));
    }
    return keys;
  };
  auto paragraphs = [](std::vector<std::string> texts) {
    CachedContent content{"v", {}};
    for (std::string& text : texts) {
      content.blocks.push_back(ContentBlock{"p", "p", std::move(text), SharedText(), std::nullopt});
    }
    return content;
  };
  const std::vector<std::string> titles = {"The quick brown fox jumps over the lazy dog",
                                           "Der schnelle braune Fuchs springt über den faulen Hund",
                                           "敏捷的棕色狐狸跳过了懒狗", "   ",
                                           "Le renard brun rapide saute par-dessus le chien paresseux"};
  const std::vector<Feed> feeds = {makeFeed("https://a.example/feed", "A"), makeFeed("https://b.example/feed", "B")};

  auto keysOf = [](const LibraryStore::TranslationMap& map) {
    std::set<std::string> keys;
    for (const auto& [key, text] : map) keys.insert(key);
    return keys;
  };
  auto needed = [&](const LibraryStore& store) {
    std::set<std::string> keys;
    for (const Article& article : store.articles()) {
      for (const std::string& target : targets) {
        if (auto key = titleKey(article.title, target)) keys.insert(*key);
      }
      if (const CachedContent* content = store.content(article.id)) {
        for (const std::string& key : bodyKeys(*content)) keys.insert(key);
      }
    }
    return keys;
  };

  // "nothing" prunes while the thread may still be working, and "ready" after it has ended. The
  // others also wait, then make one edit that the finished results must take in before the first
  // pruning.
  enum Before { nothing, ready, flag, translation, content, import };
  for (Before before : {nothing, ready, flag, translation, content, import}) {
    SCOPED_TRACE("before the first pruning: " + std::to_string(before));
    LibrarySnapshot snapshot{feeds, {}, {}, {}, std::nullopt, std::nullopt, std::nullopt};
    for (int i = 0; i < 12; ++i) {
      // Even numbers belong to the first feed, odd ones to the second, and titles repeat every
      // five: a2 and a7 share titles[2], while a1, a6 and a11 share titles[1].
      snapshot.articles.push_back(makeArticle(feeds[i % 2], "a" + std::to_string(i), titles[i % titles.size()]));
    }
    snapshot.contents.emplace("a0", paragraphs({"Ein Absatz über Füchse und Hunde.", "Noch ein Absatz."}));
    snapshot.contents.emplace("a3", paragraphs({"A paragraph about foxes and dogs."}));
    // No article has this id, so the translations of this content are in the file but must fall at
    // the first pruning.
    snapshot.contents.emplace("gone", paragraphs({"Of an article that is no more."}));
    for (const std::string& title : {titles[0], titles[1], titles[2], titles[4], std::string("A title gone by now")}) {
      for (const std::string& target : targets) {
        if (auto key = titleKey(title, target)) snapshot.translations.emplace(*key, "t");
      }
    }
    for (const auto& [id, stored] : snapshot.contents) {
      for (const std::string& key : bodyKeys(stored)) snapshot.translations.emplace(key, "p");
    }
    snapshot.translations.emplace("junk", "j");
    test::writeFile(libraryPath(), LibraryJson::encode(snapshot));

    LibraryStore store(folder_);
    if (before != nothing) store.waitForLoadedTranslationSources();
    switch (before) {
      case nothing: case ready: break;
      case flag: store.star("a5"); break;
      case translation:
        store.storeTranslation(*titleKey("A title nobody has", "en"), "t");
        // The file already holds this key, so only the text changes, not the set of keys.
        store.storeTranslation(*titleKey(titles[0], "zh-Hans"), "t2");
        break;
      // Replaces the paragraph loaded for a3, so the translations of the old one are no longer
      // needed although the article stays.
      case content: store.storeContent("a3", paragraphs({"Ein anderer Absatz."})); break;
      case import: {
        std::vector<Article> imported = store.articles();
        imported[1].title = titles[0];
        store.applySyncImport(LibraryStore::SyncImport{store.feeds(), imported, store.deletedArticleIDs(),
                                                       store.contents(), store.readingProgress(), {},
                                                       store.syncState()});
        break;
      }
    }
    // The edits run in turn on one store. In the library as loaded, deleting a1 leaves its title
    // in use by a6 and a11, deleting a2 and a7 removes the last users of titles[2], and removing
    // the first feed takes a0 and its content while a3 keeps its own.
    const std::function<void()> edits[] = {[&] { store.deleteArticles({"a1"}); },
                                           [&] { store.deleteArticles({"a2", "a7"}); },
                                           [&] { store.removeFeed(feeds[0].id); }};
    for (const auto& edit : edits) {
      // Taken anew for each edit, so every pruning is judged by what the one before it left.
      const auto cached = keysOf(store.translations());
      edit();
      const auto keep = needed(store);
      std::set<std::string> expected;
      for (const auto& key : cached) {
        if (keep.contains(key)) expected.insert(key);
      }
      EXPECT_EQ(keysOf(store.translations()), expected);
    }
  }
}

}  // namespace
}  // namespace vennic
