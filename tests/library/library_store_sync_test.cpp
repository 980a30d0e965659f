/*
 * Checks how a LibraryStore takes in another computer's sync document and what it keeps of its own
 * while doing so. A test usually writes a library file, opens a store on it, builds a document by
 * projecting made-up feeds and articles, and overrides single entries by hand before importing.
 * The checks then read the store's lists, its sync state, its change signals and sometimes the
 * file on disk. Writes finish in the background, so a test waits for the pending one before it
 * looks at the file. The last test leaves documents aside and covers the binding of a library to
 * one sync folder.
 */
#include <algorithm>
#include <map>
#include <random>

#include "library/library_sync_error.h"
#include "store_test_support.h"

namespace vennic {
namespace {

using test::ChangeCounter;
using test::makeArticle;
using test::makeFeed;
using test::readFile;
using Field = LibraryStore::Field;

// Both helpers below sign their entries with this writer, so the entries of one document differ
// only in key, value and time.
constexpr const char* kRemote = "0F0F0F0F-0000-4000-8000-000000000001";

// Another computer's entries: what its library projects, stamped later than anything here.
LibrarySyncDocument remoteDocument(const std::vector<Feed>& feeds, const std::vector<Article>& articles,
                                   double time = 800000000) {
  // Called with two empty lists, this gives the bare document that a test then fills through
  // stamp.
  LibrarySyncDocument document;
  for (const auto& [key, value] : LibrarySyncState::projection(feeds, articles)) {
    document.entries.insert_or_assign(key, LibrarySyncEntry{value, Date{time}, kRemote});
  }
  return document;
}

// Puts one entry into the document by hand, replacing any entry already under that key, so it has
// to run after remoteDocument. No value means a deletion: the entry itself stays, without bytes.
// The default time is one above the default of remoteDocument, 800000001 against 800000000.
void stamp(LibrarySyncDocument& document, std::string key, std::optional<std::string> value,
           double time = 800000001) {
  std::optional<SharedText> bytes;
  // Converted only when present, so an empty string would still be a value and not a deletion.
  if (value) bytes = SharedText(*value);
  document.entries.insert_or_assign(std::move(key), LibrarySyncEntry{bytes, Date{time}, kRemote});
}

// Both helpers return bare keys; entries in the document also need a prefix such as "article:" or
// "feed:" in front. An article's key needs its feed as well, while a feed's key depends on its
// address alone.
std::string articleKey(const Article& article, const Feed& feed) { return LibrarySyncState::articleKey(article, feed); }
std::string feedKey(const Feed& feed) { return LibrarySyncState::feedKey(feed.url); }

class LibraryStoreSyncTest : public test::StoreTest {
 protected:
  // The file must be written before the store is made, since the store loads it on construction.
  // The reference holds until the next call, which replaces the store, or until the test ends.
  LibraryStore& open(const std::vector<Feed>& feeds, const std::vector<Article>& articles) {
    writeLibrary(feeds, articles);
    store_ = std::make_unique<LibraryStore>(folder_);
    return *store_;
  }
  std::unique_ptr<LibraryStore> store_;
};

// A document of a newer format must be refused as a whole: an error comes back, nothing is saved,
// and the file and the articles stay as they were.
TEST_F(LibraryStoreSyncTest, ANewerVersionChangesNothing) {
  const Feed feed = makeFeed();
  LibraryStore& store = open({feed}, {makeArticle(feed, "a1")});
  store.save();
  // Without this wait the bytes read next could come from before the write, and the comparison at
  // the end would mean nothing.
  store.waitForPendingWrite();
  const auto bytes = readFile(libraryPath());
  LibrarySyncDocument document = remoteDocument({}, {});
  document.version = 2;
  // Attached only after the first save, so it counts the saves of the import alone.
  ChangeCounter changes(store);
  auto imported = store.importSyncDocument(document);
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error(), library_sync_error::toError(LibrarySyncError::newerFormat));
  store.waitForPendingWrite();
  EXPECT_EQ(readFile(libraryPath()), bytes);
  EXPECT_EQ(changes.saves(), 0);
  EXPECT_EQ(store.articles().size(), 1u);
}

TEST_F(LibraryStoreSyncTest, IdentitiesAreKeptAndNewcomersGetTheirs) {
  // Here: one subscription typed with another host case, fragment and slash, and two articles.
  const Feed here{Uuid::random(), test::url("https://EXAMPLE.com/feed.xml/#top"), "Here", TranslationPolicy::always};
  // Ids like "local-id" are not derived from the article, so the checks below can tell a kept id
  // from one computed from the key.
  Article known = makeArticle(here, "local-id");
  Article gone = makeArticle(here, "gone-id");
  LibraryStore& store = open({here}, {known, gone});
  store.storeContent("local-id", CachedContent{"v", {}});
  store.rememberReading("local-id", ReadingProgress{std::nullopt, 10, 0.5, std::nullopt});
  store.storeContent("gone-id", CachedContent{"v", {}});
  // Both ids wait for deletion. The import must drop "gone-id" from this set, because that article
  // is really deleted, and leave "local-id" waiting.
  store.requestDeletion({"gone-id", "local-id"});
  store.storeTranslation("t", "kept");

  // There: the same subscription renamed, a new one, the known article read, the other deleted
  // and one new article.
  Feed there{Uuid::random(), test::url("https://example.com/feed.xml"), "There", TranslationPolicy::disabled};
  Feed added = makeFeed("https://other.example/atom", "Added");
  Article knownThere = known;
  // The other computer knows the feed under its own id. The article must still match the local
  // one, since its key is built from the feed passed in and the two addresses differ only in
  // spelling.
  knownThere.feedID = there.id;
  knownThere.isRead = true;
  Article fresh = makeArticle(added, "whatever", "Fresh");
  LibrarySyncDocument document = remoteDocument({there, added}, {knownThere, fresh});
  // A projection holds only what exists, so a deletion has to be stamped separately.
  stamp(document, std::string(LibrarySyncState::kArticlePrefix) + articleKey(gone, here), std::nullopt);

  const std::int64_t revision = store.syncRevision();
  ASSERT_TRUE(store.importSyncDocument(document));
  // Subscriptions stand in feed-key order, with the document's fields.
  ASSERT_EQ(store.feeds().size(), 2u);
  // The feed order follows the string order of the keys, so the test works out which position is
  // whose instead of assuming one.
  const bool hereFirst = feedKey(there) < feedKey(added);
  const Feed& mine = store.feeds()[hereFirst ? 0 : 1];
  const Feed& theirs = store.feeds()[hereFirst ? 1 : 0];
  EXPECT_EQ(mine.id, here.id);
  EXPECT_EQ(mine.title, "There");
  EXPECT_EQ(mine.url, there.url);
  EXPECT_EQ(mine.policy, TranslationPolicy::disabled);
  EXPECT_NE(theirs.id, added.id);  // a new random id here

  ASSERT_EQ(store.articles().size(), 2u);
  // Looks articles up by title because their ids are what is being checked. Both local articles
  // may share a title, which is no problem here: one of them is gone after the import.
  auto byTitle = [&](const std::string& title) {
    return *std::find_if(store.articles().begin(), store.articles().end(),
                         [&](const Article& a) { return a.title == title; });
  };
  const Article kept = byTitle("Title");
  EXPECT_EQ(kept.id, "local-id");
  EXPECT_EQ(kept.feedID, here.id);
  EXPECT_TRUE(kept.isRead);
  const Article arrived = byTitle("Fresh");
  EXPECT_EQ(arrived.id, articleKey(fresh, added));
  EXPECT_EQ(arrived.feedID, theirs.id);

  EXPECT_EQ(store.deletedArticleIDs(), (LibraryStore::IDSet{"gone-id"}));
  EXPECT_TRUE(store.content("local-id"));
  EXPECT_FALSE(store.content("gone-id"));
  EXPECT_TRUE(store.readingProgress().contains("local-id"));
  EXPECT_EQ(store.pendingDeletionIDs(), (LibraryStore::IDSet{"local-id"}));
  EXPECT_EQ(store.translations().at("t"), "kept");
  EXPECT_EQ(store.syncRevision(), revision);  // the import's own save is no local change
}

// Both articles vanish with their feed, but only "a" has a deletion entry of its own. So only "a"
// is recorded as deleted, while "b" leaves no trace in that set.
TEST_F(LibraryStoreSyncTest, ARemovedSubscriptionTakesItsArticlesAndOnlyDeletionsBecomeTombstones) {
  const Feed feed = makeFeed();
  const Article a = makeArticle(feed, "a");
  const Article b = makeArticle(feed, "b");
  LibraryStore& store = open({feed}, {a, b});
  LibrarySyncDocument document = remoteDocument({}, {});
  stamp(document, std::string(LibrarySyncState::kFeedPrefix) + feedKey(feed), std::nullopt);
  stamp(document, std::string(LibrarySyncState::kArticlePrefix) + articleKey(a, feed), std::nullopt);
  ASSERT_TRUE(store.importSyncDocument(document));
  EXPECT_TRUE(store.feeds().empty());
  EXPECT_TRUE(store.articles().empty());
  EXPECT_EQ(store.deletedArticleIDs(), (LibraryStore::IDSet{"a"}));
}

TEST_F(LibraryStoreSyncTest, FlagsDefaultToFalseAndArticlesSortNewestFirstThenById) {
  const Feed feed = makeFeed();
  LibraryStore& store = open({feed}, {});
  std::vector<Article> remote;
  for (auto [title, date] : std::vector<std::pair<std::string, std::optional<double>>>{
           {"old", 100.0}, {"new1", 900.0}, {"new2", 900.0}, {"none1", std::nullopt}, {"none2", std::nullopt}}) {
    Article article = makeArticle(feed, title, title);
    article.url.reset();
    article.date = date ? std::optional<Date>(Date{*date}) : std::nullopt;
    // Every article starts out starred, so a false flag after the import can only come from the
    // deleted or the missing entry.
    article.isStarred = true;
    remote.push_back(article);
  }
  LibrarySyncDocument document = remoteDocument({feed}, remote);
  // One starred flag deleted, one missing altogether.
  stamp(document, std::string(LibrarySyncState::kStarPrefix) + articleKey(remote[0], feed), std::nullopt);
  // Copies every entry except the star flag of "new1", so that flag is absent, in contrast to the
  // one of "old", which is present without a value.
  LibrarySyncDocument::Entries entries;
  for (const auto& [key, entry] : document.entries) {
    if (key != std::string(LibrarySyncState::kStarPrefix) + articleKey(remote[1], feed)) entries.insert_or_assign(key, entry);
  }
  document.entries = entries;
  ASSERT_TRUE(store.importSyncDocument(document));

  std::vector<std::string> order;
  for (const Article& article : store.articles()) order.push_back(article.title);
  // The store began without articles, so each imported one has its key as its id, and comparing
  // keys predicts how ties are broken.
  auto id = [&](int i) { return articleKey(remote[i], feed); };
  std::vector<std::string> expected = id(1) < id(2) ? std::vector<std::string>{"new1", "new2"}
                                                      : std::vector<std::string>{"new2", "new1"};
  // The two articles dated 900 come first, in id order, then "old" with 100, then the two without
  // a date, again in id order.
  expected.push_back("old");
  for (const std::string& t : id(3) < id(4) ? std::vector<std::string>{"none1", "none2"}
                                            : std::vector<std::string>{"none2", "none1"}) {
    expected.push_back(t);
  }
  EXPECT_EQ(order, expected);
  for (const Article& article : store.articles()) {
    // "old" lost its star to a deletion and "new1" to a missing entry; "new2", "none1" and "none2"
    // keep theirs.
    EXPECT_EQ(article.isStarred, article.title != "old" && article.title != "new1") << article.title;
    EXPECT_FALSE(article.isRead);
  }
}

TEST_F(LibraryStoreSyncTest, ASecondImportOfTheSameDocumentReassignsNothing) {
  const Feed feed = makeFeed();
  LibraryStore& store = open({feed}, {makeArticle(feed, "a")});
  Feed other = makeFeed("https://second.example/feed");
  const LibrarySyncDocument document = remoteDocument({feed, other}, {makeArticle(other, "b")});
  ASSERT_TRUE(store.importSyncDocument(document));
  // The write of the first import must be finished before the file is recorded, or it could be
  // mistaken for one made by the second.
  store.waitForPendingWrite();
  const std::int64_t revision = store.syncRevision();
  const auto written = test::writtenFile(libraryPath());
  ChangeCounter changes(store);
  ASSERT_TRUE(store.importSyncDocument(document));
  EXPECT_EQ(changes[Field::feeds], 0);
  EXPECT_EQ(changes[Field::articles], 0);
  EXPECT_EQ(changes[Field::deletedArticleIDs], 0);
  EXPECT_GE(changes.saves(), 1);  // it saves, but the file would be the same: it stays as it is
  store.waitForPendingWrite();
  EXPECT_EQ(test::writtenFile(libraryPath()), written);
  EXPECT_EQ(store.syncRevision(), revision);
}

TEST_F(LibraryStoreSyncTest, ObserversHearOfTheImportOnlyOnceEverythingIsInPlace) {
  const Feed feed = makeFeed();
  LibraryStore& store = open({feed}, {});
  Feed added = makeFeed("https://new.example/feed");
  const LibrarySyncDocument document = remoteDocument({feed, added}, {makeArticle(added, "x")});
  std::size_t articlesSeen = 0;
  // The handler runs on the feeds signal but looks at the articles. If feeds were announced before
  // the articles were in place it would see 0, and it also stays 0 if the signal never fires.
  store.signalChanged(Field::feeds).connect([&] { articlesSeen = store.articles().size(); });
  ASSERT_TRUE(store.importSyncDocument(document));
  EXPECT_EQ(articlesSeen, 1u);
}

// Entries this version cannot read must not stop the sync: each is left out, and what the
// library holds for it stays.
TEST_F(LibraryStoreSyncTest, UndecodableEntriesLeaveTheLocalItemAsItWas) {
  const Feed kept = makeFeed("https://kept.example/feed", "Kept");
  const Feed unknown = makeFeed("https://unknown.example/feed", "Unknown");
  Article local = makeArticle(kept, "local");
  // Starred, because false is what an unreadable flag gives a new article; only true shows that
  // the local value was kept.
  local.isStarred = true;
  LibraryStore& store = open({kept}, {local});
  Article brokenArticle = makeArticle(kept, "broken-new");
  Article flagged = makeArticle(kept, "flagged-new");

  Feed keptThere = kept;
  keptThere.title = "Renamed there";
  // Four of the broken values below replace entries projected here: the feed, the local article,
  // its star flag and the read flag of flagged. The other two, for unknown and brokenArticle,
  // stand alone.
  LibrarySyncDocument document = remoteDocument({keptThere}, {local, flagged});
  struct Case {
    std::string key;
    std::string value;
  };
  const Case broken[] = {
      // A policy from a newer version, for a subscription here and one that is not.
      {"feed:" + feedKey(kept), R"({"id":"00000000-0000-0000-0000-000000000000","policy":"never","title":"T","url":"https://kept.example/feed"})"},
      {"feed:" + feedKey(unknown), R"({"id":"00000000-0000-0000-0000-000000000000","policy":"never","title":"T","url":"https://unknown.example/feed"})"},
      // An article without html, known here and new.
      {"article:" + articleKey(local, kept), R"({"article":{"feedID":"00000000-0000-0000-0000-000000000000","id":"x","title":"T"},"feedKey":")" + feedKey(kept) + "\"}"},
      {"article:" + articleKey(brokenArticle, kept), "{not json"},
      // Flags that are no JSON Booleans.
      {"star:" + articleKey(local, kept), "1"},
      {"read:" + articleKey(flagged, kept), "\"yes\""},
  };
  for (const Case& c : broken) stamp(document, c.key, c.value);

  auto imported = store.importSyncDocument(document);
  ASSERT_TRUE(imported);
  // The outer result tells whether the import worked, the inner one whether entries were left out.
  // Here the import succeeds and still reports some.
  ASSERT_TRUE(imported->has_value());
  std::vector<std::string> keys;
  for (const Case& c : broken) keys.push_back(c.key);
  // The report names the smallest key in string order and counts the rest: with six broken
  // entries, others is 5.
  EXPECT_EQ((*imported)->key, *std::min_element(keys.begin(), keys.end()));
  EXPECT_EQ((*imported)->others, keys.size() - 1);
  EXPECT_FALSE((*imported)->message.empty());

  ASSERT_EQ(store.feeds().size(), 1u);  // the unknown one is not added
  EXPECT_EQ(store.feeds()[0], kept);    // and the local one stays as it was
  ASSERT_EQ(store.articles().size(), 2u);
  for (const Article& article : store.articles()) {
    if (article.id == "local") {
      EXPECT_EQ(article.html, local.html);
      EXPECT_TRUE(article.isStarred);  // the local flag stays
    } else {
      EXPECT_EQ(article.id, articleKey(flagged, kept));
      EXPECT_FALSE(article.isRead);  // a new article's unreadable flag is false
    }
  }
  // The entries stay in the document, for computers that can read them.
  for (const Case& c : broken) EXPECT_EQ(store.syncState().document.entries.at(c.key).value->str(), c.value);
}

// The import worked out ahead on a worker gives exactly what the import on the main thread gives,
// whether or not the library changed in between.
TEST_F(LibraryStoreSyncTest, APreparedImportMatchesTheImportMadeInPlace) {
  // The seed differs on each run. The trace prints it on failure, so that putting the number here
  // replays the same case.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Draws from 0 to 99, so chance(70) holds for 0 to 69, which is 70 values in 100.
  auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };

  std::vector<Feed> feeds;
  for (int f = 0; f < 4; ++f) feeds.push_back(makeFeed("https://f" + std::to_string(f) + ".example/feed"));
  std::vector<Article> articles;
  for (int i = 0; i < 40; ++i) {
    articles.push_back(makeArticle(feeds[i % 4], "a" + std::to_string(i), "T" + std::to_string(i % 7)));
    // Dates repeat every nine articles, so 0, 9 and 18 share one and the order among them has to
    // be settled by something else.
    articles.back().date = Date{double(i % 9)};
  }

  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Two identical stores.
    std::vector<Feed> localFeeds;
    for (const Feed& feed : feeds) if (chance(70)) localFeeds.push_back(feed);
    std::vector<Article> localArticles;
    // Articles are drawn independently of feeds, so a library may hold some whose feed it lacks.
    for (const Article& article : articles) if (chance(60)) localArticles.push_back(article);
    writeLibrary(localFeeds, localArticles);
    const std::string other = folder_ + "/twin";
    std::filesystem::create_directories(other);
    // Both folders are used again in every round, hence the overwriting. The copy must come before
    // the stores are made, as they load their files on construction.
    std::filesystem::copy_file(libraryPath(), other + "/library.json", std::filesystem::copy_options::overwrite_existing);
    LibraryStore prepared(folder_);
    LibraryStore inPlace(other);

    // A remote document that changes things at random.
    std::vector<Feed> remoteFeeds;
    for (const Feed& feed : feeds) if (chance(80)) remoteFeeds.push_back(feed);
    std::vector<Article> remoteArticles;
    for (Article article : articles) {
      if (!chance(70)) continue;
      article.isRead = chance(50);
      article.isStarred = chance(30);
      if (chance(20)) article.html = SharedText("<p>changed " + std::to_string(round) + "</p>");
      remoteArticles.push_back(article);
    }
    LibrarySyncDocument document = remoteDocument(remoteFeeds, remoteArticles, 800000000 + round);
    for (const Article& article : articles) {
      if (chance(10)) stamp(document, "article:" + articleKey(article, feeds[0]), std::nullopt, 900000000);
    }
    // An entry that cannot be decoded, in about one round of five, so that the reports of both
    // imports are compared as well.
    if (chance(20)) stamp(document, "feed:" + feedKey(feeds[1]), R"({"policy":"never"})", 900000000);

    // New subscriptions get random ids: compare them by feed key.
    auto normalized = [](const LibraryStore& store) {
      std::map<Uuid, std::string> keyOf;
      std::vector<std::string> out;
      for (const Feed& feed : store.feeds()) {
        keyOf.emplace(feed.id, feedKey(feed));
        out.push_back(feedKey(feed) + feed.title + feed.url.text());
      }
      for (const Article& article : store.articles()) {
        out.push_back(article.id + keyOf[article.feedID] + article.title + article.html.str() +
                      (article.isRead ? "r" : "") + (article.isStarred ? "s" : "") + (article.isReadLater ? "l" : ""));
      }
      std::vector<std::string> deleted(store.deletedArticleIDs().begin(), store.deletedArticleIDs().end());
      // Sorted so that the iteration order of the two sets cannot make equal stores look
      // different.
      std::sort(deleted.begin(), deleted.end());
      out.insert(out.end(), deleted.begin(), deleted.end());
      return out;
    };
    // Twice: the second import of the same document may take the short way of an import that
    // kept the library as it was.
    for (int pass = 0; pass < 2; ++pass) {
      // The plan is worked out from the library as it is before the edits below. In rounds with an
      // edit it is therefore out of date when it is used, and the result must still be right.
      auto plan = LibraryStore::prepareSyncImport(prepared.syncImportInput(), document);
      // Sometimes the user edits while the worker works.
      for (LibraryStore* store : {&prepared, &inPlace}) {
        // Both stores get the same edit. Rounds 0, 3, 6 and so on star the first article, rounds
        // 0, 5, 10 and so on delete the last, and rounds 0 and 15 do both.
        if (pass == 0 && round % 3 == 0 && !store->articles().empty()) store->star(store->articles()[0].id);
        if (pass == 0 && round % 5 == 0 && !store->articles().empty()) {
          store->deleteArticles({store->articles().back().id});
        }
      }
      auto a = prepared.importSyncDocument(document, &plan);
      auto b = inPlace.importSyncDocument(document);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(a->has_value(), b->has_value());
      if (a->has_value() && b->has_value()) {
        EXPECT_EQ((*a)->key, (*b)->key);
      }
      EXPECT_EQ(normalized(prepared), normalized(inPlace));
      // After an import the baseline must match what the library now holds, edits included, with
      // no difference left between the two.
      EXPECT_EQ(prepared.syncState().baseline(), LibrarySyncState::projection(prepared.feeds(), prepared.articles()));
      EXPECT_EQ(inPlace.syncState().baseline(), LibrarySyncState::projection(inPlace.feeds(), inPlace.articles()));
      // Their edits were stamped at other moments by other writer ids; the values agree.
      auto values = [](const LibraryStore& store) {
        std::map<std::string, std::optional<std::string>> out;
        for (const auto& [key, entry] : store.syncState().document.entries) {
          // Keeps a deletion apart from an empty value.
          out[key] = entry.value ? std::optional<std::string>(entry.value->str()) : std::nullopt;
        }
        return out;
      };
      EXPECT_EQ(values(prepared), values(inPlace));
    }
  }
}

