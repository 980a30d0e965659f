/*
 * Checks that the reader's colour scheme tracks libadwaita's style manager, both when read and
 * through its signal.
 */
#include <gtest/gtest.h>

#include "reader/effective_color_scheme.h"
#include "web_test_support.h"

namespace vennic {
namespace {

TEST(EffectiveColorScheme, FollowsTheEffectiveAppearance) {
  if (!testing::startGtk()) GTEST_SKIP() << "no display";
  adw_init();
  AdwStyleManager* manager = adw_style_manager_get_default();
  // Forced before the object is made, so the desktop's own preference does not decide the starting
  // value.
  adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_FORCE_LIGHT);
  EffectiveColorScheme scheme;
  std::vector<ColorScheme> heard;
  scheme.signalChanged().connect([&](ColorScheme now) { heard.push_back(now); });
  EXPECT_EQ(scheme.current(), ColorScheme::light);
  adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_FORCE_DARK);
  EXPECT_EQ(scheme.current(), ColorScheme::dark);
  adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_FORCE_LIGHT);
  // The light scheme at the start is not reported, just the two changes.
  EXPECT_EQ(heard, (std::vector<ColorScheme>{ColorScheme::dark, ColorScheme::light}));
}

}  // namespace
}  // namespace vennic
