#include <gtest/gtest.h>

#include <algorithm>
#include <coroutine>
#include <map>
#include <string>
#include <vector>

#include "library/digest.h"
#include "library/localization.h"
#include "store_test_support.h"

namespace vennic {
namespace {

using namespace std::chrono_literals;
using test::url;
using Field = LibraryStore::Field;

// One item as a feed document would list it.
struct Item {
  Item(std::string guid, std::string link, std::string title = "Item",
       std::string html = "<p>body</p>", std::optional<double> date = std::nullopt)
      : guid(std::move(guid)), link(std::move(link)), title(std::move(title)),
        html(std::move(html)), date(date) {}
  std::string guid;
  std::string link;  // empty: no address
  std::string title = "Item";
  std::string html = "<p>body</p>";
  std::optional<double> date;  // seconds since 2001
};

// Serves documents by address as the feed client would parse them: each article's id made from
// the subscription's id and the item's guid, its feedID the subscription's.
class FakeFeeds {
 public:
  struct Document {
    Document(std::string title = {}, std::vector<Item> items = {}, std::optional<Error> error = {})
        : title(std::move(title)), items(std::move(items)), error(std::move(error)) {}
    std::string title;
    std::vector<Item> items;
    std::optional<Error> error;
  };
  std::map<std::string, Document> documents;
  std::vector<std::string> fetched;

  FeedFetch fetch() {
    return [this](Feed feed) -> Task<Result<ParsedFeed, Error>> {
      co_await sleepFor(0ms);  // a real fetch always suspends
      fetched.push_back(feed.url.text());
      const auto found = documents.find(feed.url.text());
      if (found == documents.end()) co_return Error{"ReaderError", 0, "HTTP 404"};
      if (found->second.error) co_return *found->second.error;
      ParsedFeed parsed{found->second.title.empty() ? feed.title : found->second.title, {}};
      for (const Item& item : found->second.items) {
        std::optional<Url> link;
        if (!item.link.empty()) link = url(item.link);
        std::optional<Date> date;
        if (item.date) date = Date{*item.date};
        parsed.articles.push_back(Article{digest(feed.id.text() + "|" + item.guid), feed.id,
                                          item.title, link, date, SharedText(item.html)});
      }
      co_return parsed;
    };
  }
};

class LibraryStoreRefreshTest : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    writeLibrary({}, {});  // start empty, without the sample subscriptions
    store_ = std::make_unique<LibraryStore>(folder_, feeds_.fetch());
  }
  void TearDown() override {
    store_.reset();
    StoreTest::TearDown();
  }

  Result<Ok, Error> add(const std::string& address,
                        TranslationPolicy policy = TranslationPolicy::automatic) {
    return runUntilComplete(store_->add(url(address), policy));
  }
  void refresh() { runUntilComplete(store_->refreshAll()); }
  const Feed& feed(std::size_t i = 0) const { return store_->feeds().at(i); }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& article : store_->articles()) out.push_back(article.title);
    return out;
  }
  const Article* articleTitled(const std::string& title) const {
    for (const auto& article : store_->articles()) {
      if (article.title == title) return &article;
    }
    return nullptr;
  }

  FakeFeeds feeds_;
  std::unique_ptr<LibraryStore> store_;
};

const std::string kA = "https://a.example/feed.xml";
const std::string kB = "https://b.example/rss";
const std::string kC = "https://c.example/atom";

