/*
 * Drives the edits of LibraryStore: flags, policies, batches, deletions and removed subscriptions.
 * The fixture writes a small library, opens a store on its folder and attaches a counter, so that
 * a test can tell apart what the lists now hold, how many saves were made and whether syncRevision
 * moved. The last two need not go together, since a save that finds nothing new to sync leaves the
 * revision alone. The final test makes a random run of edits and checks the sync state against a
 * fresh projection after each step.
 */
#include <random>

#include "library/content_block.h"
#include "platform/fixed_language_recognizer.h"
#include "store_test_support.h"

namespace vennic {
namespace {

using test::ChangeCounter;
using test::makeArticle;
using test::makeFeed;
using Field = LibraryStore::Field;
using Action = LibraryStore::BatchAction;

// A library of two subscriptions: a1 and a2 belong to the first, b1 to the second.
class LibraryStoreEditsTest : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    writeLibrary({first_, second_}, {makeArticle(first_, "a1", "Apple"), makeArticle(first_, "a2", "Pear"),
                                     makeArticle(second_, "b1", "Plum")});
    // The store takes its library from the folder, so the file has to be written first. The
    // counter is built on the store and therefore comes last, and goes first in TearDown.
    store_.emplace(folder_);
    store_->setLanguageRecognizer(recognizer_);
    changes_.emplace(*store_);
  }
  void TearDown() override {
    changes_.reset();
    store_.reset();  // its last write ends before the folder goes
    StoreTest::TearDown();
  }

  // Gives a reference into the store's current list, so the tests ask again after each edit. An
  // unknown id throws, which fails the test.
  const Article& article(std::string_view id) const {
    for (const Article& a : store_->articles()) {
      if (a.id == id) return a;
    }
    throw std::logic_error("no such article");
  }

  // A translation of the title for English readers, keyed as the title translator keys it.
  std::string titleKey(const std::string& title) const {
    // The first language has to agree with the fixture's recognizer: pruning keeps a translation
    // only while its key belongs to something in the library.
    return ContentBlock{"title", "h1", title, SharedText(), std::nullopt}.cacheKey("fr", "en");
  }

  Feed first_ = makeFeed("https://example.com/one", "One");
  Feed second_ = makeFeed("https://example.com/two", "Two");
  FixedLanguageRecognizer recognizer_{"fr"};
  std::optional<LibraryStore> store_;
  std::optional<ChangeCounter> changes_;
};

TEST_F(LibraryStoreEditsTest, FlagEditsSaveAndCountOnlyRealChanges) {
  store_->setRead("a1", false);
  EXPECT_EQ(changes_->saves(), 0);
  store_->setRead("a1", true);
  EXPECT_EQ(changes_->saves(), 1);
  EXPECT_EQ(store_->syncRevision(), 1);
  EXPECT_TRUE(article("a1").isRead);

  // star toggles. Two calls end where they began, yet each is a real change, so the revision goes
  // from 1 to 3.
  store_->star("a2");
  store_->star("a2");
  EXPECT_FALSE(article("a2").isStarred);
  EXPECT_EQ(store_->syncRevision(), 3);

  store_->readLater("b1");
  EXPECT_TRUE(article("b1").isReadLater);
  EXPECT_EQ(changes_->saves(), 4);
  EXPECT_EQ(store_->unreadCount(), 2u);

  // The same policy again still saves, but the capture finds nothing to sync.
  store_->setPolicy(first_.id, TranslationPolicy::automatic);
  EXPECT_EQ(changes_->saves(), 5);
  EXPECT_EQ(store_->syncRevision(), 4);
  store_->setPolicy(first_.id, TranslationPolicy::always);
  EXPECT_EQ(store_->feeds()[0].policy, TranslationPolicy::always);
  EXPECT_EQ(store_->syncRevision(), 5);
}

TEST_F(LibraryStoreEditsTest, UnknownIdsChangeAndSaveNothing) {
  const auto before = store_->articles();
  store_->setRead("nope", true);
  store_->star("nope");
  store_->readLater("nope");
  store_->setPolicy(Uuid::random(), TranslationPolicy::disabled);
  EXPECT_EQ(changes_->saves(), 0);
  EXPECT_EQ((*changes_)[Field::articles] + (*changes_)[Field::feeds], 0);
  EXPECT_EQ(store_->articles(), before);
}

