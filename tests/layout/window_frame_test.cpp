/*
 * Checks the text form of a window's frame, the size a window gets back from a saved frame, and
 * when a frame is worth saving. The text carries a rectangle and, after it, an optional word for
 * the maximised state, which fromText and maximizedIn read separately. restored() then keeps only
 * the size and fits it to the limits.
 */
#include <gtest/gtest.h>

#include "layout/window_frame.h"

namespace vennic {
namespace {

TEST(WindowFrame, TextFormRoundTripsAndToleratesDamage) {
  EXPECT_EQ(WindowFrame::text({0, 0, 1120, 760}), "{{0, 0}, {1120, 760}}");
  EXPECT_EQ(WindowFrame::text({0, 0, 1120.5, 760}), "{{0, 0}, {1120.5, 760}}");
  EXPECT_EQ(WindowFrame::fromText("{{0, 0}, {1120, 760}}"), (FrameRect{0, 0, 1120, 760}));
  // Frames written with an origin on another system keep their size; the origin is ignored later.
  EXPECT_EQ(WindowFrame::fromText("{{-12.5, 40}, {900, 600}}"), (FrameRect{-12.5, 40, 900, 600}));
  EXPECT_EQ(WindowFrame::fromText("garbage"), (FrameRect{}));
  // Numbers are taken as far as they go: 1, 2 and 3 are read and the missing height stays 0.
  EXPECT_EQ(WindowFrame::fromText("{{1, 2}, {3"), (FrameRect{1, 2, 3, 0}));
  // Values that are not finite empty the rectangle instead.
  EXPECT_EQ(WindowFrame::fromText("{{0, 0}, {inf, nan}}"), (FrameRect{}));
}

TEST(WindowFrame, AMaximisedWindowKeepsItsStateAndItsUnmaximisedSize) {
  const std::string maximized = WindowFrame::text({0, 0, 1120, 760}, true);
  EXPECT_EQ(maximized, "{{0, 0}, {1120, 760}} maximized");
  EXPECT_EQ(WindowFrame::fromText(maximized), (FrameRect{0, 0, 1120, 760}));
  struct Case {
    const char* text;
    bool maximized;
  };
  // The word counts only after a frame and only as a whole word, so "maximizedX" does not.
  const Case cases[] = {
      {"{{0, 0}, {1120, 760}} maximized", true},
      {"{{0, 0}, {1120, 760}}", false},  // the old form: an unmaximised window
      {"{{0, 0}, {1600, 1000}}", false},  // what the first start used to save
      {"maximized", false},              // a word without a frame
      {"{{0, 0}, {1120, 760}} maximizedX", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowFrame::maximizedIn(c.text), c.maximized) << c.text;
}

// The minimum 792 x 360 is applied first and the monitor last: 500 x 300 grows to 792 x 360, then
// shrinks to 640 x 320 on a monitor of that size.
TEST(WindowFrame, RestoredSizeIsClampedToTheMinimumAndTheMonitor) {
  const FrameRect monitor{0, 0, 1600, 1000};
  struct Case {
    const char* name;
    FrameRect saved;
    std::optional<FrameRect> monitor;
    double width;
    double height;
  };
  const Case cases[] = {
      {"small frame grows to the minimum", {40, 40, 500, 300}, monitor, 792, 360},
      {"ordinary frame kept", {0, 0, 1200, 800}, monitor, 1200, 800},
      {"larger than the monitor in both directions", {0, 0, 4000, 3000}, monitor, 1600, 1000},
      {"empty text form", {}, monitor, 792, 360},
      {"a monitor smaller than the minimum wins", {0, 0, 500, 300}, FrameRect{0, 0, 640, 320}, 640, 320},
      {"no monitor known: no upper clamp", {0, 0, 4000, 200}, std::nullopt, 4000, 360},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameRect restored = WindowFrame::restored(c.saved, c.monitor);
    EXPECT_EQ(restored, (FrameRect{0, 0, c.width, c.height}));
  }
}

// 792 itself is still wide enough; full screen rules out saving even at 1600.
TEST(WindowFrame, NothingIsSavedInFullScreenOrBelowTheMinimumWidth) {
  EXPECT_TRUE(WindowFrame::shouldSave(792, false));
  EXPECT_FALSE(WindowFrame::shouldSave(791, false));
  EXPECT_FALSE(WindowFrame::shouldSave(1600, true));
}

}  // namespace
}  // namespace vennic