// Fetches that end only when the test lets them, so a test decides the order in which they end.
class GatedFeeds {
 public:
  FeedFetch fetch() {
    return [this](Feed feed) -> Task<Result<ParsedFeed, Error>> {
      started.push_back(feed.url.text());
      const std::string host = feed.url.host();
      ++active_;
      maxActive = std::max(maxActive, active_);
      maxPerHost = std::max(maxPerHost, ++perHost_[host]);
      Gate gate{this, feed.url.text()};  // named: GCC 12 frees a braced awaiter twice
      co_await gate;
      --active_;
      --perHost_[host];
      ParsedFeed parsed{"Fetched " + feed.url.text(), {}};
      parsed.articles.push_back(Article{digest(feed.id.text() + "|1"), feed.id, "Item", std::nullopt,
                                        std::nullopt, SharedText("<p>x</p>")});
      co_return parsed;
    };
  }
  // Ends the fetch of `address`, which must be waiting.
  void release(const std::string& address) {
    auto handle = waiting_.at(address);
    waiting_.erase(address);
    handle.resume();
  }
  // A waiting fetch other than that of `address`, if any.
  std::optional<std::string> waitingBesides(const std::string& address) const {
    for (const auto& [waiting, handle] : waiting_) {
      if (waiting != address) return waiting;
    }
    return std::nullopt;
  }

  std::vector<std::string> started;
  int maxActive = 0;
  int maxPerHost = 0;

 private:
  struct Gate {
    GatedFeeds* feeds;
    std::string address;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { feeds->waiting_[address] = handle; }
    void await_resume() const noexcept {}
  };
  std::map<std::string, std::coroutine_handle<>> waiting_;
  std::map<std::string, int> perHost_;
  int active_ = 0;
};

TEST_F(LibraryStoreRefreshTest, refreshFetchesAheadButMergesInOrder) {
  // Four subscriptions on one host, six on hosts of their own.
  std::vector<std::string> addresses;
  for (int i = 0; i < 4; ++i) addresses.push_back("https://same.example/" + std::to_string(i));
  for (int i = 0; i < 6; ++i) addresses.push_back("https://host" + std::to_string(i) + ".example/f");
  for (const auto& address : addresses) feeds_.documents[address] = {"T", {{"1", ""}}};
  for (const auto& address : addresses) ASSERT_TRUE(add(address).ok());
  store_->waitForPendingWrite();
  GatedFeeds gated;
  store_ = std::make_unique<LibraryStore>(folder_, gated.fetch());

  bool done = false;
  spawn([&]() -> Task<> {
    co_await store_->refreshAll();
    done = true;
  });
  // Six at once, two of them on the shared host, in the subscriptions' order otherwise.
  EXPECT_EQ(gated.started, (std::vector<std::string>{addresses[0], addresses[1], addresses[4],
                                                     addresses[5], addresses[6], addresses[7]}));
  // The later ones end first, and each that ends makes room for the next; nothing is merged
  // before the first subscription's turn.
  while (const auto next = gated.waitingBesides(addresses[0])) {
    gated.release(*next);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  EXPECT_EQ(gated.started.size(), addresses.size());
  for (const Feed& feed : store_->feeds()) EXPECT_EQ(feed.title, "T");
  gated.release(addresses[0]);
  while (!done) g_main_context_iteration(nullptr, TRUE);
  for (const Feed& feed : store_->feeds()) EXPECT_EQ(feed.title, "Fetched " + feed.url.text());
  EXPECT_LE(gated.maxActive, 6);
  EXPECT_LE(gated.maxPerHost, 2);
  EXPECT_FALSE(store_->refreshing());
}

TEST_F(LibraryStoreRefreshTest, addMakesTheSubscriptionWithItsArticlesAndSavesOnce) {
  feeds_.documents[kA] = {"Site A",
                          {{"1", "https://a.example/1", "Old", "<p>1</p>", 100},
                           {"2", "https://a.example/2", "New", "<p>2</p>", 200},
                           {"3", "", "Undated", "<p>3</p>", std::nullopt}}};
  test::ChangeCounter changes(*store_);
  ASSERT_TRUE(add(kA, TranslationPolicy::always).ok());

  ASSERT_EQ(store_->feeds().size(), 1u);
  EXPECT_EQ(feed().url.text(), kA);
  EXPECT_EQ(feed().title, "Site A");
  EXPECT_EQ(feed().policy, TranslationPolicy::always);
  EXPECT_EQ(titles(), (std::vector<std::string>{"New", "Old", "Undated"}));
  EXPECT_EQ(store_->articles()[0].feedID, feed().id);
  EXPECT_EQ(changes.saves(), 1);

  // The library file holds them after the save.
  store_.reset();
  LibraryStore reopened(folder_, feeds_.fetch());
  EXPECT_EQ(reopened.articles().size(), 3u);
}

TEST_F(LibraryStoreRefreshTest, addRefusesASubscribedAddressAndFailsWithoutChanges) {
  feeds_.documents[kA] = {"A", {{"1", "https://a.example/1"}}};
  ASSERT_TRUE(add(kA).ok());
  test::ChangeCounter changes(*store_);

  auto duplicate = add(kA + "/");
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().domain, "Vennic");
  EXPECT_EQ(duplicate.error().code, 1);
  EXPECT_EQ(duplicate.error().message, L("这个订阅地址已添加。"));

  // Scheme and letter case are not normalised: these are other subscriptions (which fail here).
  for (const std::string other : {"http://a.example/feed.xml", "https://A.example/feed.xml"}) {
    SCOPED_TRACE(other);
    auto result = add(other);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "HTTP 404");  // the fetch's error, unchanged
  }
  EXPECT_EQ(store_->feeds().size(), 1u);
  EXPECT_EQ(store_->articles().size(), 1u);
  EXPECT_EQ(changes.saves(), 0);
}

