/*
 * Checks the rules that turn settings state into visible rows, label texts and button state,
 * without opening a window. The presentation functions are called statically with plain values,
 * including a language code where the text depends on it. ImageCacheClearing keeps state between
 * calls, so its test follows one press from begin to finish and on into the next begin.
 */
#include <gtest/gtest.h>

#include <clocale>

#include <glib.h>

#include "library/localization.h"
#include "settings_window/settings_presentation.h"

namespace vennic {
namespace {

using Rows = SettingsPresentation::SyncRows;

TEST(SettingsPresentation, SyncRowsFollowTheToggleAndWhatTheControllerHolds) {
  // Off: only the toggle and its caption, whatever the controller holds.
  EXPECT_EQ(SettingsPresentation::syncRows(false, true, true, true), Rows{});
  // On: folder, status and the button always; the rest only with something to show.
  EXPECT_EQ(SettingsPresentation::syncRows(true, false, false, false),
            (Rows{true, false, true, false, false, true}));
  // By position, the second and fourth arguments add the second and fifth rows here; the next case
  // ties the third argument to the fourth row.
  EXPECT_EQ(SettingsPresentation::syncRows(true, true, false, true),
            (Rows{true, true, true, false, true, true}));
  EXPECT_EQ(SettingsPresentation::syncRows(true, false, true, false),
            (Rows{true, false, true, true, false, true}));
}

TEST(SettingsPresentation, SliderLabelsAndPreviewSpacing) {
  // C formatting takes its decimal separator from LC_NUMERIC, so a comma locale could turn 1.85
  // into 1,85.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(SettingsPresentation::fontSizeLabel(17), "17");
  // A half is not rounded up here.
  EXPECT_EQ(SettingsPresentation::fontSizeLabel(20.5), "20");
  EXPECT_EQ(SettingsPresentation::lineSpacingLabel(1.85), "1.85");
  EXPECT_EQ(SettingsPresentation::lineSpacingLabel(1.4), "1.40");
  EXPECT_EQ(SettingsPresentation::lineSpacingLabel(2.2), "2.20");
  // The expected values are size * (spacing - 1) / 2: 17 * 0.85 / 2 = 7.225.
  EXPECT_DOUBLE_EQ(SettingsPresentation::previewLineSpacing(17, 1.85), 7.225);
  EXPECT_DOUBLE_EQ(SettingsPresentation::previewLineSpacing(26, 2.2), 15.6);
  EXPECT_DOUBLE_EQ(SettingsPresentation::previewLineSpacing(14, 1.4), 2.8);
}

TEST(SettingsPresentation, CountsAndSizesReadAsFileManagersShowThem) {
  EXPECT_EQ(SettingsPresentation::countText(0, "en"), "0");
  EXPECT_EQ(SettingsPresentation::countText(10000, "en"), "10,000");
  EXPECT_EQ(SettingsPresentation::countText(10000, "zh-Hans"), "10,000");
  struct Case {
    std::int64_t bytes;
    std::string expected;
  };
  // Units step by 1000. A value that rounds up to 1000 KB moves to the next unit, so 999,600 reads
  // 1 MB. Decimals grow with the unit: 1499 gives 1 KB, 1,250,000 gives 1.3 MB and 3,456,000,000
  // gives 3.46 GB. The substr drops the two-byte placeholder.
  const Case cases[] = {
      {0, L("零 KB")},     {1, L("1 字节")},    {999, "999" + L("%@ 字节").substr(2)},
      {1000, "1 KB"},      {1499, "1 KB"},      {999'600, "1 MB"},
      {1'250'000, "1.3 MB"}, {12'000'000, "12 MB"}, {3'456'000'000, "3.46 GB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsPresentation::byteCountText(c.bytes, "en"), c.expected) << c.bytes;
  }
}

TEST(SettingsPresentation, LastSyncShowsTheTimeOfDayOnly) {
  // 15:42 local time on a day other than today.
  GDateTime* local = g_date_time_new_local(2026, 12, 1, 15, 42, 10);
  // The instant comes from local wall-clock time, so 15:42 is expected in whatever time zone the
  // test runs.
  Date date = Date::fromUnix(static_cast<double>(g_date_time_to_unix(local)));
  g_date_time_unref(local);
  EXPECT_EQ(SettingsPresentation::timeOfDayText(date, "zh-Hans"), "15:42");
  std::string english = SettingsPresentation::timeOfDayText(date, "en");
  // Searching for a part leaves the day-period marker free, yet a 24-hour 15:42 would not match.
  EXPECT_NE(english.find("3:42"), std::string::npos) << english;
  EXPECT_EQ(english.find("2026"), std::string::npos) << english;
}

TEST(ImageCacheClearing, APressDisablesUntilDoneAndAnotherPressStartsOver) {
  ImageCacheClearing state;
  EXPECT_STREQ(state.labelKey(), "清理图片缓存");
  state.begin();
  EXPECT_FALSE(state.buttonSensitive());
  EXPECT_TRUE(state.clearing());
  EXPECT_STREQ(state.labelKey(), "清理图片缓存");
  state.finish();
  EXPECT_TRUE(state.buttonSensitive());
  EXPECT_STREQ(state.labelKey(), "图片缓存已清理");
  state.begin();
  EXPECT_STREQ(state.labelKey(), "清理图片缓存");
}

}  // namespace
}  // namespace vennic
