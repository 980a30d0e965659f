/*
 * Each test here runs one-shot timers and coroutine sleeps on the default GLib main context, and
 * turns that loop itself, so a callback can only arrive while a helper iterates. Callbacks change
 * locals captured by reference, and the test checks them after the loop has run long enough for a
 * wrong firing to show.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <memory>

#include "platform/boot_clock_timer.h"

namespace vennic {
namespace {

// The source holds a pointer to the local `done`, so this may return only after the source has run
// and removed itself.
void iterateFor(unsigned milliseconds) {
  bool done = false;
  g_timeout_add(milliseconds, [](gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
  }, &done);
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

TEST(BootClockTimer, FiresOnceAndNeverAfterCancelOrDestruction) {
  int fired = 0;
  BootClockTimer timer(std::chrono::milliseconds(5), [&] { ++fired; });
  EXPECT_TRUE(timer.pending());
  iterateFor(60);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer.pending());

  int cancelled = 0;
  BootClockTimer stopped(std::chrono::milliseconds(5), [&] { ++cancelled; });
  stopped.cancel();
  auto destroyed = std::make_unique<BootClockTimer>(std::chrono::milliseconds(5), [&] { ++cancelled; });
  destroyed.reset();
  iterateFor(60);
  EXPECT_EQ(cancelled, 0);
}

TEST(BootClockTimer, TheCallbackMayDestroyItsTimer) {
  std::unique_ptr<BootClockTimer> timer;
  bool fired = false;
  timer = std::make_unique<BootClockTimer>(std::chrono::milliseconds(1), [&] {
    fired = true;
    // Frees the timer from inside its own callback, so the timer must not touch its members once
    // the callback returns.
    timer.reset();
  });
  iterateFor(40);
  EXPECT_TRUE(fired);
  EXPECT_EQ(timer, nullptr);
}

// Iterates the main loop until `done` or a generous deadline.
bool iterateUntil(const bool& done) {
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  return done;
}

TEST(BootClockTimer, SleepsResumeWhenDueOrAtOnceWhenCancelled) {
  bool slept = false;
  CancellationToken token;
  spawn([&]() -> Task<> {
    co_await BootClockTimer::sleepFor(std::chrono::milliseconds(2), token);
    slept = true;
  });
  EXPECT_TRUE(iterateUntil(slept));
  EXPECT_FALSE(token.isCancelled());

  bool woken = false;
  CancellationToken cancelled;
  spawn([&]() -> Task<> {
    co_await BootClockTimer::sleepFor(std::chrono::hours(1), cancelled);
    woken = true;
  });
  EXPECT_FALSE(woken);
  // The sleep lasts an hour and iterateUntil gives up after ten seconds, so only the cancellation
  // can wake it in time.
  cancelled.cancel();
  EXPECT_TRUE(iterateUntil(woken));

  // Already cancelled: no sleep at all.
  bool immediate = false;
  spawn([&]() -> Task<> {
    co_await BootClockTimer::sleepFor(std::chrono::hours(1), cancelled);
    immediate = true;
  });
  // The loop has not turned since spawn, so the coroutine must have run to its end inside it.
  EXPECT_TRUE(immediate);
}

}  // namespace
}  // namespace vennic