TEST_F(LibraryStoreRefreshTest, aSubscriptionWithoutHostOrTitleIsNamedNewSubscription) {
  feeds_.documents["https:feed.xml"] = {"", {{"1", "https://x.example/1"}}};
  ASSERT_TRUE(add("https:feed.xml").ok());
  EXPECT_EQ(feed().title, L("新订阅"));
}

TEST_F(LibraryStoreRefreshTest, refreshKeepsFlagsAndDropsContentOnlyWhenTheBodyChanged) {
  feeds_.documents[kA] = {"A",
                          {{"1", "https://a.example/1", "One", "<p>1</p>", 100},
                           {"2", "https://a.example/2", "Two", "<p>2</p>", 200}}};
  ASSERT_TRUE(add(kA).ok());
  const std::string one = articleTitled("One")->id;
  const std::string two = articleTitled("Two")->id;
  store_->setRead(one, true);
  store_->star(two);
  store_->storeContent(one, CachedContent{});
  store_->storeContent(two, CachedContent{});

  // Item 1 changes its guid but keeps its link (matched by key) and its body; item 2 changes its
  // body; item 3 is new.
  feeds_.documents[kA] = {"A renamed",
                          {{"1-new-guid", "https://a.example/1", "One", "<p>1</p>", 100},
                           {"2", "https://a.example/2", "Two v2", "<p>2 changed</p>", 200},
                           {"3", "https://a.example/3", "Three", "<p>3</p>", 300}}};
  refresh();
  EXPECT_EQ(feed().title, "A renamed");
  EXPECT_EQ(titles(), (std::vector<std::string>{"Three", "Two v2", "One"}));
  EXPECT_EQ(articleTitled("One")->id, one);
  EXPECT_TRUE(articleTitled("One")->isRead);
  EXPECT_TRUE(articleTitled("Two v2")->isStarred);
  EXPECT_NE(store_->content(one), nullptr);
  EXPECT_EQ(store_->content(two), nullptr);
  EXPECT_FALSE(store_->message().has_value());
}

TEST_F(LibraryStoreRefreshTest, aRefreshThatFindsNothingNewWritesNothing) {
  feeds_.documents[kA] = {"A", {{"1", "https://a.example/1", "One", "<p>1</p>", 100}}};
  feeds_.documents[kB] = {"B", {{"1", "https://b.example/1", "One", "<p>1</p>", 200}}};
  ASSERT_TRUE(add(kA).ok());
  ASSERT_TRUE(add(kB).ok());
  store_->waitForPendingWrite();
  const auto before = test::writtenFile(libraryPath());
  test::ChangeCounter changes(*store_);
  refresh();
  store_->waitForPendingWrite();
  EXPECT_EQ(test::writtenFile(libraryPath()), before);
  EXPECT_EQ(changes.saves(), 2);
  EXPECT_EQ(store_->syncRevision(), 2);

  feeds_.documents[kB].items[0].title = "One, corrected";
  refresh();
  store_->waitForPendingWrite();
  EXPECT_NE(test::writtenFile(libraryPath()), before);
  EXPECT_EQ(store_->syncRevision(), 3);
}

