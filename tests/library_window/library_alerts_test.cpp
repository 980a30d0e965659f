// Which of the window's alerts is due, what it says, what each answer writes, and their order.
#include <gtest/gtest.h>

#include "library_window/library_alerts.h"
#include "window_test_support.h"

namespace vennic::test {
namespace {

using Kind = LibraryAlerts::Kind;

// Starts from one subscription holding three articles, with the list open on "all". The tests
// change the store or the state, then read queue() and content() back without telling alerts_
// about the change, so it has to notice both sources by itself.
class LibraryAlertsTest : public WindowStateTest {
 protected:
  void SetUp() override {
    WindowStateTest::SetUp();
    setLibrary({feed_}, {makeArticle(feed_, "a"), makeArticle(feed_, "b"), makeArticle(feed_, "c")});
    open("all");
    alerts_ = std::make_unique<LibraryAlerts>(*store_, *state_);
  }
  // alerts_ was built on *store_ and *state_, which belong to the base fixture, so it goes before
  // the base class tears down.
  void TearDown() override {
    alerts_.reset();
    WindowStateTest::TearDown();
  }

  // The title holds markup, a percent sign and Chinese text, so a removal body that escaped,
  // parsed or formatted it would differ from the literal expected below.
  Feed feed_ = makeFeed("https://example.com/feed", "<b>100%</b> 新闻");
  std::unique_ptr<LibraryAlerts> alerts_;
};

TEST_F(LibraryAlertsTest, alertsQueueInTheOrderTheyBecameDueAndShowOneAtATime) {
  EXPECT_TRUE(alerts_->queue().empty());
  // "gone" matches no article, so three requested ids give a heading that counts 2.
  store_->requestDeletion({"a", "b", "gone"});
  state_->setFeedToRemove(feed_);
  store_->setMessage("刷新失败");
  EXPECT_EQ(alerts_->queue(), (std::vector<Kind>{Kind::deletion, Kind::removal, Kind::message}));

  AlertContent deletion = alerts_->content(Kind::deletion);
  EXPECT_EQ(deletion.heading, "删除 2 篇文章？");
  EXPECT_EQ(deletion.body, "将清除文章和不再使用的译文，刷新订阅不会重新添加。此操作无法撤销。");
  ASSERT_EQ(deletion.responses.size(), 2u);
  EXPECT_EQ(deletion.responses[0].label, "删除文章");
  EXPECT_TRUE(deletion.responses[0].destructive);
  EXPECT_EQ(deletion.responses[1].label, "取消");
  EXPECT_EQ(deletion.defaultResponse, LibraryAlerts::kCancel) << "Return must not delete";
  EXPECT_EQ(deletion.closeResponse, LibraryAlerts::kCancel);
  // A sync import changes the count while the alert shows.
  store_->setPendingDeletionIDs({"c"});
  // The pending set went from a and b to c alone, so the same alert has to count again when
  // content() is called: 2 becomes 1.
  EXPECT_EQ(alerts_->content(Kind::deletion).heading, "删除 1 篇文章？");

  // Cancel keeps everything; the next request asks again, behind the alerts already waiting.
  alerts_->respond(Kind::deletion, LibraryAlerts::kCancel);
  EXPECT_EQ(store_->articles().size(), 3u);
  EXPECT_EQ(alerts_->queue(), (std::vector<Kind>{Kind::removal, Kind::message}));
  store_->requestDeletion({"a"});
  // Deletion was first before and is last now, which a fixed rank of the kinds could not produce.
  EXPECT_EQ(alerts_->queue(), (std::vector<Kind>{Kind::removal, Kind::message, Kind::deletion}));

  // The removal names the subscription as it was, as plain text.
  store_->setPolicy(feed_.id, TranslationPolicy::always);
  AlertContent removal = alerts_->content(Kind::removal);
  EXPECT_EQ(removal.heading, "移除订阅？");
  EXPECT_EQ(removal.body, "<b>100%</b> 新闻\n同时清除该订阅的本地文章、译文、收藏和阅读记录。此操作无法撤销。");
  EXPECT_EQ(removal.defaultResponse, LibraryAlerts::kCancel);
  alerts_->respond(Kind::removal, LibraryAlerts::kCancel);
  EXPECT_EQ(store_->feeds().size(), 1u);
  EXPECT_FALSE(state_->feedToRemove());

  alerts_->respond(Kind::message, LibraryAlerts::kClose);  // Escape
  EXPECT_FALSE(store_->message());
  EXPECT_EQ(alerts_->queue(), (std::vector<Kind>{Kind::deletion}));
  alerts_->respond(Kind::deletion, LibraryAlerts::kDelete);
  // The second request named "a" alone and the cancelled ids did not come back with it, so three
  // articles become two.
  EXPECT_EQ(store_->articles().size(), 2u);
  EXPECT_TRUE(alerts_->queue().empty());

  state_->setFeedToRemove(feed_);
  alerts_->respond(Kind::removal, LibraryAlerts::kRemove);
  EXPECT_TRUE(store_->feeds().empty());
  EXPECT_TRUE(store_->articles().empty());
  EXPECT_FALSE(state_->feedToRemove());
}

TEST_F(LibraryAlertsTest, anEmptyTitleStartsTheRemovalBodyWithTheLineBreak) {
  Feed untitled = feed_;
  untitled.title.clear();
  // The store still has the titled feed_, so a body that starts with the line break is built from
  // the copy given to the state and not looked up in the store.
  state_->setFeedToRemove(untitled);
  EXPECT_EQ(alerts_->content(Kind::removal).body.front(), '\n');
}

TEST_F(LibraryAlertsTest, aPersistenceErrorShowsOnceAndOutranksLaterMessages) {
  // An unreadable library file: the store keeps its error and never saves.
  alerts_.reset();
  // The old objects go in reverse order of dependence, before the file is overwritten, so the new
  // store is the one that reads the broken text.
  state_.reset();
  store_.reset();
  writeFile(libraryPath(), "{ not json");
  store_ = std::make_unique<LibraryStore>(folder_);
  ASSERT_TRUE(store_->persistenceError());
  open("unread");
  alerts_ = std::make_unique<LibraryAlerts>(*store_, *state_);
  EXPECT_EQ(alerts_->queue(), (std::vector<Kind>{Kind::message}));
  const AlertContent shown = alerts_->content(Kind::message);
  EXPECT_EQ(shown.heading, "提示");
  EXPECT_EQ(shown.body, *store_->persistenceError());
  ASSERT_EQ(shown.responses.size(), 1u);
  EXPECT_EQ(shown.responses[0].label, "好");
  EXPECT_TRUE(shown.defaultResponse.empty());

  alerts_->respond(Kind::message, LibraryAlerts::kOK);
  // The dismissal is kept in the state, while the store still reports the error.
  EXPECT_TRUE(state_->dismissedPersistenceError());
  EXPECT_TRUE(alerts_->queue().empty()) << "the error alone does not come back";
  store_->setMessage("刷新失败");
  EXPECT_EQ(alerts_->queue(), (std::vector<Kind>{Kind::message}));
  // Dismissing stops the error from raising an alert alone. Once a message makes the alert due
  // again, the error still takes the body, and "刷新失败" is not shown.
  EXPECT_EQ(alerts_->content(Kind::message).body, *store_->persistenceError());
}

}  // namespace
}  // namespace vennic::test
