/*
 * Adds up touchpad pull per gesture and calls refresh once when the sum reaches the trigger
 * distance; begin, end or a long pause clears the sum.
 */
#include "layout/pull_to_refresh_host.h"

#include "layout/scroll_units.h"

#include <algorithm>
#include <cmath>

namespace vennic {

double PullToRefreshHost::pullPixels(double dy, bool wheelUnits, double pageSize) {
  // In GTK a scroll toward the top has a negative delta.
  return -scrollPixels(dy, wheelUnits, pageSize);
}

void PullToRefreshHost::reset() {
  distance_ = 0;
  triggered_ = false;
}

void PullToRefreshHost::begin() { reset(); }

void PullToRefreshHost::end() {
  endsSeen_ = true;
  reset();
}

void PullToRefreshHost::handleScroll(const PullScroll& scroll) {
  // The unsigned difference stays right when the millisecond clock wraps around.
  if (!endsSeen_ && anyEvent_ && scroll.time - lastTime_ > kGestureGapMs) {
    reset();
  }
  anyEvent_ = true;
  lastTime_ = scroll.time;

  if (refreshing || triggered_ || !scroll.touchpad) {
    return;
  }
  // Written as a negation so that a NaN pull also clears the count.
  if (!scroll.atTop || !(scroll.pull > 0)) {
    distance_ = 0;
    return;
  }
  distance_ += scroll.pull;
  if (distance_ >= kTriggerDistance) {
    // Set before the callback, so a scroll handled during refresh cannot start another.
    triggered_ = true;
    if (refresh) {
      refresh();
    }
  }
}

}  // namespace vennic
