/*
 * Checks the lookup of resource files by path and the list of preferred languages. A missing file
 * or folder gives an empty result, not an error.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/preferred_languages.h"
#include "platform/resources.h"

namespace vennic {
namespace {

TEST(Resources, LoadsCompiledFilesAndListsFolders) {
  auto table = Resources::load("en.lproj/library.strings");
  ASSERT_TRUE(table);
  EXPECT_FALSE(table->empty());
  std::vector<std::string> names = Resources::children("zh-Hans.lproj");
  EXPECT_NE(std::find(names.begin(), names.end(), "library.strings"), names.end());
  EXPECT_FALSE(Resources::load("en.lproj/missing.strings"));
  EXPECT_TRUE(Resources::children("fr.lproj").empty());
}

TEST(PreferredLanguages, LocaleNamesBecomeTags) {
  // Encoding and modifier are cut off, the underscore becomes a hyphen, and a tag that comes up
  // again is dropped: the first four names give only "zh-TW" and "zh". "C" and "POSIX" name no
  // language, and the null pointer ends the list.
  const char* names[] = {"zh_TW.UTF-8", "zh_TW", "zh.UTF-8", "zh", "sr@latin", "C", "POSIX", nullptr};
  EXPECT_EQ(PreferredLanguages::fromLocaleNames(names), (std::vector<std::string>{"zh-TW", "zh", "sr"}));
  const char* plain[] = {"C", nullptr};
  EXPECT_TRUE(PreferredLanguages::fromLocaleNames(plain).empty());
}

TEST(PreferredLanguages, OverridesNest) {
  std::vector<std::string> before = PreferredLanguages::current();
  {
    PreferredLanguages::Override outer({"zh-Hant-TW", "en"});
    {
      // An empty list is an override in its own right and does not fall back to the outer one.
      PreferredLanguages::Override inner({});
      EXPECT_TRUE(PreferredLanguages::current().empty());
    }
    EXPECT_EQ(PreferredLanguages::current(), (std::vector<std::string>{"zh-Hant-TW", "en"}));
  }
  EXPECT_EQ(PreferredLanguages::current(), before);
}

}  // namespace
}  // namespace vennic
