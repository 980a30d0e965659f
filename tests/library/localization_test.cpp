/*
 * Checks how the interface language is chosen, how a text is looked up in it and how string tables
 * are parsed, then holds the shipped tables to the same rules. The early tests use small inputs
 * written in the code, while the last two read the real resource folders and the source tree. Keys
 * are themselves the Chinese source texts, so a failed lookup still shows something readable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "library/localization.h"
#include "platform/defaults.h"
#include "platform/preferred_languages.h"
#include "platform/resources.h"

namespace vennic {
namespace {

TEST(Localization, LanguageCodeRule) {
  using Langs = std::vector<std::string>;
  // A known setting wins over the preferred list; otherwise the first preferred language decides,
  // so {"en-GB", "zh-Hans"} gives "en" although Chinese comes second. Both "zh-Hant-TW" and
  // "zh-CN" lead to "zh-Hans". Case matters: "English" counts as no setting, and "ZH-Hans" is not
  // taken as Chinese. An empty list falls back to "en".
  struct Case {
    std::optional<std::string> setting;
    Langs preferred;
    std::string code;
  } cases[] = {
      {"chinese", {"en"}, "zh-Hans"},
      {"english", {"zh-Hans"}, "en"},
      {std::nullopt, {"zh-Hant-TW", "en"}, "zh-Hans"},
      {"system", {"en-GB", "zh-Hans"}, "en"},
      {"English", {"zh-CN"}, "zh-Hans"},  // not a known value: the system's choice
      {std::nullopt, {}, "en"},
      {std::nullopt, {"ZH-Hans"}, "en"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Localization::languageCode(c.setting, c.preferred), c.code) << c.setting.value_or("(none)");
  }
}

TEST(Localization, LooksUpTheInterfaceLanguageAtEveryCall) {
  Defaults& defaults = Defaults::standard();
  defaults.setString("interfaceLanguage", "english");
  EXPECT_EQ(L("中英对照"), "Bilingual");
  EXPECT_EQ(L("一个表里没有的键 %@"), "一个表里没有的键 %@");
  defaults.setString("interfaceLanguage", "chinese");
  EXPECT_EQ(L("中英对照"), "中英对照");
  // With the setting removed the preferred languages decide, so each block below puts its own list
  // in their place.
  defaults.remove("interfaceLanguage");
  {
    PreferredLanguages::Override zh({"zh-Hant-TW", "en"});
    EXPECT_EQ(L("中英对照"), "中英对照");
  }
  {
    PreferredLanguages::Override none({});
    EXPECT_EQ(L("中英对照"), "Bilingual");
  }
}

TEST(Localization, MissingTablesShowTheKeys) {
  Localization missing("no-such-folder/");
  EXPECT_TRUE(missing.entries("en").empty());
  EXPECT_EQ(missing.text("中英对照", "en"), "中英对照");
  EXPECT_FALSE(Localization::shared().entries("en").empty());
  EXPECT_EQ(Localization::shared().text("中英对照", "fr"), "中英对照");
}

TEST(Localization, StringsFormat) {
  // The input opens with a byte order mark and a comment spanning two lines, neither of which may
  // yield an entry. Escapes are undone in keys and values alike, and \U00e9 becomes é.
  auto entries = Localization::parseStrings(
      "\xEF\xBB\xBF/* a comment\n over lines */\n"
      "\"键 \\\"%@\\\"\" = \"Key \\\"%@\\\"\\n\\\\\";  // trailing comment\n"
      "\"a\"=\"\\U00e9\";\n");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].first, "键 \"%@\"");
  EXPECT_EQ((*entries)[0].second, "Key \"%@\"\n\\");
  EXPECT_EQ((*entries)[1].second, "é");

  // In turn: no semicolon, no equals sign, an unclosed string and an unquoted value.
  for (std::string_view bad : {"\"a\" = \"b\"\n", "\"a\" \"b\";", "\"a\" = \"b;", "\n\n\"a\" = b;"}) {
    int line = 0;
    EXPECT_FALSE(Localization::parseStrings(bad, &line)) << bad;
    EXPECT_GE(line, 1);
  }
  int line = 0;
  EXPECT_FALSE(Localization::parseStrings("\"a\" = \"b\";\n\n\"c\" = ;\n", &line));
  EXPECT_EQ(line, 3);
}

// The placeholders of a text in order ("%@", "%d", "%1$@", ...), "%%" excluded.
std::vector<std::string> placeholders(const std::string& text) {
  static const std::regex kPlaceholder(R"(%(?:\d+\$)?(?:l{0,2}|z)?[@dDiuUxXoOfeEgGcCsSpaA])");
  std::vector<std::string> found;
  // Has to happen before matching, or "%%d" would yield a false "%d".
  std::string cleaned = std::regex_replace(text, std::regex("%%"), "");
  for (std::sregex_iterator it(cleaned.begin(), cleaned.end(), kPlaceholder), end; it != end; ++it) {
    found.push_back(it->str());
  }
  return found;
}

TEST(Localization, ShippedTablesParseAndKeepPlaceholders) {
  for (std::string_view code : {"zh-Hans", "en"}) {
    const std::string folder = std::string(code) + ".lproj";
    std::vector<std::string> files = Resources::children(folder);
    ASSERT_FALSE(files.empty()) << folder;
    for (const std::string& file : files) {
      int line = 0;
      EXPECT_TRUE(Localization::parseStrings(*Resources::load(folder + "/" + file), &line))
          << folder << "/" << file << " line " << line;
    }
    // The entries come as a list of pairs, which can hold a key twice; a failed insert reveals it.
    std::set<std::string> seen;
    for (const auto& [key, value] : Localization::shared().entries(code)) {
      EXPECT_TRUE(seen.insert(key).second) << folder << ": \"" << key << "\" is listed twice";
      // Order counts: a value that swaps the "%@" and "%d" of its key fails.
      EXPECT_EQ(placeholders(value), placeholders(key)) << folder << ": \"" << key << "\"";
    }
  }
}

// Every literal text the code passes to L() has an English wording.
TEST(Localization, EveryKeyInTheSourcesHasAnEnglishText) {
  // The pattern itself contains )" and would end a plain raw string early, hence the re delimiter.
  // It matches only calls whose sole argument is one literal.
  const std::regex kCall(R"re(\bL\("((?:[^"\\]|\\.)*)"\))re");
  std::set<std::string> english;
  for (const auto& [key, value] : Localization::shared().entries("en")) english.insert(key);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(VENNIC_SOURCE_DIR "/src")) {
    const auto extension = entry.path().extension();
    if (extension != ".cpp" && extension != ".h") continue;
    std::ifstream in(entry.path());
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::sregex_iterator it(source.begin(), source.end(), kCall), end; it != end; ++it) {
      // C++ escapes in the literal become the key's characters.
      std::string key = (*it)[1].str();
      key = std::regex_replace(key, std::regex(R"(\\n)"), "\n");
      key = std::regex_replace(key, std::regex(R"(\\")"), "\"");
      key = std::regex_replace(key, std::regex(R"(\\\\)"), "\\");
      EXPECT_TRUE(english.count(key)) << entry.path().filename().string() << ": no English text for \"" << key << "\"";
    }
  }
}

}  // namespace
}  // namespace vennic