TEST_F(LibraryStoreRefreshTest, itemsSharingALinkInOneDocumentBecomeOneArticle) {
  feeds_.documents[kA] = {"A",
                          {{"first", "https://a.example/same", "First", "<p>1</p>", 100},
                           {"second", "https://a.example/same", "Second", "<p>2</p>", 100}}};
  ASSERT_TRUE(add(kA).ok());
  ASSERT_EQ(store_->articles().size(), 1u);
  EXPECT_EQ(store_->articles()[0].title, "Second");
  EXPECT_EQ(store_->articles()[0].id, digest(feed().id.text() + "|first"));
}

TEST_F(LibraryStoreRefreshTest, theFirstArticleMatchingByIdOrByKeyWins) {
  feeds_.documents[kA] = {"A",
                          {{"a", "https://a.example/1", "A", "", 200},
                           {"b", "https://a.example/2", "B", "", 100}}};
  ASSERT_TRUE(add(kA).ok());
  const std::string a = articleTitled("A")->id;
  // Item "b" now links where "a" did: "a" stands first and matches by key, so it takes the item.
  feeds_.documents[kA] = {"A", {{"b", "https://a.example/1", "B moved", "", 300}}};
  refresh();
  ASSERT_EQ(titles(), (std::vector<std::string>{"B moved", "B"}));
  EXPECT_EQ(store_->articles()[0].id, a);
  EXPECT_EQ(store_->articles()[1].url->text(), "https://a.example/2");
}

// The merge looks closely only at the subscription's own articles, yet an article that another
// subscription holds now (as an import can leave it) is still the one its id names: it is not
// added twice, and comes back to the subscription.
TEST_F(LibraryStoreRefreshTest, anArticleOfAnotherSubscriptionIsStillFoundByItsId) {
  // Two subscriptions with one feed key, so that the article keeps its key when it moves.
  const std::string sameFeed = "https://A.example/feed.xml";
  feeds_.documents[kA] = {"A", {{"1", "https://a.example/1", "One", "", 100}}};
  feeds_.documents[sameFeed] = {"B", {{"1", "https://b.example/1", "Other", "", 50}}};
  ASSERT_TRUE(add(kA).ok());
  ASSERT_TRUE(add(sameFeed).ok());
  std::vector<Article> moved = store_->articles();
  for (Article& article : moved) {
    if (article.title == "One") article.feedID = feed(1).id;
  }
  store_->applySyncImport(LibraryStore::SyncImport{store_->feeds(), moved, {}, {}, {}, {}, store_->syncState()});
  const std::string id = articleTitled("One")->id;
  store_->star(id);

  refresh();
  ASSERT_EQ(titles(), (std::vector<std::string>{"One", "Other"}));
  EXPECT_EQ(articleTitled("One")->id, id);
  EXPECT_EQ(articleTitled("One")->feedID, feed(0).id);
  EXPECT_TRUE(articleTitled("One")->isStarred);
}

TEST_F(LibraryStoreRefreshTest, sortIsStableNewestFirstWithUndatedLast) {
  feeds_.documents[kA] = {"A",
                          {{"u1", "https://a.example/u1", "u1", "", std::nullopt},
                           {"d1", "https://a.example/d1", "d1", "", 100},
                           {"u2", "https://a.example/u2", "u2", "", std::nullopt},
                           {"d2", "https://a.example/d2", "d2", "", 100},
                           {"d3", "https://a.example/d3", "d3", "", 300}}};
  ASSERT_TRUE(add(kA).ok());
  EXPECT_EQ(titles(), (std::vector<std::string>{"d3", "d1", "d2", "u1", "u2"}));
}

