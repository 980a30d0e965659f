#include <gtest/gtest.h>

#include <glib.h>

#include <memory>

#include "platform/boot_clock_timer.h"

namespace vennic {
namespace {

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
    timer.reset();
  });
  iterateFor(40);
  EXPECT_TRUE(fired);
  EXPECT_EQ(timer, nullptr);
}

}  // namespace
}  // namespace vennic