// A library is bound to one folder id. A different id is accepted only if the list passed along
// contains the bound one, which shows that the folder is the same.
TEST_F(LibraryStoreSyncTest, ADoubledMarkerRebindsWithoutANewAccount) {
  const Feed feed = makeFeed();
  LibraryStore& store = open({feed}, {});
  ASSERT_TRUE(store.prepareDirectorySync("OLD"));
  // Another folder altogether is refused, with or without renamed copies of other markers.
  EXPECT_FALSE(store.prepareDirectorySync("OTHER", {}));
  // The list names only "THIRD", not the bound "OLD", so it proves nothing about this folder.
  EXPECT_FALSE(store.prepareDirectorySync("OTHER", {"THIRD"}));
  // The refused calls must leave the binding untouched, or the next step would start from the
  // wrong id.
  EXPECT_EQ(store.syncState().directoryAccountID, "OLD");
  // The sync tool kept the other computer's marker and renamed ours: the same folder.
  ASSERT_TRUE(store.prepareDirectorySync("NEW", {"THIRD", "OLD"}));
  EXPECT_EQ(store.syncState().directoryAccountID, "NEW");
  // The new id now stands on its own, without the list that justified the change.
  ASSERT_TRUE(store.prepareDirectorySync("NEW"));
}

}  // namespace
}  // namespace vennic