TEST_F(LibraryStoreRefreshTest, deletedArticlesNeverComeBack) {
  feeds_.documents[kA] = {"A",
                          {{"1", "https://a.example/1", "One"}, {"2", "https://a.example/2", "Two"}}};
  ASSERT_TRUE(add(kA).ok());
  store_->deleteArticles({articleTitled("One")->id});
  refresh();
  EXPECT_EQ(titles(), (std::vector<std::string>{"Two"}));
}

TEST_F(LibraryStoreRefreshTest, refreshReportsFailuresOnePerLineAndKeepsGoing) {
  feeds_.documents[kA] = {"A", {{"1", "https://a.example/1"}}};
  feeds_.documents[kB] = {"B", {{"1", "https://b.example/1"}}};
  feeds_.documents[kC] = {"C", {{"1", "https://c.example/1"}}};
  ASSERT_TRUE(add(kA).ok());
  ASSERT_TRUE(add(kB).ok());
  ASSERT_TRUE(add(kC).ok());
  store_->setMessage("earlier");

  // A refresh without failures leaves an earlier message in place.
  refresh();
  EXPECT_EQ(store_->message(), "earlier");

  feeds_.documents[kA].error = Error{"ReaderError", 3, "empty"};
  feeds_.documents[kB].items.push_back({"2", "https://b.example/2", "B2"});
  feeds_.documents[kC].error = Error{"g-io-error-quark", 24, "timed out"};
  test::ChangeCounter changes(*store_);
  refresh();
  EXPECT_EQ(store_->message(), "A：empty\nC：timed out");
  EXPECT_NE(articleTitled("B2"), nullptr);
  EXPECT_EQ(changes.saves(), 1);  // only B was merged
  EXPECT_EQ(store_->articles().size(), 4u);
  EXPECT_FALSE(store_->refreshing());
}

TEST_F(LibraryStoreRefreshTest, oneRefreshAtATimeAndRemovedSubscriptionsAreDropped) {
  feeds_.documents[kA] = {"A", {{"1", "https://a.example/1"}}};
  feeds_.documents[kB] = {"B", {{"1", "https://b.example/1"}}};
  ASSERT_TRUE(add(kA).ok());
  ASSERT_TRUE(add(kB).ok());
  feeds_.fetched.clear();

  std::vector<bool> refreshingSeen;
  store_->signalChanged(Field::refreshing).connect([&] { refreshingSeen.push_back(store_->refreshing()); });
  bool done = false;
  spawn([&]() -> Task<> {
    co_await store_->refreshAll();
    done = true;
  });
  EXPECT_TRUE(store_->refreshing());
  refresh();  // returns at once: the first run goes on
  EXPECT_TRUE(store_->refreshing());
  const Uuid removed = feed(0).id;
  store_->removeFeed(removed);  // while its download is pending
  while (!done) g_main_context_iteration(nullptr, TRUE);

  EXPECT_EQ(feeds_.fetched, (std::vector<std::string>{kA, kB}));
  ASSERT_EQ(store_->feeds().size(), 1u);
  for (const auto& article : store_->articles()) EXPECT_NE(article.feedID, removed);
  EXPECT_EQ(refreshingSeen, (std::vector<bool>{true, false}));

  // With no subscriptions the flag still goes up and down and the message stays.
  store_->removeFeed(feed(0).id);
  refreshingSeen.clear();
  refresh();
  EXPECT_EQ(refreshingSeen, (std::vector<bool>{true, false}));
  EXPECT_FALSE(store_->message().has_value());
}

TEST_F(LibraryStoreRefreshTest, reAddingARemovedSubscriptionBringsItsArticlesBack) {
  feeds_.documents[kA] = {"A",
                          {{"1", "https://a.example/1", "One", "", 100},
                           {"2", "https://a.example/2", "Two", "", 200},
                           {"3", "https://a.example/3", "Three", "", 300}}};
  ASSERT_TRUE(add(kA).ok());
  // The user deletes one article, then removes the subscription.
  store_->deleteArticles({articleTitled("Two")->id});
  test::runLoopFor(5ms);  // the two saves stamp at distinct times
  store_->removeFeed(feed().id);
  ASSERT_TRUE(store_->articles().empty());

  ASSERT_TRUE(add(kA).ok());
  // The removal's deletions are lifted; the user's own deletion stands.
  ASSERT_EQ(titles(), (std::vector<std::string>{"Three", "One"}));

  // After the re-add, refreshes follow the usual rule again: a later deletion is honoured.
  store_->deleteArticles({articleTitled("Three")->id});
  refresh();
  EXPECT_EQ(titles(), (std::vector<std::string>{"One"}));
}

