/*
 * Drives a ReaderColumnModel over a LibraryStore and checks three answers: which article the
 * reader shows, when its identity changes, and whether a reader counts as visible. The fixture's
 * signal handlers record the changes, and the tests compare those records with the model's
 * getters. No widget takes part; the last test plays the screens' reports by hand, using the
 * numbers that screenMade returns.
 */
#include <gtest/gtest.h>

#include "library/digest.h"
#include "library/store_test_support.h"
#include "library_window/reader_column_model.h"

namespace vennic {
namespace {

using test::makeArticle;
using test::makeFeed;

class ReaderColumnModelTest : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    writeLibrary({feed}, {first, second});
    // A refresh hands the first article back with another html.
    store = std::make_unique<LibraryStore>(folder_, [this](Feed) -> Task<Result<ParsedFeed, Error>> {
      // A copy, so that first keeps its old html: the tests compare digests of both texts. The id
      // stays the same, which makes this a rewrite and not a new article.
      Article changed = first;
      changed.html = SharedText(refreshedHtml);
      co_return ParsedFeed{feed.title, {changed, second}};
    });
    column = std::make_unique<ReaderColumnModel>(*store);
    // The table tests call SetUp again for each case, so the records must start empty here, before
    // the handlers are connected.
    identityChanges = 0;
    visibility.clear();
    column->signalIdentityChanged().connect([this] { ++identityChanges; });
    column->signalReaderVisible().connect([this](bool visible) { visibility.push_back(visible); });
  }
  void TearDown() override {
    // The column was built on *store, so it has to go before the store does.
    column.reset();
    store.reset();
    StoreTest::TearDown();
  }

  Feed feed = makeFeed("https://example.com/feed.xml", "Example Feed");
  Article first = makeArticle(feed, "a1", "First", "<p>First.</p>");
  Article second = makeArticle(feed, "a2", "Second", "<p>Second.</p>");
  std::string refreshedHtml = "<p>First, rewritten.</p>";
  std::unique_ptr<LibraryStore> store;
  std::unique_ptr<ReaderColumnModel> column;
  int identityChanges = 0;
  std::vector<bool> visibility;
};

TEST_F(ReaderColumnModelTest, ShowsTheStoresCopyUnderAnIdentityOfIdAndHtml) {
  EXPECT_EQ(column->shownArticle(), nullptr);
  EXPECT_FALSE(column->identity());

  // The window's copy is older than the store's: the reader gets the store's.
  Article opened = first;
  // Only the store gets the star; opened was copied beforehand and does not have it.
  store->star(first.id);
  column->setOpenedArticle(opened);
  ASSERT_NE(column->shownArticle(), nullptr);
  EXPECT_TRUE(column->shownArticle()->isStarred);
  EXPECT_EQ(column->identity(), first.id + digest(first.html));
  EXPECT_EQ(identityChanges, 1);

  // Flags and other articles keep the reader.
  store->setRead(first.id, true);
  store->star(second.id);
  EXPECT_EQ(identityChanges, 1);
  EXPECT_TRUE(column->shownArticle()->isRead);

  // A refresh that rewrites the article starts it afresh.
  runUntilComplete(store->refreshAll());
  EXPECT_EQ(column->identity(), first.id + digest(refreshedHtml));
  EXPECT_EQ(identityChanges, 2);

  // Going straight from one article to another is one change, from 2 to 3, with no empty step
  // counted between them.
  column->setOpenedArticle(second);
  EXPECT_EQ(column->identity(), ReaderColumnModel::identityOf(second));
  EXPECT_EQ(identityChanges, 3);
}

TEST_F(ReaderColumnModelTest, AnArticleMissingFromTheLibraryIsNeverShown) {
  struct Case {
    const char* name;
    std::function<void()> act;
  } cases[] = {
      {"deleted while open", [this] { store->deleteArticles({first.id}); }},
      {"removed with its subscription", [this] { store->removeFeed(feed.id); }},
      {"opened after it was gone", [this] {
         // The fixture's first still holds the whole article after the deletion, so opening it
         // hands the model a copy the store no longer has.
         store->deleteArticles({first.id});
         column->setOpenedArticle(std::nullopt);
         column->setOpenedArticle(first);
       }},
      {"nothing opened", [this] { column->setOpenedArticle(std::nullopt); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once, so that store is closed before a fresh one opens.
    // The cases capture this, not the pointers, and so act on the new store and column.
    TearDown();
    SetUp();
    column->setOpenedArticle(first);
    // Without an article showing first, the checks after act would pass on an idle model.
    ASSERT_TRUE(column->identity());
    c.act();
    EXPECT_EQ(column->shownArticle(), nullptr);
    EXPECT_FALSE(column->identity());
  }
}

TEST_F(ReaderColumnModelTest, ReaderVisibleEndsTrueWhicheverReportOfAReplacementComesFirst) {
  // Old is the first screen made and new the latest; with a single made step they are the same
  // screen.
  enum Step { made, shownOld, shownNew, hiddenOld, hiddenNew, dropped };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // Only changes are heard. For made, shownOld, made, shownNew, hiddenOld, the first report
    // gives true, the second adds nothing, and the replaced screen's hiding is ignored, leaving
    // {true}.
    std::vector<bool> heard;
  } cases[] = {
      {"an article opens", {made, shownOld}, {true}},
      {"replaced, the old one's report first", {made, shownOld, made, hiddenOld, shownNew}, {true}},
      {"replaced, the new one's report first", {made, shownOld, made, shownNew, hiddenOld}, {true}},
      {"closed: the empty state shows, the leaving screen reports", {made, shownOld, dropped, hiddenOld}, {true, false}},
      {"a replaced screen shown late counts for nothing", {made, made, shownOld, shownNew, hiddenNew}, {true, false}},
      {"the empty state alone changes nothing", {dropped}, {}},
      {"a new screen that leaves before it ever showed", {made, shownOld, made, hiddenOld, hiddenNew}, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::vector<std::uint64_t> screens;
    for (Step step : c.steps) {
      switch (step) {
        case made: screens.push_back(column->screenMade()); break;
        case shownOld: column->screenShown(screens.front()); break;
        case shownNew: column->screenShown(screens.back()); break;
        case hiddenOld: column->screenHidden(screens.front()); break;
        case hiddenNew: column->screenHidden(screens.back()); break;
        case dropped: column->screenDropped(); break;
      }
    }
    EXPECT_EQ(visibility, c.heard);
    // A model that has reported nothing must still answer false.
    EXPECT_EQ(column->readerVisible(), c.heard.empty() ? false : c.heard.back());
  }
}

}  // namespace
}  // namespace vennic
