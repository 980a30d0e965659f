#pragma once

#include <cstdint>
#include <functional>

namespace vennic {

// One scroll event as the pull decision sees it.
struct PullScroll {
  bool touchpad = false;   // from a touchpad: the only device whose scrolling can pull
  double pull = 0;         // pixels pulled toward the top (content dragged down); negative away
  bool atTop = false;      // the list showed its top, within kTopTolerance, before this event
  std::uint32_t time = 0;  // event time in milliseconds
};

// The pull decision, fed with plain values: in one touchpad gesture with the list at its very top,
// pulling the content down by a total of 80 pixels starts one refresh. Any event of the gesture
// that pushes the other way or finds the list away from its top starts the count again; events
// that cannot pull at all (another device, a refresh already running, a refresh already started by
// this gesture) change nothing.
class PullToRefreshHost {
 public:
  static constexpr double kTriggerDistance = 80;
  static constexpr double kTopTolerance = 1;
  // X11 touchpads never say when the fingers lift; until a device has said so once, a pause this
  // long between events is taken as the start of a new gesture, so a second pull can refresh again.
  static constexpr std::uint32_t kGestureGapMs = 300;

  static bool atTop(double value, double lower) { return value <= lower + kTopTolerance; }
  // A vertical scroll delta in pixels pulled toward the top. Deltas in wheel units become pixels
  // as the scrolled window turns them into scrolling (page size to the power 2/3 per unit).
  static double pullPixels(double dy, bool wheelUnits, double pageSize);

  // Copied in by the library window.
  bool refreshing = false;
  std::function<void()> refresh;

  void begin();
  void end();
  void handleScroll(const PullScroll& scroll);

  double distance() const { return distance_; }
  bool triggered() const { return triggered_; }

 private:
  void reset();

  double distance_ = 0;
  bool triggered_ = false;
  bool endsSeen_ = false;
  std::uint32_t lastTime_ = 0;
  bool anyEvent_ = false;
};

}  // namespace vennic
