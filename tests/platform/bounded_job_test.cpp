/*
 * Both tests send a job to a thread of its own through a coroutine on the main thread, then turn
 * the GLib loop until the outcome arrives. One job ends within its limit; the other is held at a
 * gate past its limit and released later, to show who frees its late result and when the end
 * callback runs.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/async.h"
#include "platform/bounded_job.h"

namespace vennic {
namespace {

using namespace std::chrono_literals;

bool iterateUntil(const std::function<bool()>& done) {
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  return done();
}

// Where a job blocks until the test lets it go, as a call on a dead mount does.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    opened.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    // The predicate lets a job that arrives after release() pass at once, and sends a spurious
    // wake-up back to waiting.
    opened.wait(lock, [this] { return open; });
  }
};

TEST(BoundedJob, AJobInTimeGivesItsValueOnTheMainThread) {
  const auto main = std::this_thread::get_id();
  std::optional<JobOutcome<std::thread::id>> outcome;
  int ended = 0;
  spawn([&]() -> Task<> {
    auto job = [] { return std::this_thread::get_id(); };
    outcome = co_await onOwnThread(std::move(job), 10s, [&] { ++ended; });
    EXPECT_EQ(std::this_thread::get_id(), main);
  });
  ASSERT_TRUE(iterateUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->state, JobState::finished);
  ASSERT_TRUE(outcome->value);
  EXPECT_NE(*outcome->value, main);
  EXPECT_EQ(ended, 1);
}

TEST(BoundedJob, AJobPastItsLimitIsLeftAndItsLateResultFreedOnTheMainThread) {
  auto gate = std::make_shared<Gate>();
  // The result reports the thread it is destroyed on.
  struct Witness {
    std::shared_ptr<std::atomic<bool>> freedOnMain;
    std::thread::id main;
    Witness(std::shared_ptr<std::atomic<bool>> flag, std::thread::id id) : freedOnMain(std::move(flag)), main(id) {}
    Witness(Witness&& other) noexcept = default;
    ~Witness() {
      // A moved-from Witness holds a null pointer and stays silent, so only the object that still
      // carries the result reports its thread.
      if (freedOnMain) freedOnMain->store(std::this_thread::get_id() == main);
    }
  };
  auto freedOnMain = std::make_shared<std::atomic<bool>>(false);
  std::optional<JobState> state;
  int ended = 0;
  spawn([&]() -> Task<> {
    auto job = [gate, freedOnMain, main = std::this_thread::get_id()] {
      gate->wait();
      return Witness(freedOnMain, main);
    };
    auto outcome = co_await onOwnThread(std::move(job), 5ms, [&] { ++ended; });
    state = outcome.state;
    EXPECT_FALSE(outcome.value);
  });
  ASSERT_TRUE(iterateUntil([&] { return state.has_value(); }));
  EXPECT_EQ(*state, JobState::timedOut);
  EXPECT_EQ(ended, 0);  // the thread is still busy

  gate->release();
  ASSERT_TRUE(iterateUntil([&] { return ended == 1; }));
  // The flag starts false and is read as soon as `ended` is 1, so the late value must be destroyed
  // by then, and on the main thread.
  EXPECT_TRUE(freedOnMain->load());
}

}  // namespace
}  // namespace vennic
