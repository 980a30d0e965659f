/*
 * Checks the sentence a reader gets for a failed translation, in both interface languages. The
 * function under test takes no language argument, so each round first writes interfaceLanguage
 * into the shared Defaults, and the key is removed after the loop. One test walks through all the
 * kinds, the other compares exact sentences.
 */
#include "reader/translation_error_description.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/defaults.h"

namespace vennic {
namespace {

using Kind = TranslationError::Kind;

TEST(TranslationErrorDescription, everyKindHasItsOwnTextInBothLanguages) {
  for (const char* language : {"chinese", "english"}) {
    Defaults::standard().setString("interfaceLanguage", language);
    std::set<std::string> texts;
    for (Kind kind : TranslationError::kAllKinds) {
      const std::string text = translationErrorDescription({kind, "es", "en"});
      EXPECT_FALSE(text.empty());
      // A %@ left in the text means a language name was not filled in.
      EXPECT_EQ(text.find("%@"), std::string::npos) << text;
      texts.insert(text);
    }
    // A set keeps equal strings once, so two kinds sharing a text would make it smaller than the
    // list of kinds.
    EXPECT_EQ(texts.size(), TranslationError::kAllKinds.size()) << language;
  }
  Defaults::standard().remove("interfaceLanguage");
}

TEST(TranslationErrorDescription, anUnsupportedPairNamesItsLanguagesInTheInterfaceLanguage) {
  // Names leave out region and script: fr-CA reads French, zh-Hans reads Chinese.
  struct Case {
    const char* interface;
    TranslationError error;
    std::string text;
  } cases[] = {
      {"chinese", {Kind::unsupportedPair, "en", "zh-Hans"}, "本机无法将英语译为中文。"},
      {"english", {Kind::unsupportedPair, "zh-Hans", "en"}, "This computer cannot translate Chinese into English."},
      {"english", {Kind::unsupportedPair, "fr-CA", "en"}, "This computer cannot translate French into English."},
      {"chinese", {Kind::unsupportedPair, "es", "zh-Hans"}, "本机无法将西班牙语译为中文。"},
      {"chinese", {Kind::notInstalled, "es", "en"}, "未安装翻译程序。"},
      {"english", {Kind::timedOut, "es", "en"}, "The translation program did not answer in time."},
  };
  for (const Case& c : cases) {
    Defaults::standard().setString("interfaceLanguage", c.interface);
    EXPECT_EQ(translationErrorDescription(c.error), c.text);
  }
  Defaults::standard().remove("interfaceLanguage");
  // A tag ICU cannot read is shown as it is.
  EXPECT_EQ(languageDisplayName("", "en"), "");
  EXPECT_EQ(languageDisplayName("!!", "en"), "!!");
}

}  // namespace
}  // namespace vennic
