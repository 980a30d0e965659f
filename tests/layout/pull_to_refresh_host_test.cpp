/*
 * Drives a PullToRefreshHost with made-up scroll events and counts how often it calls its refresh
 * action. Pulled pixels add up within a gesture, and reaching 80 refreshes once. A new gesture
 * starts with begin() or, as long as no end has been reported, after a pause, which is why the
 * fixture keeps a clock that moves on with each pull.
 */
#include "layout/pull_to_refresh_host.h"

#include <gtest/gtest.h>

namespace vennic {
namespace {

class PullToRefreshTest : public ::testing::Test {
 protected:
  PullToRefreshHost host_;
  int refreshes_ = 0;
  std::uint32_t time_ = 1000;

  void SetUp() override {
    host_.refresh = [this] { ++refreshes_; };
  }
  // One touchpad event 10 ms after the previous one.
  void pull(double pixels, bool atTop = true, bool touchpad = true) {
    time_ += 10;
    host_.handleScroll({touchpad, pixels, atTop, time_});
  }
};

TEST_F(PullToRefreshTest, refreshesOnceWhenThePullReaches80) {
  host_.begin();
  pull(40);
  pull(39);
  EXPECT_EQ(refreshes_, 0) << "79 pixels do nothing";
  pull(1);
  EXPECT_EQ(refreshes_, 1);
  pull(200);
  EXPECT_EQ(refreshes_, 1) << "pulling on in the same gesture";
  host_.end();
  host_.begin();
  pull(100);
  EXPECT_EQ(refreshes_, 2) << "a new gesture can refresh again";
}

// Ignored events neither add to the distance nor reset it: the 50 from the first pull is still
// there at the end, so 30 more reach 80.
TEST_F(PullToRefreshTest, eventsThatCannotPullLeaveTheCountAlone) {
  host_.begin();
  pull(50);
  pull(50, true, /*touchpad=*/false);  // a mouse wheel
  EXPECT_EQ(host_.distance(), 50);
  host_.refreshing = true;
  pull(50);
  EXPECT_EQ(host_.distance(), 50);
  EXPECT_EQ(refreshes_, 0);
  host_.refreshing = false;
  pull(30);
  EXPECT_EQ(refreshes_, 1);
}

// Moving back drops the whole distance, not just its own 5 pixels. Had the second 70 survived, the
// final 79 would pass 80.
TEST_F(PullToRefreshTest, pushingBackOrLeavingTheTopStartsTheCountAgain) {
  host_.begin();
  pull(70);
  pull(-5);
  EXPECT_EQ(host_.distance(), 0);
  pull(70);
  pull(20, /*atTop=*/false);
  EXPECT_EQ(host_.distance(), 0);
  pull(0);  // a purely sideways event
  pull(79);
  EXPECT_EQ(refreshes_, 0);
}

TEST_F(PullToRefreshTest, theTopHasOnePixelOfTolerance) {
  EXPECT_TRUE(PullToRefreshHost::atTop(0, 0));
  EXPECT_TRUE(PullToRefreshHost::atTop(1, 0));
  EXPECT_FALSE(PullToRefreshHost::atTop(2, 0));
}

TEST_F(PullToRefreshTest, withoutGestureEndsAPauseStartsANewGesture) {
  // X11 touchpads report a begin but never an end.
  host_.begin();
  pull(100);
  EXPECT_EQ(refreshes_, 1);
  pull(100);
  // pull() adds 10 ms of its own, so the next event comes clearly after the gap.
  time_ += PullToRefreshHost::kGestureGapMs + 1;
  pull(100);
  EXPECT_EQ(refreshes_, 2);
  // Once a device has ended a gesture, pauses no longer do.
  host_.end();
  host_.begin();
  pull(100);
  // Far beyond the gap, yet the gesture goes on, and its one refresh is used up.
  time_ += 5000;
  pull(100);
  EXPECT_EQ(refreshes_, 3);
}

TEST_F(PullToRefreshTest, aMissingRefreshActionStillEndsTheGesturesPull) {
  host_.refresh = nullptr;
  host_.begin();
  pull(90);
  EXPECT_TRUE(host_.triggered());
}

// The flag tells wheel units from pixels: without it only the sign changes, whatever the 500 says;
// with it, half a unit of 100 pixels gives 50.
TEST(PullPixelsTest, wheelUnitsBecomePixelsAndUpwardScrollPulls) {
  EXPECT_EQ(PullToRefreshHost::pullPixels(-12.5, false, 500), 12.5);
  EXPECT_EQ(PullToRefreshHost::pullPixels(3, false, 500), -3);
  // A 1000-pixel page scrolls 100 pixels per wheel unit.
  EXPECT_NEAR(PullToRefreshHost::pullPixels(-0.5, true, 1000), 50, 1e-9);
}

}  // namespace
}  // namespace vennic
