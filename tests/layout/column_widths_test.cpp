/*
 * Checks how the remembered widths of the sidebar and the article list are fitted into a window,
 * and how they travel to and from the settings store. Fitting takes the total width and the
 * divider thickness and returns new widths, so the first two tests need no file. The fixture's
 * tests go through a Defaults store on an ini file in a temporary folder.
 */
#include "layout/column_widths.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "platform/defaults.h"
#include "temporary_folder.h"

namespace vennic {
namespace {

struct FitCase {
  const char* name;
  ColumnWidths widths;
  double total;
  double divider;
  ColumnWidths::Fitted expected;
};

// At 792 the defaults 200 and 280, the detail's minimum 360 and two dividers need 842, which is 50
// too many: the list gives 40, down to its limit 240, and the sidebar the other 10. At 700 both
// are at their limits, so the detail gets 700 - 2 - 430 = 268.
TEST(ColumnWidthsTest, fittingSqueezesTheListFirstThenTheSidebarThenTheDetail) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const FitCase cases[] = {
      {"extraWidthGoesToTheDetail", {}, 1120, 1, {200, 280, 638}},
      {"minimumWindowListGivesFortyThenSidebarTen", {}, 792, 1, {190, 240, 360}},
      {"belowMinimumDetailTakesWhatIsLeft", {}, 700, 1, {190, 240, 268}},
      {"narrowerThanTwoDividers", {}, 1, 1, {190, 240, 0}},
      {"notANumberTotal", {}, nan, 1, {190, 240, 0}},
      {"wideColumnsLeaveTheDetailItsMinimum", {400, 800}, 1000, 1, {398, 240, 360}},
      {"exactFitKeepsBoth", {300, 500}, 1162, 1, {300, 500, 360}},
      {"detailOnlyHasNoDividers", {}, 1120, 0, {200, 280, 640}},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(c.widths.fitted(c.total, c.divider), c.expected) << c.name;
  }
}

TEST(ColumnWidthsTest, fittingNeverChangesTheRememberedWidths) {
  ColumnWidths widths(350, 600);
  (void)widths.fitted(792, 1);
  EXPECT_EQ(widths, ColumnWidths(350, 600));
  // The full widths come back in a wide window; 2000 - 2 - 350 - 600 leaves 1048.
  EXPECT_EQ(widths.fitted(2000, 1), (ColumnWidths::Fitted{350, 600, 1048}));
}

class ColumnWidthsDefaultsTest : public ::testing::Test {
 protected:
  // A folder of its own: the tests of this fixture run as parallel processes.
  std::string folder_ = makeTemporaryFolder("vennic-column-widths");
  // Built from folder_, so it must be declared after it.
  std::string path_ = folder_ + "/defaults.ini";
  void TearDown() override { removeTree(folder_); }
};

// Finite numbers outside the limits go to the nearest limit; text, even "300", NaN and infinities
// give the default instead.
TEST_F(ColumnWidthsDefaultsTest, storedWidthsAreClampedAndBadOnesGiveTheDefault) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::function<void(Defaults&)> store;
    ColumnWidths expected;
  };
  const Case cases[] = {
      {"nothingStored", [](Defaults&) {}, ColumnWidths()},
      {"tooWide", [](Defaults& d) { d.setNumber("sidebarWidth", 1000); d.setNumber("articlesWidth", 900); },
       {400, 800}},
      {"tooNarrow", [](Defaults& d) { d.setNumber("sidebarWidth", 150); d.setNumber("articlesWidth", 100); },
       {190, 240}},
      {"inRange", [](Defaults& d) { d.setNumber("sidebarWidth", 233.5); d.setNumber("articlesWidth", 401); },
       {233.5, 401}},
      {"textAndInfinity", [inf](Defaults& d) { d.setString("sidebarWidth", "300"); d.setNumber("articlesWidth", inf); },
       {200, 280}},
      {"notANumber", [inf](Defaults& d) { d.setNumber("sidebarWidth", std::nan("")); d.setNumber("articlesWidth", -inf); },
       {200, 280}},
  };
  for (const Case& c : cases) {
    // Without this, values stored by the case before could still be in the file.
    std::filesystem::remove(path_);
    Defaults defaults(path_);
    c.store(defaults);
    const ColumnWidths loaded(defaults);
    EXPECT_EQ(loaded.sidebar, c.expected.sidebar) << c.name;
    EXPECT_EQ(loaded.articles, c.expected.articles) << c.name;
  }
}

TEST_F(ColumnWidthsDefaultsTest, savedWidthsLoadBackInAFreshStore) {
  {
    // This store is destroyed at the end of the block, so the one below has to get its numbers
    // from the file.
    Defaults defaults(path_);
    ColumnWidths(321, 654).save(defaults);
  }
  Defaults reopened(path_);
  EXPECT_EQ(reopened.number("sidebarWidth"), 321);
  EXPECT_EQ(reopened.number("articlesWidth"), 654);
  EXPECT_EQ(ColumnWidths(reopened), ColumnWidths(321, 654));
}

}  // namespace
}  // namespace vennic
