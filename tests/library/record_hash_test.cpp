/*
 * Checks that equality and hashing agree for the library's record types by putting records into
 * unordered sets, which can drop a duplicate only if equal records hash alike.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "library/article.h"
#include "library/content_block.h"
#include "library/feed.h"

namespace vennic {

TEST(RecordHash, EqualRecordsHashAlikeAndFlagsTellVersionsApart) {
  Article article{"a", *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), "Title",
                  Url::parse("https://example.com/p/1"), Date{0}, SharedText("<p>x</p>")};
  Article copy = article;
  copy.html = SharedText("<p>x</p>");  // same text, another buffer
  Article starred = article;
  starred.isStarred = true;

  // The copy collapses into the article although its html has a separate buffer, while the starred
  // one stays apart because the flag takes part in equality: 2 remain.
  std::unordered_set<Article> set{article, copy, starred};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(std::hash<Article>{}(article), std::hash<Article>{}(copy));

  Feed feed{article.feedID, *Url::parse("https://example.com/feed"), "Feed",
            TranslationPolicy::automatic};
  EXPECT_EQ(std::unordered_set<Feed>({feed, feed}).size(), 1u);
  ContentBlock block{"b1", "p", "text", SharedText("<p>text</p>"), std::nullopt};
  EXPECT_EQ(std::unordered_set<ContentBlock>({block, block}).size(), 1u);
}

}  // namespace vennic
