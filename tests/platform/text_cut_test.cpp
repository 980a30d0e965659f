/*
 * Checks that cutting a text after a number of user-perceived characters agrees with Unicode's
 * grapheme clusters, returns a view into the text and copes with invalid UTF-8. A table covers the
 * known kinds of cluster, and a sweep over the Basic Multilingual Plane compares the first cut
 * with ICU's own break iterator. The sweep matters because plain text takes a shortcut that does
 * not ask ICU.
 */
#include "platform/text_cut.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

namespace vennic {
namespace {

TEST(TextCutTest, neverSplitsAUserPerceivedCharacter) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t count;
    std::string expected;
  };
  // The count is of clusters, so "a\r\nb" cut at 2 keeps three bytes. Invalid bytes count one
  // each: in the overlong space, E0 alone is the second character, and the cut falls right after
  // it. Cases that mix plain and joined text test the change between shortcut and full rules,
  // where a mark may belong to the last plain letter.
  const Case cases[] = {
      {"plain ASCII", "abcdef", 3, "abc"},
      {"Han characters", "中文字幕", 2, "中文"},
      {"combining accents", "e\u0301e\u0301x", 2, "e\u0301e\u0301"},
      {"regional-indicator flags", "🇨🇳🇺🇸🇯🇵", 2, "🇨🇳🇺🇸"},
      {"joined emoji family", "👨‍👩‍👧x", 1, "👨‍👩‍👧"},
      {"emoji with skin tone", "👍🏽👍🏽", 1, "👍🏽"},
      {"Hangul jamo syllable", "\u1100\u1161\u11A8\u1100\u1161", 1, "\u1100\u1161\u11A8"},
      {"CR LF is one character", "a\r\nb", 2, "a\r\n"},
      {"lone CR before CR LF", "\r\r\nx", 2, "\r\r\n"},
      {"tab and line feed stand alone", "a\t\nb", 3, "a\t\n"},
      {"exactly as many as asked", "👍🏽ab", 3, "👍🏽ab"},
      {"fewer than asked", "e\u0301", 5, "e\u0301"},
      {"nothing asked", "abc", 0, ""},
      {"empty text", "", 4, ""},
      {"invalid bytes one each", "\xff\xfe" "ab", 3, "\xff\xfe" "a"},
      {"overlong space is not a space", "a\xe0\x80\xa0" "b", 2, "a\xe0"},
      {"accent after a plain run", "abc e\u0301f", 5, "abc e\u0301"},
      {"plain run after an emoji", "👍🏽abc", 3, "👍🏽ab"},
      {"ideographic tone mark joins", "中\u302A文", 1, "中\u302A"},
      {"kana voicing mark joins", "か\u3099き", 1, "か\u3099"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(prefixOfGraphemes(c.text, c.count), c.expected);
  }
}

TEST(TextCutTest, longTextIsCutAtTheCountedCluster) {
  std::string text;
  for (int i = 0; i < 9000; ++i) text += "e\u0301";
  auto prefix = prefixOfGraphemes(text, 8000);
  // Each "e" with its accent is one cluster of 1 + 2 bytes, so 8000 of the 9000 clusters take
  // 24000 bytes.
  EXPECT_EQ(prefix.size(), 8000u * 3);
  EXPECT_EQ(prefix.data(), text.data()) << "the cut must be a view into the text";
}

// Clusters counted by ICU alone, as the reference for the shortcut taken on common text.
std::size_t icuClusterBytes(const std::string& text, int clusters) {
  // Made once and kept, because the sweep below calls this about 190000 times.
  static std::unique_ptr<icu::BreakIterator> breaks = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<icu::BreakIterator>(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  }();
  icu::UnicodeString wide = icu::UnicodeString::fromUTF8(text);
  // The iterator may refer to this string instead of copying it, so it is used only while `wide`
  // lives; the next call sets a new text first.
  breaks->setText(wide);
  int32_t end = 0;
  // `clusters` must not exceed what the text holds: past the end next() returns DONE, which is -1
  // and no offset.
  for (int i = 0; i < clusters; ++i) end = breaks->next();
  std::string prefix;
  // ICU counts in UTF-16 units. Converting the prefix back to UTF-8 gives the length in bytes that
  // the tested function works with.
  wide.tempSubString(0, end).toUTF8String(prefix);
  return prefix.size();
}

TEST(TextCutTest, agreesWithIcuForEveryCharacterBesidePlainText) {
  // Each character between and before plain letters: one that joins its neighbour (a combining
  // mark, a prepended sign) must never be cut off from it.
  for (UChar32 c = 0; c <= 0xFFFF; ++c) {
    // Surrogates are no characters and have no UTF-8 form.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string character;
    icu::UnicodeString(c).toUTF8String(character);
    // The carriage return in the last text stands alone unless a line feed follows, so only for
    // U+000A does its first cluster take two bytes.
    for (const std::string& text : {"a" + character + "a", character + "aa", "\r" + character + "a"}) {
      ASSERT_EQ(prefixOfGraphemes(text, 1).size(), icuClusterBytes(text, 1)) << "U+" << std::hex << c;
    }
  }
}

}  // namespace
}  // namespace vennic
