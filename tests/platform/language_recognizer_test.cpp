/*
 * Checks language recognition at two levels: whole texts go through the shared standard
 * recognizer, and single codes through the function that turns CLD2's codes into language tags. An
 * empty optional stands for "no answer", which is expected for texts with too little evidence as
 * well as for codes that name no language. The last test calls the shared recognizer from several
 * threads at once.
 */
#include "platform/cld2_language_recognizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vennic {
namespace {

using Tag = std::optional<std::string>;

TEST(LanguageRecognizerTest, dominantLanguageOfTypicalTexts) {
  struct Case {
    const char* name;
    std::string text;
    Tag expected;
  };
  // The two Chinese texts say the same in different scripts, so the tag must come from the
  // characters used. The German sentence occurs with and without markup, and the English one with
  // a stray byte, and neither addition may change the answer.
  const Case cases[] = {
      {"Simplified Chinese", "今天天气很好，我们一起去公园散步吧。这是一个简单的中文句子。", "zh-Hans"},
      {"Traditional Chinese", "今天天氣很好，我們一起去公園散步吧。這是一個簡單的中文句子。", "zh-Hant"},
      {"Japanese", "今日はとても良い天気ですね。一緒に公園を散歩しましょう。", "ja"},
      {"English", "The quick brown fox jumps over the lazy dog and keeps running.", "en"},
      {"German", "Der schnelle braune Fuchs springt über den faulen Hund.", "de"},
      {"Hebrew under its current code", "שלום עולם, זהו משפט בעברית שנכתב לבדיקה של זיהוי שפה", "he"},
      {"markup is text, not HTML to skip", "<p>Der schnelle braune Fuchs springt über den faulen Hund.</p>", "de"},
      {"invalid bytes do not hide the language",
       "The quick brown fox jumps \xff over the lazy dog and keeps running.", "en"},
      {"empty", "", std::nullopt},
      {"only emoji", "😀😀😀", std::nullopt},
      {"only digits", "12345", std::nullopt},
      {"one short word is not guessed as English", "Hello", std::nullopt},
  };
  const LanguageRecognizer& recognizer = LanguageRecognizer::standard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recognizer.dominantLanguage(c.text), c.expected);
  }
}

TEST(LanguageRecognizerTest, cld2CodesBecomeTags) {
  // Codes for unknown or artificial languages give no tag, the old codes "iw" and "jw" become "he"
  // and "jv", and a bare "zh" counts as Simplified. The others here pass unchanged, region
  // included.
  const std::pair<const char*, Tag> cases[] = {
      {"un", std::nullopt},      {"xxx", std::nullopt},  {"xx-Latn", std::nullopt}, {"zzp", std::nullopt},
      {"", std::nullopt},        {"zh", "zh-Hans"},      {"zh-Hant", "zh-Hant"},    {"iw", "he"},
      {"jw", "jv"},              {"ja", "ja"},           {"sr-ME", "sr-ME"},
  };
  for (const auto& [code, tag] : cases) {
    EXPECT_EQ(Cld2LanguageRecognizer::tagForCode(code), tag) << code;
  }
}

TEST(LanguageRecognizerTest, usableFromSeveralThreadsAtOnce) {
  const std::string english = "The quick brown fox jumps over the lazy dog and keeps running.";
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // The threads only count wrong answers, in an atomic because they share it; the
        // expectation is checked after all have been joined.
        if (LanguageRecognizer::standard().dominantLanguage(english) != "en") ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace vennic
