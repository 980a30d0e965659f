// The sidebar's rows and counts, and the row texts formatted for explicit locales.
#include <gtest/gtest.h>

#include "library_window/article_row_values.h"
#include "library_window/count_text.h"
#include "library_window/date_text.h"
#include "library_window/sidebar_rows.h"
#include "window_test_support.h"

namespace vennic::test {
namespace {

class SidebarRowsTest : public WindowStateTest {};

TEST_F(SidebarRowsTest, countsComeFromOnePassAndIgnoreTheRetainedArticle) {
  const Feed a = makeFeed("https://a.example/feed", "A");
  const Feed b = makeFeed("https://b.example/feed", "B");
  // Its feed is left out of the library, so the article o1 belongs to no listed subscription: it
  // counts in the totals but in no subscription's number.
  const Feed orphan = makeFeed("https://gone.example/feed", "gone");
  setLibrary({a, b}, {flagged(a, "a1", false), flagged(a, "a2", false, true, true), flagged(b, "b1", true, true),
                      flagged(orphan, "o1", false)});
  LibraryWindowState& state = open("unread");
  // The selection has to come before the read mark, since it is what keeps a1 in the unread
  // listing. The three listed are then a1, a2 and o1.
  state.setArticleListSelection({"a1"});
  store_->setRead("a1", true);
  ASSERT_EQ(state.visibleCount(), 3u) << "a1 stays listed";

  const SidebarCounts counts = SidebarCounts::count(store_->articles(), store_->feeds());
  EXPECT_EQ(counts.all, 4);
  // These are a2 and o1. The count goes by the store's read flag and not by what the window lists,
  // so it is one below visibleCount.
  EXPECT_EQ(counts.unread, 2) << "the retained article counts as read";
  EXPECT_EQ(counts.later, 2);
  EXPECT_EQ(counts.starred, 1);
  // One entry for each feed, in the order of the feeds passed in: A keeps a2 unread, and B's only
  // article is read.
  EXPECT_EQ(counts.feedUnread, (std::vector<std::int64_t>{1, 0})) << "a read subscription shows 0";

  std::vector<std::string> collections;
  for (const SidebarRow& row : SidebarRows::collections(counts)) {
    collections.push_back(row.tag + " " + row.title + " " + row.symbol + " " + std::to_string(row.count));
  }
  EXPECT_EQ(collections, (std::vector<std::string>{"all 全部文章 tray 4", "unread 未读 circle 2",
                                                   "later 稍后读 bookmark 2", "starred 收藏 star 1"}))
      << "no row for \"read\"";
  const auto feeds = SidebarRows::subscriptions(store_->feeds(), counts);
  ASSERT_EQ(feeds.size(), 2u);
  EXPECT_EQ(feeds[1], (SidebarRow{b.id.text(), "B", "dot.radiowaves.up.forward", 0}));

  // The list is built anew for another language or another set or order of subscriptions only.
  const std::string identity = SidebarRows::identity("zh-Hans", store_->feeds());
  // The language followed by the feed ids in their order. A changed policy is in neither part, so
  // it leaves the identity alone.
  EXPECT_EQ(identity, "zh-Hans" + a.id.text() + b.id.text());
  store_->setPolicy(a.id, TranslationPolicy::disabled);
  EXPECT_EQ(SidebarRows::identity("zh-Hans", store_->feeds()), identity);
  EXPECT_NE(SidebarRows::identity("en", store_->feeds()), identity);
}

TEST(RowTexts, datesAndCountsFollowTheirLocale) {
  // 2024-06-04 23:30 UTC is already the 5th in Shanghai.
  const Date late = Date::fromUnix(1717543800);
  // The time zone is fixed when the formatter is made, while the language is chosen on each call.
  // Shanghai is eight hours ahead, so 23:30 becomes 07:30 the next day.
  DateText utc("UTC");
  EXPECT_EQ(utc.format(late, "zh-Hans"), "2024年6月4日");
  EXPECT_EQ(utc.format(late, "en"), "June 4, 2024");
  DateText shanghai("Asia/Shanghai");
  EXPECT_EQ(shanghai.format(late, "zh-Hans"), "2024年6月5日");

  EXPECT_EQ(CountText("en_US").format(12345), "12,345");
  EXPECT_EQ(CountText("de_DE").format(12345), "12.345");
  EXPECT_EQ(CountText("en_US").format(0), "0");
}

TEST_F(SidebarRowsTest, rowValuesCarryMarksColoursAndTheAccessibleLine) {
  const Feed feed = makeFeed("https://example.com/feed", "Example");
  Article article = makeArticle(feed, "a", "A title");
  article.isStarred = true;
  // Selected, with the list focused and select mode off, gives the highlight. The translated title
  // is passed in, so it comes before the original in the accessible line and sets the title's
  // language.
  ArticleRowValues values = ArticleRowValues::make(article, &feed, std::string("一个标题"), "2024年6月4日", "zh-Hans",
                                                   /*selected*/ true, /*listHasFocus*/ true, /*selecting*/ false);
  EXPECT_TRUE(values.unreadDot);
  EXPECT_TRUE(values.starred);
  EXPECT_FALSE(values.readLater);
  EXPECT_TRUE(values.highlighted);
  EXPECT_EQ(values.secondaryOpacity, ArticleRowValues::kHighlightedSecondaryOpacity);
  EXPECT_EQ(values.accessibleLabel, "未读, Example, 收藏, 一个标题, A title, 2024年6月4日");
  EXPECT_EQ(values.titleLanguage, "zh-Hans");

  // Unfocused, the selection is no longer highlighted; a lost subscription and a missing date.
  article.date.reset();
  article.isRead = true;
  // No feed is passed, so the fallback title appears, in Chinese even under "en". The date text is
  // dropped because the article has no date. Focus is off and select mode on, so the row stays
  // selected without the highlight.
  values = ArticleRowValues::make(article, nullptr, std::nullopt, "ignored", "en", true, false, true);
  EXPECT_FALSE(values.highlighted);
  EXPECT_TRUE(values.selected);
  EXPECT_EQ(values.secondaryOpacity, ArticleRowValues::kSecondaryOpacity);
  EXPECT_EQ(values.feedTitle, "订阅文章");
  EXPECT_TRUE(values.dateText.empty()) << "no date, no date line";
  EXPECT_EQ(values.titleLanguage, "en");
  // Chinese titles are marked as such whatever the interface language.
  article.title = "中文标题";
  // With no translation passed, the language comes from the title's own text and overrides the
  // "en" of the interface.
  EXPECT_EQ(ArticleRowValues::make(article, &feed, std::nullopt, "", "en", false, true, false).titleLanguage, "zh-Hans");
}

}  // namespace
}  // namespace vennic::test
