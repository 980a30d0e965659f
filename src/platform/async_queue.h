#pragma once

#include <glib.h>

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

namespace vennic {

// Values handed from callbacks to one waiting coroutine, in the order they were pushed; copies
// share one queue. A push never runs the waiter inside it: the waiter resumes from the main loop,
// so whoever pushes may go on touching its own state, and the waiter may destroy that owner once it
// runs. A coroutine destroyed while it waits is simply forgotten. Main thread only.
//
//   AsyncQueue<int> answers;
//   ...  answers.push(42);                 // in a GIO callback
//   int answer = co_await answers.pop();   // in a coroutine
template <typename T>
class AsyncQueue {
 public:
  AsyncQueue() : state_(std::make_shared<State>()) {}

  // Takes what makes a T (a T itself, or an alternative of a Result).
  template <typename V>
  void push(V&& value) {
    state_->values.emplace_back(std::forward<V>(value));
    if (state_->waiter && !state_->scheduled) {
      state_->scheduled = true;
      g_idle_add_full(G_PRIORITY_DEFAULT, &AsyncQueue::resumeWaiter, new std::shared_ptr<State>(state_),
                      &AsyncQueue::dropState);
    }
  }

  bool empty() const { return state_->values.empty(); }

  // co_await queue.pop(): the oldest value, after waiting for one when there is none yet.
  auto pop() {
    struct Awaiter {
      std::shared_ptr<State> state;
      std::coroutine_handle<> handle{};

      Awaiter(std::shared_ptr<State> s) : state(std::move(s)) {}
      Awaiter(Awaiter&& other) noexcept
          : state(std::move(other.state)), handle(std::exchange(other.handle, {})) {}
      Awaiter(const Awaiter&) = delete;
      Awaiter& operator=(const Awaiter&) = delete;
      Awaiter& operator=(Awaiter&&) = delete;
      ~Awaiter() {
        // The waiting frame is going away: nobody is left to resume.
        if (state && handle && state->waiter == handle) state->waiter = {};
      }

      bool await_ready() const noexcept { return !state->values.empty(); }
      void await_suspend(std::coroutine_handle<> awaiting) {
        handle = awaiting;
        state->waiter = awaiting;
      }
      T await_resume() {
        handle = {};
        T value = std::move(state->values.front());
        state->values.pop_front();
        return value;
      }
    };
    return Awaiter(state_);
  }

 private:
  struct State {
    std::deque<T> values;
    std::coroutine_handle<> waiter{};
    bool scheduled = false;
  };

  static gboolean resumeWaiter(gpointer data) {
    std::shared_ptr<State> state = *static_cast<std::shared_ptr<State>*>(data);
    state->scheduled = false;
    if (state->waiter && !state->values.empty()) std::exchange(state->waiter, {}).resume();
    return G_SOURCE_REMOVE;
  }
  static void dropState(gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); }

  std::shared_ptr<State> state_;
};

}  // namespace vennic
