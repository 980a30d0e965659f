// The article menus and the row's edge actions as data, what each entry calls, and the slide that
// reveals or runs the edge actions.
#include <gtest/gtest.h>

#include "library_window/article_actions.h"
#include "library_window/row_slide.h"
#include "library_window/swipe_actions.h"
#include "window_test_support.h"

namespace vennic::test {
namespace {

struct Shown {
  std::string text;
  std::string symbol;
  bool destructive;
  bool startsSection;
  bool operator==(const Shown&) const = default;
};

// Keeps the text, symbol and two flags of each entry, in menu order, so the vector comparisons
// below also pin the order that the store test relies on when it indexes entries.
std::vector<Shown> shown(const std::vector<ArticleActionEntry>& entries) {
  std::vector<Shown> result;
  for (const auto& entry : entries) result.push_back({entry.textKey, entry.symbol, entry.destructive, entry.startsSection});
  return result;
}

TEST(ArticleActions, textsAndSymbolsFollowTheFlags) {
  const Feed feed = makeFeed();
  Article plain = makeArticle(feed, "a");
  Article flagged = plain;
  flagged.isRead = flagged.isReadLater = flagged.isStarred = true;
  EXPECT_EQ(shown(ArticleActions::entries(plain)), (std::vector<Shown>{
                                                       {"标为已读", "checkmark.circle", false, false},
                                                       {"加入稍后读", "bookmark", false, false},
                                                       {"收藏", "star", false, false},
                                                       {"删除文章", "trash", true, true},
                                                   }));
  EXPECT_EQ(shown(ArticleActions::entries(flagged)), (std::vector<Shown>{
                                                         {"标为未读", "circle", false, false},
                                                         {"移出稍后读", "bookmark.slash", false, false},
                                                         {"取消收藏", "star.slash", false, false},
                                                         {"删除文章", "trash", true, true},
                                                     }));
  // entries() takes no article here, so unlike the single menu it offers both read and unread.
  // Star opens a section too, whereas in the single menu only deletion does.
  EXPECT_EQ(shown(BatchArticleActions::entries()), (std::vector<Shown>{
                                                       {"标为已读", "checkmark.circle", false, false},
                                                       {"标为未读", "circle", false, false},
                                                       {"收藏", "star", false, true},
                                                       {"加入稍后读", "bookmark", false, false},
                                                       {"删除文章", "trash", true, true},
                                                   }));
  // The edge actions: the leading one, then delete, read later and star.
  EXPECT_EQ(SwipeActions::leading(plain).entry.textKey, "已读");
  EXPECT_EQ(SwipeActions::leading(flagged).entry.textKey, "未读");
  EXPECT_EQ(SwipeActions::leading(flagged).entry.symbol, "circle");
  std::vector<std::string> trailing;
  for (const auto& action : SwipeActions::trailing(flagged)) trailing.push_back(action.entry.textKey + " " + action.entry.symbol);
  EXPECT_EQ(trailing, (std::vector<std::string>{"删除文章 trash", "移出稍后读 bookmark.slash", "取消收藏 star.slash"}));
  // Index 1 is read later. The row uses a shorter text than the menu for adding, 稍后读 against
  // 加入稍后读, while removing reads the same in both.
  EXPECT_EQ(SwipeActions::trailing(plain)[1].entry.textKey, "稍后读");
}

class ArticleActionsStoreTest : public WindowStateTest {};

TEST_F(ArticleActionsStoreTest, everyEntryEndsInItsStoreCallAndBatchesCompleteAfterIt) {
  const Feed feed = makeFeed();
  Article starred = flagged(feed, "s", true, false, true);
  setLibrary({feed}, {starred, flagged(feed, "u", false), flagged(feed, "v", false)});

  // The single menu acts on the flags it was made with.
  auto single = ArticleActions::entries(starred);
  // By the order checked in the test above, index 0 is read, 2 is star and 3 is deletion.
  ArticleActions::perform(single[0], "s", *store_);
  ArticleActions::perform(single[2], "s", *store_);
  EXPECT_FALSE(store_->articles()[0].isRead);
  EXPECT_FALSE(store_->articles()[0].isStarred);
  ArticleActions::perform(single[3], "s", *store_);
  EXPECT_EQ(store_->pendingDeletionIDs(), (LibraryStore::IDSet{"s"})) << "deletion only asks";
  EXPECT_EQ(store_->articles().size(), 3u);
  // Without this reset the star batch below would find an id still pending and record the wrong
  // text.
  store_->setPendingDeletionIDs({});

  // A batch star leaves every chosen article starred, and completion comes after the store call.
  std::vector<std::string> order;
  // Looks at the store at the moment it is called. The star batch leaves nothing pending and
  // records "complete"; the delete batch records "complete after request" only if its ids have
  // already reached the store, which proves the order.
  auto onComplete = [&] {
    order.push_back(store_->pendingDeletionIDs().empty() ? "complete" : "complete after request");
  };
  const auto batch = BatchArticleActions::entries();
  // "gone" names no article in the library, and it must not keep the others from being starred.
  // The article "s" lost its star above, so its check shows a real change.
  BatchArticleActions::perform(batch[2], {"s", "u", "gone"}, *store_, onComplete);
  EXPECT_TRUE(store_->articles()[0].isStarred);
  EXPECT_TRUE(store_->articles()[1].isStarred);
  BatchArticleActions::perform(batch[4], {"u", "v"}, *store_, onComplete);
  EXPECT_EQ(order, (std::vector<std::string>{"complete", "complete after request"}));
  EXPECT_EQ(store_->pendingDeletionIDs(), (LibraryStore::IDSet{"u", "v"}));
}

TEST(RowSlide, settlesOpenOrClosedAndRunsOnlyAFullLeadingSlide) {
  struct Case {
    const char* name;
    std::vector<double> moves;
    bool runs;
    RowSlide::Revealed revealed;
  };
  // The moves are steps that add up, and the position at release decides. 10 + 20 = 30 closes
  // while 20 + 20 = 40 stays open; 60 + 60 + 60 = 180 runs, but 160 - 40 = 120 does not, although
  // the row had been further out before.
  const Case cases[] = {
      {"a nudge closes again", {10, 20}, false, RowSlide::Revealed::none},
      {"half the leading button stays open", {20, 20}, false, RowSlide::Revealed::leading},
      {"a full leading slide runs", {60, 60, 60}, true, RowSlide::Revealed::none},
      {"back from full before release", {160, -40}, false, RowSlide::Revealed::leading},
      {"the trailing side opens", {-50, -50}, false, RowSlide::Revealed::trailing},
      {"a full trailing slide never runs", {-400, -400}, false, RowSlide::Revealed::trailing},
  };
  for (const Case& c : cases) {
    RowSlide slide;
    slide.begin();
    for (double dx : c.moves) slide.move(dx);
    // Checked before end() settles the row: moves adding up to -800 must already be stopped at the
    // trailing width during the slide.
    EXPECT_GE(slide.offset(), -RowSlide::kTrailingWidth) << c.name;
    EXPECT_EQ(slide.end(), c.runs) << c.name;
    EXPECT_EQ(slide.revealed(), c.revealed) << c.name;
  }
  // A slide goes on from where it settled, and closing forgets it.
  RowSlide slide;
  slide.move(-100);
  slide.end();
  EXPECT_EQ(slide.offset(), -RowSlide::kTrailingWidth);
  // begin() keeps the settled offset, so the 150 is counted from -kTrailingWidth and the row
  // closes. Counted from 0 it would have left the leading side open at least, as 40 already does
  // above.
  slide.begin();
  slide.move(150);
  EXPECT_FALSE(slide.end());
  EXPECT_EQ(slide.revealed(), RowSlide::Revealed::none);
  slide.move(100);
  // Closing in the middle of a slide drops the 100 already moved, so the end() that still follows
  // has nothing left to run.
  slide.close();
  EXPECT_EQ(slide.offset(), 0);
  EXPECT_FALSE(slide.end());
}

}  // namespace
}  // namespace vennic::test
