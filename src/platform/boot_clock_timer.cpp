#include "platform/boot_clock_timer.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <memory>

namespace vennic {

BootClockTimer::BootClockTimer(std::chrono::milliseconds delay, std::function<void()> fired)
    : fired_(std::move(fired)) {
  fd_ = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ >= 0) {
    itimerspec timeout{};
    auto count = delay.count() > 0 ? delay.count() : 1;  // a zero value would disarm the timer
    timeout.it_value.tv_sec = count / 1000;
    timeout.it_value.tv_nsec = (count % 1000) * 1000000L;
    if (timerfd_settime(fd_, 0, &timeout, nullptr) == 0) {
      source_ = g_unix_fd_add(fd_, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&onReady), this);
      return;
    }
    close(fd_);
    fd_ = -1;
  }
  source_ = g_timeout_add(static_cast<unsigned>(delay.count()), &onTimeout, this);
}

BootClockTimer::~BootClockTimer() { cancel(); }

void BootClockTimer::cancel() {
  if (source_) g_source_remove(source_);
  source_ = 0;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int BootClockTimer::onReady(int, unsigned, void* data) {
  static_cast<BootClockTimer*>(data)->fire();
  return G_SOURCE_REMOVE;
}

int BootClockTimer::onTimeout(void* data) {
  static_cast<BootClockTimer*>(data)->fire();
  return G_SOURCE_REMOVE;
}

void BootClockTimer::fire() {
  // The source ends with this dispatch; forget it so cancel() does not remove it twice.
  source_ = 0;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  auto fired = fired_;  // the callback may destroy this timer
  if (fired) fired();
}

namespace {

// One boot-clock sleep: whichever of the timer and the cancellation comes first resumes the
// coroutine; the other finds it already woken. Touched only on the main thread.
struct BootSleep {
  std::coroutine_handle<> handle;
  CancellationToken token;
  std::unique_ptr<BootClockTimer> timer;
  std::uint64_t cancelRegistration = 0;
  bool woken = false;
};

void wake(const std::shared_ptr<BootSleep>& sleep) {
  if (sleep->woken) return;
  sleep->woken = true;
  sleep->timer.reset();  // safe from inside its own callback
  sleep->token.removeOnCancel(sleep->cancelRegistration);
  sleep->handle.resume();
}

gboolean wakeCancelled(gpointer data) {
  wake(*static_cast<std::shared_ptr<BootSleep>*>(data));
  return G_SOURCE_REMOVE;
}

void dropSleep(gpointer data) { delete static_cast<std::shared_ptr<BootSleep>*>(data); }

}  // namespace

void BootClockTimer::resumeAfter(std::chrono::milliseconds delay, std::coroutine_handle<> handle,
                                 const CancellationToken& token) {
  auto sleep = std::make_shared<BootSleep>();
  sleep->handle = handle;
  sleep->token = token;
  std::weak_ptr<BootSleep> weak = sleep;
  // The timer holds the sleep until it fires; the sleep owns the timer, and wake() breaks the circle.
  sleep->timer = std::make_unique<BootClockTimer>(delay, [sleep] { wake(sleep); });
  // The token may be cancelled on any thread: hop to the main loop before waking.
  sleep->cancelRegistration = token.onCancel([weak] {
    if (auto strong = weak.lock()) {
      g_idle_add_full(G_PRIORITY_DEFAULT, wakeCancelled, new std::shared_ptr<BootSleep>(std::move(strong)),
                      dropSleep);
    }
  });
}

}  // namespace vennic
