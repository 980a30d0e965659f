#include <cmath>

#include "library/content_block.h"
#include "platform/fixed_language_recognizer.h"
#include "store_test_support.h"

namespace vennic {
namespace {

using namespace std::chrono_literals;
using test::ChangeCounter;
using test::makeArticle;
using test::makeFeed;
using test::runLoopFor;

ReadingProgress at(double fraction, std::optional<std::string> mode = std::nullopt) {
  return ReadingProgress{"p1", 0.5, fraction, std::move(mode)};
}

class LibraryStoreReadingTest : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    writeLibrary({feed_}, {makeArticle(feed_, "a1", "Hello world"), makeArticle(feed_, "a2", "你好世界"),
                           makeArticle(feed_, "a3", "   ")});
  }
  Feed feed_ = makeFeed("https://example.com/feed", "Feed", TranslationPolicy::disabled);
};

TEST_F(LibraryStoreReadingTest, PositionsAreSavedOnceAfterTheLastChange) {
  LibraryStore store(folder_);
  ChangeCounter changes(store);
  store.rememberReading("nope", at(0.1));
  store.rememberReading("a1", ReadingProgress{"p", NAN, 0.1, std::nullopt});
  store.rememberReading("a1", ReadingProgress{"p", 0, INFINITY, std::nullopt});
  EXPECT_TRUE(store.readingProgress().empty());

  store.rememberReading("a1", at(0.1));
  store.rememberReading("a1", at(0.2));
  store.rememberReading("a1", at(0.3));
  store.rememberReading("a1", at(0.3));  // the same again: the pending save stays as it is
  EXPECT_EQ(changes[LibraryStore::Field::readingProgress], 3);
  runLoopFor(300ms);
  EXPECT_EQ(changes.saves(), 0);
  runLoopFor(500ms);
  EXPECT_EQ(changes.saves(), 1);
  EXPECT_EQ(store.syncRevision(), 0);
  store.waitForPendingWrite();
  EXPECT_NE(test::readFile(store.file())->find("\"fraction\":0.3"), std::string::npos);

  // Another mode is another position.
  store.rememberReading("a1", at(0.3, "仅原文"));
  runLoopFor(800ms);
  EXPECT_EQ(changes.saves(), 2);
  EXPECT_EQ(store.readingProgress().at("a1").mode, "仅原文");
}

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
  auto key = [](std::string title, std::string source, std::string target) {
    return ContentBlock{"title", "h1", std::move(title), SharedText(), std::nullopt}.cacheKey(source, target);
  };
  store.storeTranslation(key("Hello world", "en", "zh-Hans"), "你好，世界");
  store.storeTranslation(key("你好世界", "zh-Hans", "en"), "Hello, world");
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
  store.storeContent("a2", CachedContent{"v", {ContentBlock{"c1", "p", "Anderer", SharedText(), std::nullopt}}});

  const std::string kept[] = {title("Hello world", "zh-Hans"), title("Hello world", "en"),
                              paragraph.cacheKey("de", "en"), paragraph.cacheKey("de", "zh-Hans")};
  const std::string dropped[] = {code.cacheKey("de", "en"), image.cacheKey("de", "en"), blank.cacheKey("de", "en"),
                                 ContentBlock{"c1", "p", "Anderer", SharedText(), std::nullopt}.cacheKey("de", "en"),
                                 title("Hello world", "fr")};
  for (const auto& k : kept) store.storeTranslation(k, "kept");
  for (const auto& k : dropped) store.storeTranslation(k, "dropped");

  store.deleteArticles({"a2"});
  for (const auto& k : kept) EXPECT_TRUE(store.translations().contains(k));
  for (const auto& k : dropped) EXPECT_FALSE(store.translations().contains(k));
  EXPECT_EQ(store.translations().size(), std::size(kept));

  store.removeFeed(feed_.id);
  EXPECT_TRUE(store.translations().empty());
}

}  // namespace
}  // namespace vennic