// A re-add lets back what this machine's removal deleted, and no more, whatever other machines
// stamped meanwhile and however their clocks run; the record of the removal outlives a restart.
TEST_F(LibraryStoreRefreshTest, reAddingLiftsOnlyTheDeletionsOfTheRemovalMadeHere) {
  const std::string kOther = "0A0A0A0A-0000-0000-0000-000000000000";
  struct Case {
    std::string address;
    bool laterDeletionElsewhere;  // another machine deleted "Two" after the removal
    bool feedStampedAhead;        // another machine stamped the feed's entry far in the future
    std::vector<std::string> back;
  };
  const std::vector<Case> cases = {
      {kA, true, false, {"Three", "One"}},
      {kB, false, true, {"Three", "Two", "One"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    feeds_.documents[c.address] = {"F",
                                   {{"1", c.address + "/1", "One", "", 100},
                                    {"2", c.address + "/2", "Two", "", 200},
                                    {"3", c.address + "/3", "Three", "", 300}}};
    ASSERT_TRUE(add(c.address).ok());
    const Feed subscription = store_->feeds().back();
    const Article two = *articleTitled("Two");
    store_->removeFeed(subscription.id);
    const std::string feedKey = std::string(LibrarySyncState::kFeedPrefix) + LibrarySyncState::feedKey(subscription.url);
    const Date removedAt = store_->syncState().document.entries.at(feedKey).time;

    LibrarySyncDocument elsewhere;
    if (c.laterDeletionElsewhere) {
      elsewhere.entries.insert_or_assign(std::string(LibrarySyncState::kArticlePrefix) +
                                             LibrarySyncState::articleKey(two, subscription),
                                         LibrarySyncEntry{std::nullopt, Date{removedAt.sinceReferenceDate + 10}, kOther});
    }
    if (c.feedStampedAhead) {
      elsewhere.entries.insert_or_assign(feedKey, LibrarySyncEntry{std::nullopt,
                                                                   Date{removedAt.sinceReferenceDate + 1e6}, kOther});
    }
    LibrarySyncState state = store_->syncState();
    state.document.merge(elsewhere);
    store_->applySyncImport(LibraryStore::SyncImport{
        store_->feeds(), store_->articles(), store_->deletedArticleIDs(), {}, {}, {}, state});
    store_->save();
    store_.reset();
    store_ = std::make_unique<LibraryStore>(folder_, feeds_.fetch());

    ASSERT_TRUE(add(c.address).ok());
    std::vector<std::string> back;
    for (const Article& article : store_->articles()) {
      if (article.feedID == store_->feeds().back().id) back.push_back(article.title);
    }
    EXPECT_EQ(back, c.back);
  }
}

TEST_F(LibraryStoreRefreshTest, aRefreshNeverLiftsDeletionsOfARemovedSubscription) {
  feeds_.documents[kA] = {"A", {{"1", "https://a.example/1", "One"}}};
  ASSERT_TRUE(add(kA).ok());
  const Feed first = feed();
  store_->removeFeed(first.id);
  // A subscription to the same feed that came back through the sync import, not through add:
  // the deletion entries of the removal still apply to it.
  LibraryStore::SyncImport import{{Feed{Uuid::random(), first.url, "A", first.policy}},
                                  {},
                                  store_->deletedArticleIDs(),
                                  {},
                                  {},
                                  {},
                                  store_->syncState()};
  store_->applySyncImport(import);
  refresh();
  EXPECT_TRUE(store_->articles().empty());
}

}  // namespace
}  // namespace vennic
