/*
 * Checks which window buttons each column carries and how a button layout string is cut down for a
 * preferences window. Both are static functions of their arguments, so each test is a table of
 * inputs and expected results.
 */
#include "layout/window_button_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace vennic {
namespace {

TEST(WindowButtonPlacementTest, theFirstColumnShownCarriesTheStartAndTheLastTheEnd) {
  using S = WindowButtonSides;
  struct Case {
    const char* what;
    std::vector<bool> shown;  // sidebar, article list, detail
    // One entry for each in shown, as {start, end}; a hidden column carries neither side.
    std::vector<S> sides;
  };
  const Case cases[] = {
      {"three columns", {true, true, true}, {{true, false}, {false, false}, {false, true}}},
      {"detail only (full-window reading)", {false, false, true}, {{}, {}, {true, true}}},
      {"detail column hidden", {true, true, false}, {{true, false}, {false, true}, {}}},
      {"sidebar hidden", {false, true, true}, {{}, {true, false}, {false, true}}},
      {"a lone column", {true}, {{true, true}}},
      {"nothing shown", {false, false, false}, {{}, {}, {}}},
  };
  for (const Case& c : cases) {
    for (std::size_t column = 0; column < c.shown.size(); ++column) {
      EXPECT_EQ(WindowButtonPlacement::sidesFor(c.shown, column), c.sides[column])
          << c.what << ", column " << column;
    }
  }
  // Index 5 lies past the end of the two-entry list, and the answer must be neither side.
  EXPECT_EQ(WindowButtonPlacement::sidesFor({true, true}, 5), S{}) << "a column not listed";
}

// The colon splits the start from the end and stays even when a side becomes empty, as when
// ":minimize,maximize" turns into ":". The remaining names keep their order.
TEST(WindowButtonPlacementTest, aPreferencesWindowKeepsTheDesktopsSidesWithoutMinimizeAndMaximize) {
  struct Case {
    const char* desktop;
    const char* preferences;
  };
  const Case cases[] = {
      {"appmenu:minimize,maximize,close", "appmenu:close"},  // GNOME with both buttons
      {"appmenu:close", "appmenu:close"},                    // GNOME's default
      {"close,minimize,maximize:", "close:"},                // buttons at the start
      {"icon,menu:maximize,minimize,close", "icon,menu:close"},
      {":minimize,maximize", ":"},                           // nothing left on the end side
      {"menu", "menu"},                                      // no colon: one side only
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowButtonPlacement::withoutMinimizeAndMaximize(c.desktop), c.preferences) << c.desktop;
  }
}

}  // namespace
}  // namespace vennic
