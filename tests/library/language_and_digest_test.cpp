/*
 * Checks the text helpers behind translation: the digest, the cache key and text test of a content
 * block, and the choice of a title's source language. The cache key is itself a digest over the
 * languages and the text, so its test builds on the known digests in the first one. The routing
 * tests hand titleSource a recognizer with a preset answer, which also keeps the texts it was
 * asked about.
 */
#include <gtest/gtest.h>

#include <string>

#include "library/content_block.h"
#include "library/digest.h"
#include "library/language_routing.h"
#include "platform/fixed_language_recognizer.h"

namespace vennic {
namespace {

TEST(Digest, IsLowerHexSha256OfTheExactBytes) {
  EXPECT_EQ(digest("E621E1F8-C36C-495A-93FC-0C247A3E6E5F|https://example.com/p/1"),
            "93fd41bbaef20ffe03059fd6010faa493c5d6e24ab2b3b1cf2af42131b099eea");
  EXPECT_EQ(digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // No Unicode normalisation: precomposed and combining forms differ.
  EXPECT_NE(digest("\xC3\xA9"), digest("e\xCC\x81"));
  EXPECT_NE(digest("a"), digest("a "));
}

// hello and title differ in id, kind and markup and still share a key, so one translation can
// serve both. The direction counts: en to zh-Hans and the way back have different keys.
TEST(ContentBlock, CacheKeyDependsOnTextAndLanguagesOnly) {
  ContentBlock hello{"b1", "p", "Hello", SharedText("<p>Hello</p>"), {}};
  EXPECT_EQ(hello.cacheKey("en", "zh-Hans"), digest("apple-system-v1|en|zh-Hans|Hello"));
  ContentBlock title{"title", "h1", "Hello", SharedText(""), {}};
  EXPECT_EQ(title.cacheKey("en", "zh-Hans"), hello.cacheKey("en", "zh-Hans"));
  ContentBlock spaced{"b1", "p", "Hello ", SharedText("<p>Hello</p>"), {}};
  EXPECT_NE(spaced.cacheKey("en", "zh-Hans"), hello.cacheKey("en", "zh-Hans"));
  EXPECT_NE(hello.cacheKey("zh-Hans", "en"), hello.cacheKey("en", "zh-Hans"));
}

TEST(ContentBlock, IsTextSkipsBlankTextCodeAndImages) {
  struct Case {
    std::string kind;
    std::string text;
    bool isText;
  } cases[] = {
      {"p", "Hello", true},
      {"p", " \n\t\r ", false},
      {"p", "\xC2\xA0\xE3\x80\x80\xE2\x80\xA8", false},  // no-break, ideographic space, line separator
      {"p", "", false},
      {"pre", "int x;", false},
      {"image", "caption", false},
      {"PRE", "int x;", true},  // kinds compare exactly
      {"h1", " 标题 ", true},
  };
  for (const Case& c : cases) {
    ContentBlock block{"id", c.kind, c.text, SharedText(""), {}};
    EXPECT_EQ(block.isText(), c.isText) << c.kind << " " << c.text;
  }
}

// The base is the first part between hyphens that is not empty, so "-en-" gives en, and "--" gives
// an empty base, which matches "". Upper and lower case differ, and a missing language does not
// match en.
TEST(LanguageRouting, MatchesComparesBaseLanguagesExactly) {
  struct Case {
    std::optional<std::string> a;
    std::string b;
    bool matches;
  } cases[] = {
      {std::nullopt, "en", false}, {"en-US", "en", true}, {"zh-Hans", "zh-Hant", true},
      {"EN", "en", false},         {"", "", true},        {"", "en", false},
      {"--", "", true},            {"-en-", "en", true},  {"ja", "en", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageRouting::matches(c.a, c.b), c.matches) << c.a.value_or("(none)") << " / " << c.b;
  }
}

// The range is U+3400 to U+9FFF with both ends included; each end is tried together with its
// neighbour outside. Han characters after other text count too.
TEST(LanguageRouting, HanRangeBoundaries) {
  struct Case {
    const char* text;
    bool han;
  } cases[] = {
      {"\xE3\x90\x80", true},           // U+3400
      {"\xE9\xBF\xBF", true},           // U+9FFF
      {"\xE3\x8F\xBF", false},          // U+33FF
      {"\xEA\x80\x80", false},          // U+A000
      {"\xF0\xA0\x80\x80", false},      // U+20000
      {"ひらがなカタカナ", false},      // kana
      {"한국어", false},                // hangul
      {"\xEF\xA4\x80", false},          // U+F900, a compatibility ideograph
      {"Apple 发布", true},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageRouting::containsHan(c.text), c.han) << c.text;
}

// No source comes back for a blank title, for a Chinese title with a Chinese target, even in the
// other script, or when there is no Han and the recognizer has no answer. For "iPhone 发布" the
// recognizer's en gives way to zh-Hans because of the Han characters, while ja and zh-Hant are
// kept.
TEST(LanguageRouting, TitleSourceDecisionTable) {
  struct Case {
    std::string title;
    std::string target;
    std::optional<std::string> recognized;
    std::optional<std::string> source;
  } cases[] = {
      {" \n ", "en", "en", std::nullopt},
      {"苹果发布新品", "zh-Hans", "zh-Hans", std::nullopt},
      {"苹果发布新品", "zh-Hant", "zh-Hans", std::nullopt},
      {"苹果发布新品", "en", std::nullopt, "zh-Hans"},
      {"蘋果發布新品", "en", "zh-Hant", "zh-Hant"},
      {"iPhone 发布", "en", "en", "zh-Hans"},
      {"東京の天気", "en", "ja", "ja"},
      {"ひらがな", "zh-Hans", "ja", "ja"},  // no Han: straight to the recognizer
      {"Hello world", "zh-Hans", "en", "en"},
      {"Hello world", "en", "en", "en"},  // the caller compares with the target
      {"😀🎉", "zh-Hans", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    FixedLanguageRecognizer recognizer(c.recognized);
    EXPECT_EQ(LanguageRouting::titleSource(c.title, c.target, recognizer), c.source) << c.title << " -> " << c.target;
  }
}

TEST(LanguageRouting, RecognizerSeesAtMost8000Characters) {
  std::string title;
  for (int i = 0; i < 9000; ++i) title += "e\xCC\x81";  // one character, two scalars
  FixedLanguageRecognizer recognizer("fr");
  EXPECT_EQ(LanguageRouting::titleSource(title, "en", recognizer), "fr");
  // Stops here if nothing was asked, since the next line reads the first entry.
  ASSERT_EQ(recognizer.asked().size(), 1u);
  // Each character takes 3 bytes, one for e and two for the accent. A limit counted in scalars
  // would leave only 4000 characters, or 12000 bytes instead of 24000.
  EXPECT_EQ(recognizer.asked()[0].size(), 8000u * 3);
}

}  // namespace
}  // namespace vennic
