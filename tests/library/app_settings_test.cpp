/*
 * Checks that AppSettings loads user settings from a Defaults store, replaces values it cannot
 * use, writes changes back and tells listeners about them. Tests that need stored values put them
 * into the store before they build the settings on it, and then look at the getters. For the way
 * back, a second store on the same file shows what was really written. The locale test also
 * overrides the list of preferred languages.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "library/app_settings.h"
#include "platform/preferred_languages.h"

namespace vennic {
namespace {

using Setting = AppSettings::Setting;

// Gives each test a store on its own file in a new temporary folder.
class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_mkdtemp fills in the X characters in place and returns the same pointer, so this has to be
    // a writable array, and the result is copied into folder_.
    char pattern[] = "/tmp/vennic-settings-XXXXXX";
    folder_ = g_mkdtemp(pattern);
    defaults_ = std::make_unique<Defaults>(path());
  }
  void TearDown() override {
    // The order matters: the store goes before its file, and g_rmdir removes only an empty folder.
    defaults_.reset();
    g_remove(path().c_str());
    g_rmdir(folder_.c_str());
  }
  std::string path() const { return folder_ + "/defaults.ini"; }
  // A second store on the same file: what the next launch reads.
  std::unique_ptr<Defaults> reopen() {
    // The first store is destroyed before the file is opened again. defaults_ is null afterwards,
    // and an AppSettings built on the old store must not be used any more.
    defaults_.reset();
    return std::make_unique<Defaults>(path());
  }

  std::string folder_;
  std::unique_ptr<Defaults> defaults_;
};

TEST_F(AppSettingsTest, EmptyDefaultsGiveTheDefaultsAndWriteNothing) {
  AppSettings settings(*defaults_);
  EXPECT_EQ(settings.interfaceLanguage(), InterfaceLanguage::system);
  EXPECT_EQ(settings.theme(), AppTheme::system);
  EXPECT_EQ(settings.readingDisplay(), ReaderDisplay::bilingual);
  EXPECT_EQ(settings.fontSize(), 17);
  EXPECT_EQ(settings.lineSpacing(), 1.85);
  EXPECT_TRUE(settings.serifFont() && settings.showImages() && settings.markReadOnOpen() &&
              settings.translateTitles() && settings.translateBodies() &&
              settings.refreshOnLaunch() && settings.iCloudSyncEnabled());
  EXPECT_EQ(settings.defaultPolicy(), TranslationPolicy::automatic);
  // Walks the enumeration by number, which covers it fully only while the values run without gaps
  // from 0 and defaultPolicy is the last one.
  for (int i = 0; i <= static_cast<int>(Setting::defaultPolicy); ++i) {
    EXPECT_FALSE(defaults_->contains(AppSettings::key(static_cast<Setting>(i))));
  }
  EXPECT_FALSE(g_file_test(path().c_str(), G_FILE_TEST_EXISTS));
}

// Loading limits the font size to 14 to 26 and the line spacing to 1.4 to 2.2. NaN has no nearest
// limit and gives the default, while text such as "large" ends at the lower limit 14, not at the
// default 17.
TEST_F(AppSettingsTest, NumbersAreClampedOnLoading) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    void (*store)(Defaults&);
    double fontSize;
    double lineSpacing;
  };
  const Case cases[] = {
      {"below the ranges", [](Defaults& d) { d.setNumber("readerFontSize", 10); d.setNumber("readerLineSpacing", 0.5); }, 14, 1.4},
      {"above the ranges", [](Defaults& d) { d.setNumber("readerFontSize", 40); d.setNumber("readerLineSpacing", 3); }, 26, 2.2},
      {"inside, kept exactly", [](Defaults& d) { d.setNumber("readerFontSize", 20.5); d.setNumber("readerLineSpacing", 1.43); }, 20.5, 1.43},
      {"text that is no number", [](Defaults& d) { d.setString("readerFontSize", "large"); d.setString("readerLineSpacing", ""); }, 14, 1.4},
      {"numeric text", [](Defaults& d) { d.setString("readerFontSize", " 19 "); d.setString("readerLineSpacing", "2"); }, 19, 2},
      {"NaN takes the default", [](Defaults& d) { d.setNumber("readerFontSize", std::nan("")); d.setNumber("readerLineSpacing", std::nan("")); }, 17, 1.85},
      {"infinities clamp", [](Defaults& d) { d.setNumber("readerFontSize", kInf); d.setNumber("readerLineSpacing", -kInf); }, 26, 1.4},
      {"a Boolean reads as 0 or 1", [](Defaults& d) { d.setBoolean("readerFontSize", true); d.setBoolean("readerLineSpacing", true); }, 14, 1.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.store(*defaults_);
    auto reopened = reopen();
    AppSettings settings(*reopened);
    EXPECT_EQ(settings.fontSize(), c.fontSize);
    EXPECT_EQ(settings.lineSpacing(), c.lineSpacing);
    // reopen() left defaults_ null, and the next case stores into it. Earlier values may remain in
    // the file, but each case sets both keys.
    defaults_ = std::move(reopened);
  }
}

// Text in the wrong case, or a number where text belongs, gives the same result as an empty store.
TEST_F(AppSettingsTest, EnumerationsMatchRawValuesExactly) {
  defaults_->setString("theme", "Dark");
  defaults_->setString("interfaceLanguage", "English");
  defaults_->setNumber("readingDisplay", 1);
  defaults_->setString("defaultPolicy", "disabled");
  AppSettings settings(*defaults_);
  EXPECT_EQ(settings.theme(), AppTheme::system);
  EXPECT_EQ(settings.interfaceLanguage(), InterfaceLanguage::system);
  EXPECT_EQ(settings.readingDisplay(), ReaderDisplay::bilingual);
  EXPECT_EQ(settings.defaultPolicy(), TranslationPolicy::disabled);
}

// The text "false" and the number 2 are not taken, so serifFont and translateTitles keep their
// default, true; the number 0 counts as false.
TEST_F(AppSettingsTest, BooleansTakeOnlyBooleansOrZeroAndOne) {
  defaults_->setBoolean("showImages", false);
  defaults_->setString("serifFont", "false");
  defaults_->setNumber("markReadOnOpen", 0);
  defaults_->setNumber("translateTitles", 2);
  AppSettings settings(*defaults_);
  EXPECT_FALSE(settings.showImages());
  EXPECT_TRUE(settings.serifFont());
  EXPECT_FALSE(settings.markReadOnOpen());
  EXPECT_TRUE(settings.translateTitles());
}

TEST_F(AppSettingsTest, AssignmentWritesThroughAndNotifiesOnlyChanges) {
  AppSettings settings(*defaults_);
  std::vector<Setting> changes;
  settings.signalChanged.connect([&](Setting s) { changes.push_back(s); });

  settings.setTheme(AppTheme::system);  // the value it already has
  // The assignment writes the key even when the value is unchanged; only the signal is left out.
  EXPECT_EQ(defaults_->string("theme"), "system");
  EXPECT_TRUE(changes.empty());

  settings.setTheme(AppTheme::dark);
  settings.setFontSize(30);  // not clamped on assignment
  settings.setRefreshOnLaunch(false);
  settings.setDefaultPolicy(TranslationPolicy::always);
  settings.setReadingDisplay(ReaderDisplay::translated);
  EXPECT_EQ(changes, (std::vector<Setting>{Setting::theme, Setting::fontSize,
                                           Setting::refreshOnLaunch, Setting::defaultPolicy,
                                           Setting::readingDisplay}));
  EXPECT_EQ(settings.fontSize(), 30);
  EXPECT_EQ(defaults_->number("readerFontSize"), 30);
  EXPECT_EQ(defaults_->boolean("refreshOnLaunch"), false);
  EXPECT_EQ(defaults_->string("defaultPolicy"), "always");

  auto reopened = reopen();
  AppSettings next(*reopened);
  EXPECT_EQ(next.theme(), AppTheme::dark);
  // The 30 was stored as it was and is cut to the upper limit on loading.
  EXPECT_EQ(next.fontSize(), 26);
  EXPECT_FALSE(next.refreshOnLaunch());
  EXPECT_EQ(next.readingDisplay(), ReaderDisplay::translated);
}

// A chosen language wins over the preferred list. With system the first entry decides: zh-Hant-TW
// gives zh-Hans, en-GB gives en despite the zh-Hans behind it, and Japanese or an empty list falls
// back to en.
TEST_F(AppSettingsTest, LocaleIdentifierFollowsLanguageAndPreferredLanguages) {
  AppSettings settings(*defaults_);
  struct Case {
    InterfaceLanguage language;
    std::vector<std::string> preferred;
    const char* expected;
  };
  const Case cases[] = {
      {InterfaceLanguage::english, {"zh-Hans"}, "en"},
      {InterfaceLanguage::chinese, {"en-GB"}, "zh-Hans"},
      {InterfaceLanguage::system, {"zh-Hant-TW", "en"}, "zh-Hans"},
      {InterfaceLanguage::system, {"en-GB", "zh-Hans"}, "en"},
      {InterfaceLanguage::system, {"ja-JP"}, "en"},
      {InterfaceLanguage::system, {}, "en"},
  };
  for (const Case& c : cases) {
    PreferredLanguages::Override languages(c.preferred);
    settings.setInterfaceLanguage(c.language);
    EXPECT_EQ(settings.localeIdentifier(), c.expected)
        << interface_language::rawValue(c.language) << " with " << c.preferred.size();
  }
}

}  // namespace
}  // namespace vennic