TEST_F(LibraryStoreEditsTest, BatchesSaveOnceWhateverTheyMatch) {
  // Unlike the single edits, a batch saves even for an empty set or an id that matches nothing.
  // The revision stays at 0, as there is nothing to sync.
  store_->markAllRead({});
  store_->markAllRead({"nope"});
  EXPECT_EQ(changes_->saves(), 2);
  EXPECT_EQ(store_->syncRevision(), 0);

  store_->apply(Action::unstar, {"a1", "a2"});
  EXPECT_EQ(changes_->saves(), 3);
  EXPECT_EQ(store_->syncRevision(), 0);

  struct Case {
    Action action;
    bool Article::*flag;
    bool value;
  };
  // Each action that sets a flag is followed by the one that clears it, so each finds the opposite
  // value and has a real change to make. a2 is not named and must keep its flags off.
  const Case cases[] = {
      {Action::markRead, &Article::isRead, true},         {Action::markUnread, &Article::isRead, false},
      {Action::star, &Article::isStarred, true},          {Action::unstar, &Article::isStarred, false},
      {Action::addToReadLater, &Article::isReadLater, true},
      {Action::removeFromReadLater, &Article::isReadLater, false},
  };
  for (const Case& c : cases) {
    const int saves = changes_->saves();
    store_->apply(c.action, {"a1", "b1"});
    EXPECT_EQ(changes_->saves(), saves + 1);
    EXPECT_EQ(article("a1").*c.flag, c.value);
    EXPECT_EQ(article("b1").*c.flag, c.value);
    EXPECT_FALSE(article("a2").*c.flag);
  }
  store_->markAllRead({"a1", "a2", "b1"});
  EXPECT_EQ(store_->unreadCount(), 0u);
}

TEST_F(LibraryStoreEditsTest, DeletionIsTwoStepsAndLeavesMarks) {
  store_->rememberReading("a1", ReadingProgress{std::nullopt, 0.1, 0.5, std::nullopt});
  store_->storeContent("a1", CachedContent{"v", {}});
  store_->storeTranslation(titleKey("Apple"), "Pomme?");
  store_->storeTranslation(titleKey("Pear"), "Poire?");
  store_->storeTranslation("stray", "dropped by any pruning");

  // Ids not in the library are dropped from the pending set, and a new request replaces the
  // earlier one: asking for "nope" alone leaves the set empty.
  store_->requestDeletion({"a1", "nope"});
  EXPECT_EQ(store_->pendingDeletionIDs(), (LibraryStore::IDSet{"a1"}));
  EXPECT_EQ(changes_->saves(), 0);
  store_->requestDeletion({"nope"});
  EXPECT_TRUE(store_->pendingDeletionIDs().empty());
  store_->requestDeletion({"a1"});

  store_->deleteArticles({"a1", "nope"});
  EXPECT_EQ(store_->deletedArticleIDs(), (LibraryStore::IDSet{"a1"}));
  EXPECT_EQ(store_->articles().size(), 2u);
  EXPECT_FALSE(store_->readingProgress().contains("a1"));
  EXPECT_FALSE(store_->content("a1"));
  // Of three translations one is left: Apple's went with a1, and "stray" belongs to no title in
  // the library.
  EXPECT_EQ(store_->translations().size(), 1u);
  EXPECT_TRUE(store_->translations().contains(titleKey("Pear")));
  EXPECT_TRUE(store_->pendingDeletionIDs().empty());
  EXPECT_EQ(store_->syncRevision(), 1);
  int deletions = 0;
  for (const auto& [key, entry] : store_->syncState().document.entries) deletions += entry.isDeletion();
  // An article has four entries in the sync document, so deleting one gives four deletions, though
  // the revision moved by just one.
  EXPECT_EQ(deletions, 4);

  // Nothing matches: no marks, but still pruned, emptied and saved.
  store_->storeTranslation("stray", "again");
  const int saves = changes_->saves();
  store_->deleteArticles({"nope"});
  EXPECT_EQ(store_->deletedArticleIDs().size(), 1u);
  EXPECT_FALSE(store_->translations().contains("stray"));
  EXPECT_EQ(changes_->saves(), saves + 1);
  EXPECT_EQ(store_->syncRevision(), 1);
}

