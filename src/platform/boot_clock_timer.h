#pragma once

#include <chrono>
#include <coroutine>
#include <functional>

#include "platform/async.h"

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

  // co_await BootClockTimer::sleepFor(delay, token): the boot-clock form of vennic::sleepFor. Resumes
  // through the main loop after `delay` of boot-clock time (a machine that sleeps meanwhile wakes up
  // late enough), or early when `token` is cancelled; does not sleep at all if it already is. The
  // caller checks the token afterwards.
  static auto sleepFor(std::chrono::milliseconds delay, CancellationToken token) {
    struct Awaiter {
      std::chrono::milliseconds delay;
      CancellationToken token;
      bool await_ready() const noexcept { return token.isCancelled(); }
      void await_suspend(std::coroutine_handle<> handle) { resumeAfter(delay, handle, token); }
      void await_resume() const noexcept {}
    };
    return Awaiter{delay, std::move(token)};
  }

 private:
  static void resumeAfter(std::chrono::milliseconds delay, std::coroutine_handle<> handle,
                          const CancellationToken& token);
  static int onReady(int fd, unsigned condition, void* data);
  static int onTimeout(void* data);
  void fire();

  std::function<void()> fired_;
  int fd_ = -1;
  unsigned source_ = 0;
};

}  // namespace vennic
