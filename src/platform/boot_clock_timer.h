#pragma once

#include <chrono>
#include <functional>

namespace vennic {

// A one-shot timer on the boot clock, which keeps counting while the machine sleeps (the splash
// promises 1.3 seconds of wall time, not of awake time). Fires once on the GLib main loop; destroying
// or cancelling it before then fires nothing. Falls back to the monotonic clock if the kernel offers
// no boot-clock timer.
class BootClockTimer {
 public:
  BootClockTimer(std::chrono::milliseconds delay, std::function<void()> fired);
  ~BootClockTimer();
  BootClockTimer(const BootClockTimer&) = delete;
  BootClockTimer& operator=(const BootClockTimer&) = delete;

  void cancel();
  bool pending() const { return source_ != 0; }

 private:
  static int onReady(int fd, unsigned condition, void* data);
  static int onTimeout(void* data);
  void fire();

  std::function<void()> fired_;
  int fd_ = -1;
  unsigned source_ = 0;
};

}  // namespace vennic