TEST_F(LibraryStoreEditsTest, RemovingASubscriptionTakesItsArticlesOnly) {
  store_->deleteArticles({"b1"});
  store_->storeContent("a1", CachedContent{"v", {}});
  store_->rememberReading("a2", ReadingProgress{"p3", 0, 0.25, "仅原文"});
  store_->storeTranslation(titleKey("Apple"), "x");
  store_->storeTranslation(titleKey("Plum"), "gone with b1 already");
  const auto marks = store_->deletedArticleIDs();

  store_->removeFeed(first_.id);
  ASSERT_EQ(store_->feeds().size(), 1u);
  EXPECT_EQ(store_->feeds()[0].id, second_.id);
  EXPECT_TRUE(store_->articles().empty());
  EXPECT_TRUE(store_->contents().empty());
  EXPECT_TRUE(store_->readingProgress().empty());
  EXPECT_TRUE(store_->translations().empty());
  // Removing a subscription adds no marks: a1 and a2 are gone, but the set still holds b1 alone,
  // from the deletion at the start.
  EXPECT_EQ(store_->deletedArticleIDs(), marks);
  for (const auto& [key, entry] : store_->syncState().document.entries) {
    // No article is left, so all article entries must be deletions. Of the two feed entries, the
    // first subscription's must be one and the second's must still hold a value.
    EXPECT_EQ(entry.isDeletion(), !key.starts_with("feed:") || key == "feed:" + LibrarySyncState::feedKey(first_.url))
        << key;
  }
}

TEST_F(LibraryStoreEditsTest, RemovingAnUnknownSubscriptionClearsItsOrphans) {
  const Feed gone = makeFeed("https://example.com/gone");
  // o1 belongs to a subscription the file does not list. The fixture's store was opened on the
  // earlier file, so a new store is needed to see this one.
  writeLibrary({first_}, {makeArticle(first_, "a1"), makeArticle(gone, "o1")});
  LibraryStore store(folder_);
  ChangeCounter changes(store);
  store.removeFeed(gone.id);
  ASSERT_EQ(store.articles().size(), 1u);
  EXPECT_EQ(store.articles()[0].id, "a1");
  EXPECT_EQ(store.feeds().size(), 1u);
  EXPECT_EQ(changes.saves(), 1);
}

// Whatever run of flag edits, deletions and removals comes, each save leaves the sync baseline the
// projection of the library and every entry its value, or a deletion once its key left. (The
// captures after these edits line the article lists up by the positions the store removed.)
TEST_F(LibraryStoreEditsTest, TheSyncBaselineFollowsFlagsDeletionsAndRemovals) {
  // The seed differs from run to run and goes into the trace, so a failing run can be repeated by
  // setting it here.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Gives 0 to n - 1. n must not be 0, as n - 1 would wrap round to the largest size_t; the loop
  // below therefore stops once no articles are left.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  std::vector<Feed> feeds;
  for (int f = 0; f < 4; ++f) feeds.push_back(makeFeed("https://f" + std::to_string(f) + ".example/feed"));
  std::vector<Article> articles;
  for (int i = 0; i < 40; ++i) {
    // Each feed gets ten articles. Numbers 37, 38 and 39 take the ids x0, x1 and x2 again, so
    // those are held by both the first feed and the last.
    articles.push_back(makeArticle(feeds[static_cast<std::size_t>(i / 10)], "x" + std::to_string(i % 37)));
  }
  writeLibrary(feeds, articles);  // three ids held by two articles of different subscriptions
  LibraryStore store(folder_);

  for (int step = 0; step < 150 && !HasFailure(); ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    if (store.articles().empty()) break;
    // Returns a copy, so the id does not point into the list that the edit changes. One call may
    // pick the same id twice.
    const auto anyID = [&] { return store.articles()[pick(store.articles().size())].id; };
    switch (pick(6)) {
      case 0: store.setRead(anyID(), pick(2) == 0); break;
      case 1: store.star(anyID()); break;
      case 2: store.apply(Action::markRead, {anyID(), anyID(), anyID()}); break;
      case 3: store.deleteArticles({anyID()}); break;
      case 4: store.deleteArticles({anyID(), anyID(), anyID()}); break;
      case 5:
        // The case comes up one time in six and acts one time in eight, so a feed is removed about
        // once in 48 steps, or some three times in a full run. Much more often, and the library
        // would soon be empty.
        if (pick(8) == 0) store.removeFeed(store.articles()[pick(store.articles().size())].feedID);
        break;
    }
    // Computed afresh from the lists, this is the yardstick for the state that the store has
    // carried along from edit to edit.
    const auto expected = LibrarySyncState::projection(store.feeds(), store.articles());
    ASSERT_EQ(store.syncState().baseline(), expected);
    for (const auto& [key, entry] : store.syncState().document.entries) {
      auto it = expected.find(key);
      if (it == expected.end()) {
        ASSERT_TRUE(entry.isDeletion()) << key;
      } else {
        ASSERT_EQ(entry.value, it->second) << key;
      }
    }
  }
}

}  // namespace
}  // namespace vennic
