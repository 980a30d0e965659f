#include "layout/divider_drag.h"

#include <gtest/gtest.h>

namespace vennic {
namespace {

constexpr double kThreshold = 8;

// The default columns in a 1120-pixel window: sidebar 0..200, list 201..481, detail from 482.
DividerLayout defaultLayout(double width = 1120, ColumnWidths widths = {}) {
  return DividerLayout::from(widths.fitted(width, 1), 1, width, 700);
}

TEST(DividerDragTest, aPressGrabsADividerWithinFivePixels) {
  const DividerLayout layout = defaultLayout();
  struct Case {
    double x, y;
    std::optional<DividerDrag::Divider> expected;
  };
  const Case cases[] = {
      {200, 10, DividerDrag::Divider::sidebar},
      {205, 10, DividerDrag::Divider::sidebar},   // exactly five away
      {195, 699, DividerDrag::Divider::sidebar},  // height does not matter
      {205.5, 10, std::nullopt},
      {194.5, 10, std::nullopt},
      {486, 10, DividerDrag::Divider::articles},
      {487, 10, std::nullopt},
      {300, 10, std::nullopt},
      {200, -1, std::nullopt},   // outside the bounds
      {200, 701, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DividerDrag::dividerAt(c.x, c.y, layout), c.expected) << c.x << "," << c.y;
  }
  // A divider thicker than five pixels widens the grip to its thickness.
  DividerLayout thick = layout;
  thick.divider = 8;
  EXPECT_EQ(DividerDrag::dividerAt(208, 10, thick), DividerDrag::Divider::sidebar);
}

TEST(DividerDragTest, aClickWithoutMovementRemembersNothing) {
  // A narrow window squeezes the remembered 400 / 800 columns; a click on a divider must not
  // store the squeezed widths in their place.
  const DividerLayout layout = defaultLayout(900, ColumnWidths(400, 800));
  DividerDrag drag;
  ASSERT_TRUE(drag.press(layout.sidebarEnd, 50, layout, false));
  EXPECT_FALSE(drag.move(3, -8, kThreshold));  // within the threshold: still a click
  EXPECT_FALSE(drag.dragging());
  EXPECT_FALSE(drag.release());
  EXPECT_FALSE(drag.armed());
}

TEST(DividerDragTest, aRealDragHandsOutWidthsAtEveryStepAndOnceMoreAtTheEnd) {
  const DividerLayout layout = defaultLayout();
  DividerDrag drag;
  ASSERT_TRUE(drag.press(201, 50, layout, false));
  EXPECT_EQ(drag.move(9, 0, kThreshold), ColumnWidths(209, 271));  // the list keeps its right edge
  // Once real, small moves count too.
  EXPECT_EQ(drag.move(2, 0, kThreshold), ColumnWidths(202, 278));
  EXPECT_EQ(drag.release(), ColumnWidths(202, 278));
  EXPECT_FALSE(drag.dragging());
}

TEST(DividerDragTest, draggingStopsAtTheColumnLimits) {
  struct Case {
    const char* name;
    double width;
    ColumnWidths start;
    double pressX;
    double dx;
    ColumnWidths expected;
  };
  const Case cases[] = {
      // With a wide list, the sidebar's own maximum is what stops it.
      {"sidebarStopsAt400", 2000, {200, 800}, 200, 500, {400, 1001 - 400 - 1}},
      {"sidebarStopsWhereTheListWouldFallBelow240", 1120, {}, 200, 100, {240, 240}},
      {"sidebarStopsAt190", 1120, {}, 200, -100, {190, 290}},
      {"listStopsAt800", 2000, {}, 481, 900, {200, 800}},
      {"listStopsWhereTheDetailWouldFallBelow360", 1120, {}, 481, 900, {200, 1120 - 1 - 360 - 201}},
      {"listStopsAt240", 1120, {}, 481, -200, {200, 240}},
  };
  for (const Case& c : cases) {
    DividerDrag drag;
    ASSERT_TRUE(drag.press(c.pressX, 10, defaultLayout(c.width, c.start), false)) << c.name;
    EXPECT_EQ(drag.move(c.dx, 0, kThreshold), c.expected) << c.name;
  }
}

TEST(DividerDragTest, pressesThatMissADividerOrComeInDetailOnlyModeEndTheDrag) {
  const DividerLayout layout = defaultLayout();
  DividerDrag drag;
  ASSERT_TRUE(drag.press(200, 10, layout, false));
  ASSERT_TRUE(drag.move(20, 0, kThreshold));
  EXPECT_FALSE(drag.press(600, 10, layout, false));
  EXPECT_FALSE(drag.release());

  EXPECT_FALSE(drag.press(200, 10, layout, true));
  EXPECT_FALSE(drag.move(50, 0, kThreshold));

  ASSERT_TRUE(drag.press(200, 10, layout, false));
  ASSERT_TRUE(drag.move(20, 0, kThreshold));
  drag.cancel();  // detail-only switched on mid-drag
  EXPECT_FALSE(drag.release());
}

}  // namespace
}  // namespace vennic
