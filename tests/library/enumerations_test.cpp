/*
 * Checks the raw text values of article collections, reading modes and translation policies, and
 * the order of the kAllCases lists.
 */
#include <gtest/gtest.h>

#include "library/article_collection.h"
#include "library/reading_mode.h"
#include "library/translation_policy.h"

namespace vennic {

TEST(Enumerations, RawValuesMatchExactly) {
  EXPECT_EQ(reading_mode::fromRaw("中英对照"), ReadingMode::bilingual);
  // The raw values of the reading modes are Chinese texts, so the enumerator's own name finds
  // nothing.
  EXPECT_EQ(reading_mode::fromRaw("bilingual"), std::nullopt);
  EXPECT_EQ(article_collection::fromRaw("later"), ArticleCollection::later);
  EXPECT_EQ(article_collection::fromRaw("Later"), std::nullopt);
  EXPECT_EQ(translation_policy::fromRaw("always"), TranslationPolicy::always);
  EXPECT_EQ(translation_policy::fromRaw(""), std::nullopt);
}

TEST(Enumerations, CasesKeepTheirOrder) {
  EXPECT_EQ(article_collection::rawValue(article_collection::kAllCases.front()), "all");
  EXPECT_EQ(article_collection::rawValue(article_collection::kAllCases.back()), "starred");
  EXPECT_EQ(reading_mode::rawValue(reading_mode::kAllCases[2]), "仅中文");
}

}  // namespace vennic
