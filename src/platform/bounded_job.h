#pragma once

// A job on a thread of its own, awaited for a bounded time.
//
//   auto job = [folder] { return readEverything(folder); };
//   auto outcome = co_await onOwnThread(std::move(job), std::chrono::minutes(2), [this] { stuck_ = false; });
//   if (outcome.state == JobState::timedOut) ...
//
// A file system call on a dead network mount (a hard NFS mount, SMB, FUSE) can block for ever.
// Such a job must neither hold the awaiting coroutine for ever nor take a thread from the shared
// worker pool, so it runs on a thread started for it, and the coroutine resumes on the main thread
// either with its result or, once `limit` has passed, without it. A late result is discarded on the
// main thread, and `ended`, when given, is called there once the job has returned at last (or at once
// after a result that came in time), so the owner knows when the thread is free again.
//
// The job and everything it captures are destroyed on the main thread, never on the job's thread:
// a capture that shares parts with main-thread state can then never be the last to let go of one.

#include <glib.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace vennic {

enum class JobState { finished, timedOut, notStarted };

template <typename R>
struct JobOutcome {
  JobState state = JobState::notStarted;
  std::optional<R> value;  // set when finished
};

namespace detail {

// Calls `callback` on the default main context; safe from any thread.
void onMainContext(std::function<void()> callback);
// Calls `callback` on the default main context after `limit` of monotonic time; gives the source id.
unsigned onMainContextAfter(std::chrono::milliseconds limit, std::function<void()> callback);
void removeMainContextSource(unsigned source);

template <typename Job, typename R>
struct BoundedJob {
  explicit BoundedJob(Job job) : job(std::move(job)) {}
  Job job;
  std::optional<R> result;           // written by the job's thread before it posts
  std::coroutine_handle<> awaiting;  // the rest: main thread only
  bool started = false;
  bool finished = false;
  bool resumed = false;
  unsigned timer = 0;
  std::function<void()> ended;

  void resumeOnce() {
    if (resumed) return;
    resumed = true;
    awaiting.resume();
  }
};

}  // namespace detail

template <typename F>
  requires std::invocable<std::decay_t<F>&> && (!std::is_void_v<std::invoke_result_t<std::decay_t<F>&>>)
auto onOwnThread(F&& job, std::chrono::milliseconds limit, std::function<void()> ended = {}) {
  using Job = std::decay_t<F>;
  using R = std::invoke_result_t<Job&>;
  using State = detail::BoundedJob<Job, R>;
  struct Awaiter {
    std::shared_ptr<State> state;
    std::chrono::milliseconds limit;

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
      state->awaiting = handle;
      try {
        std::thread([running = state]() mutable {
          running->result.emplace(running->job());
          // This thread's only hold goes to the main loop with the news, so the job, its captures
          // and its result are freed there.
          detail::onMainContext([done = std::move(running)] {
            done->finished = true;
            if (done->timer != 0) detail::removeMainContextSource(done->timer);
            done->timer = 0;
            if (done->ended) done->ended();
            if (done->resumed) {
              done->result.reset();  // late: nobody waits for it any more
              return;
            }
            done->resumeOnce();
          });
        }).detach();
      } catch (const std::system_error&) {
        if (state->ended) state->ended();
        return false;  // resume at once: the job never started
      }
      state->started = true;
      std::weak_ptr<State> weak = state;
      state->timer = detail::onMainContextAfter(limit, [weak] {
        if (auto s = weak.lock()) {
          s->timer = 0;
          s->resumeOnce();
        }
      });
      return true;
    }
    JobOutcome<R> await_resume() {
      JobOutcome<R> out;
      if (!state->started) {
        out.state = JobState::notStarted;
      } else if (state->finished) {
        out.state = JobState::finished;
        if (state->result) out.value.emplace(std::move(*state->result));
      } else {
        out.state = JobState::timedOut;
      }
      return out;
    }
  };
  auto state = std::make_shared<State>(std::forward<F>(job));
  state->ended = std::move(ended);
  return Awaiter{std::move(state), limit};
}

}  // namespace vennic
