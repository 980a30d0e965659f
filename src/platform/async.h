#pragma once

// Coroutines on the GLib main loop.
//
// All program state lives on the main thread, the one that runs the default GLib main context.
// Work that must not block it (downloading, parsing, extraction, disk reads) is written as a
// coroutine returning Task<T> that awaits the helpers below and is resumed on the main thread:
//
//   Task<Result<Parsed, FeedError>> Refresher::refresh(Url url) {
//     auto guard = lifetime_.guard();                        // see Lifetime below
//     auto bytes = co_await download(url, token_);           // a GIO call through gioAsync
//     if (!guard.alive() || token_.isCancelled()) co_return FeedError::cancelled;
//     auto job = [b = std::move(bytes)] { return parse(b); };
//     auto parsed = co_await onWorker(std::move(job));
//     if (!guard.alive()) co_return FeedError::cancelled;
//     store_.merge(parsed);                                  // main thread again
//     co_return parsed;
//   }
//
//   spawn(refresher.refreshAll());   // from a signal handler: start and forget
//
// Rules of the road:
// - Name a job before awaiting it (`auto job = ...; co_await onWorker(std::move(job));`). GCC 12
//   destroys some temporaries written inside a co_await expression twice: a lambda that captures
//   a non-trivial value by copy, or a braced awaiter. Lambdas capturing only references are safe.
// - Task is lazy: nothing runs until the task is awaited or spawned. A spawned task runs at once,
//   on the calling thread, up to its first suspension; its frame frees itself when it ends.
// - Exceptions are never used to report failure. One escaping a coroutine ends the program.
// - A job handed to onWorker runs on a pool thread. It must not touch main-thread state (models,
//   widgets, the store, signals): give it copies or immutable snapshots and let it return a value.
//   It must not wait for the main thread either: results come back only through the main loop.
// - After every co_await the owner of the coroutine may have been destroyed (a window closed while a
//   download ran). A member coroutine holds `lifetime_.guard()` and checks `guard.alive()` after
//   each suspension before it touches `this`; owners declare `Lifetime lifetime_;` as their last
//   member so it dies first.
// - Cancellation is cooperative: a task checks its CancellationToken at its checkpoints (after each
//   suspension, between items of a long loop). GIO calls take token.cancellable(); a sleep given
//   the token wakes early when it is cancelled.
// - Do not spawn a lambda coroutine whose captures must outlive the call: the closure is a
//   temporary. Use spawn(callable) instead, which keeps the callable alive in the frame:
//     spawn([this, url] () -> Task<> { co_await fetch(url); });

#include <gio/gio.h>

#include <atomic>
#include <cassert>
#include <chrono>
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vennic {

template <typename T = void>
class Task;

namespace detail {

struct PromiseBase {
  std::coroutine_handle<> continuation;
  bool detached = false;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept {
      PromiseBase& promise = self.promise();
      if (promise.detached) {
        // Nobody holds a spawned task: its frame goes with its end.
        self.destroy();
        return std::noop_coroutine();
      }
      if (promise.continuation) return promise.continuation;
      return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };

  std::suspend_always initial_suspend() const noexcept { return {}; }
  FinalAwaiter final_suspend() const noexcept { return {}; }
  [[noreturn]] void unhandled_exception() const noexcept { std::terminate(); }
};

template <typename T>
struct Promise : PromiseBase {
  std::optional<T> value;

  Task<T> get_return_object() noexcept;
  template <typename U>
    requires std::constructible_from<T, U&&>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() const noexcept {}
};

}  // namespace detail

// A lazy coroutine producing a T (or nothing). Move-only; awaiting it runs it to its end and
// gives its value. Destroying a task that never started frees its frame without running it.
template <typename T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const noexcept { return static_cast<bool>(handle_); }
  bool done() const noexcept { return handle_ && handle_.done(); }

  auto operator co_await() noexcept {
    struct Awaiter {
      Handle handle;
      bool await_ready() const noexcept { return !handle || handle.done(); }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        handle.promise().continuation = awaiting;
        return handle;
      }
      T await_resume() {
        assert(handle && "awaiting an empty or moved-from Task");
        if constexpr (!std::is_void_v<T>) return std::move(*handle.promise().value);
      }
    };
    return Awaiter{handle_};
  }

  // Gives up ownership of the frame (used by spawn).
  Handle release() noexcept { return std::exchange(handle_, {}); }

 private:
  friend struct detail::Promise<T>;
  explicit Task(Handle handle) noexcept : handle_(handle) {}
  void reset() noexcept {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

namespace detail {
template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

// Starts a task detached, at once, on the calling (main) thread. Its frame frees itself at its end.
inline void spawn(Task<void> task) {
  auto handle = task.release();
  if (!handle) return;
  handle.promise().detached = true;
  handle.resume();
}

namespace detail {
template <typename F>
Task<void> runOwned(F callable) {
  // `callable` is a parameter, so it lives in this frame for as long as the task it made.
  co_await std::invoke(callable);
}
}  // namespace detail

// Starts the task that `callable()` returns, keeping the callable (and its captures) alive until
// that task ends.
template <typename F>
  requires std::invocable<F&> && std::same_as<std::invoke_result_t<F&>, Task<void>>
void spawn(F callable) {
  spawn(detail::runOwned(std::move(callable)));
}

// A cooperative cancellation flag shared by its copies. Cancelling is safe from any thread; the
// flag is read with isCancelled() at a task's checkpoints. A cancelled token stays cancelled: an
// owner that restarts its work assigns itself a fresh token and hands that to the new task.
class CancellationToken {
 public:
  CancellationToken();

  void cancel();
  bool isCancelled() const noexcept;

  // A GCancellable cancelled together with this token, for GIO and libsoup calls. Owned by the
  // token; valid while any copy of it lives.
  GCancellable* cancellable() const;

  // Runs `callback` once when the token is cancelled, on the thread that cancels it (at once if it
  // already is). Returns an id for removeOnCancel; 0 when it ran at once.
  std::uint64_t onCancel(std::function<void()> callback) const;
  void removeOnCancel(std::uint64_t id) const;

  bool operator==(const CancellationToken& other) const noexcept { return state_ == other.state_; }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class LifetimeGuard;

// Held by an object whose coroutines capture `this`. When the object is destroyed, every guard taken
// from it reports not alive, so a coroutine resumed later leaves without touching the dead object.
// Neither copyable nor movable: a guard belongs to one object at one address.
class Lifetime {
 public:
  Lifetime() : token_(std::make_shared<char>(0)) {}
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  LifetimeGuard guard() const noexcept;

 private:
  std::shared_ptr<char> token_;
};

class LifetimeGuard {
 public:
  LifetimeGuard() = default;
  bool alive() const noexcept { return !token_.expired(); }
  explicit operator bool() const noexcept { return alive(); }

 private:
  friend class Lifetime;
  explicit LifetimeGuard(std::weak_ptr<char> token) : token_(std::move(token)) {}
  std::weak_ptr<char> token_;
};

inline LifetimeGuard Lifetime::guard() const noexcept { return LifetimeGuard(token_); }

namespace detail {
// Resumes `handle` from the default main context at default priority. Safe from any thread.
void resumeOnMain(std::coroutine_handle<> handle);
// Runs job(data) on a pool thread.
void runOnWorker(void (*job)(void*), void* data);
// Resumes `handle` after `delay` from the default main context.
void resumeAfter(std::chrono::milliseconds delay, std::coroutine_handle<> handle);
// As resumeAfter, but early when `token` is cancelled.
void resumeAfter(std::chrono::milliseconds delay, std::coroutine_handle<> handle, const CancellationToken& token);
}  // namespace detail

// co_await onWorker(job): runs job() on a pool thread and resumes the awaiting coroutine on the main
// thread with job's result. The job must not touch main-thread state.
template <typename F>
  requires std::invocable<std::decay_t<F>&>
auto onWorker(F&& job) {
  using Job = std::decay_t<F>;
  using R = std::invoke_result_t<Job&>;
  struct Awaiter {
    Job job;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
    std::coroutine_handle<> awaiting{};
    // The result reaches the main thread through GLib's own locks; this flag makes that hand-over
    // visible to race checkers, which cannot see inside GLib.
    std::atomic<bool> finished{false};

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
      awaiting = handle;
      detail::runOnWorker(&Awaiter::run, this);
    }
    static void run(void* data) {
      auto* self = static_cast<Awaiter*>(data);
      if constexpr (std::is_void_v<R>) {
        self->job();
      } else {
        self->result.emplace(self->job());
      }
      std::coroutine_handle<> awaiting = self->awaiting;
      self->finished.store(true, std::memory_order_release);
      // Once posted, the main thread may resume and free this awaiter: touch nothing after.
      detail::resumeOnMain(awaiting);
    }
    R await_resume() {
      (void)finished.load(std::memory_order_acquire);
      if constexpr (!std::is_void_v<R>) return std::move(*result);
    }
  };
  return Awaiter{std::forward<F>(job)};
}

// Destroys `value` on a pool thread: for a large structure that nothing else can reach any more,
// whose freeing would hold up the main thread for milliseconds.
template <typename T>
void releaseOnWorker(T value) {
  detail::runOnWorker([](void* data) { delete static_cast<T*>(data); }, new T(std::move(value)));
}

// co_await sleepFor(d): resumes after `d` of monotonic time, through the main loop. A zero delay
// still lets the loop run everything already pending first.
inline auto sleepFor(std::chrono::milliseconds delay) {
  struct Awaiter {
    std::chrono::milliseconds delay;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { detail::resumeAfter(delay, handle); }
    void await_resume() const noexcept {}
  };
  return Awaiter{delay};
}

// As sleepFor(delay), but wakes early (still through the main loop) when `token` is cancelled, and
// does not sleep at all if it already is. The caller checks the token afterwards.
inline auto sleepFor(std::chrono::milliseconds delay, CancellationToken token) {
  struct Awaiter {
    std::chrono::milliseconds delay;
    CancellationToken token;
    bool await_ready() const noexcept { return token.isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle) { detail::resumeAfter(delay, handle, token); }
    void await_resume() const noexcept {}
  };
  return Awaiter{delay, std::move(token)};
}

// A GAsyncResult with a reference held, converting to the plain pointer that *_finish calls take.
class AsyncResultRef {
 public:
  explicit AsyncResultRef(GAsyncResult* result) noexcept : result_(result) {}
  AsyncResultRef(AsyncResultRef&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
  AsyncResultRef& operator=(AsyncResultRef&& other) noexcept {
    std::swap(result_, other.result_);
    return *this;
  }
  AsyncResultRef(const AsyncResultRef&) = delete;
  AsyncResultRef& operator=(const AsyncResultRef&) = delete;
  ~AsyncResultRef() {
    if (result_) g_object_unref(result_);
  }
  GAsyncResult* get() const noexcept { return result_; }
  operator GAsyncResult*() const noexcept { return result_; }

 private:
  GAsyncResult* result_;
};

// co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) { g_file_read_async(..., cb, data); })
// starts a GIO-style call and resumes with its result once the call completes on the main context.
// Pass the result straight to the matching *_finish function. Keep it as `auto` to hold it longer.
template <typename Start>
  requires std::invocable<Start&, GAsyncReadyCallback, gpointer>
auto gioAsync(Start&& start) {
  struct Awaiter {
    std::decay_t<Start> start;
    GAsyncResult* result = nullptr;
    std::coroutine_handle<> awaiting{};
    bool suspended = false;

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
      awaiting = handle;
      start(&Awaiter::completed, this);
      // A call that completed inside start() resumes us at once rather than from its own callback.
      suspended = result == nullptr;
      return suspended;
    }
    static void completed(GObject*, GAsyncResult* result, gpointer data) {
      auto* self = static_cast<Awaiter*>(data);
      self->result = G_ASYNC_RESULT(g_object_ref(result));
      if (self->suspended) self->awaiting.resume();
    }
    AsyncResultRef await_resume() noexcept { return AsyncResultRef(std::exchange(result, nullptr)); }
  };
  return Awaiter{std::forward<Start>(start)};
}

namespace detail {
template <typename T>
Task<void> drive(Task<T> task, std::optional<T>* out, bool* done) {
  out->emplace(co_await task);
  *done = true;
}
inline Task<void> drive(Task<void> task, bool* done) {
  co_await task;
  *done = true;
}
}  // namespace detail

// For tests and tools: runs `task`, iterating the default main context until it ends, and gives its
// value. Call on the main thread, never from inside a coroutine.
template <typename T>
T runUntilComplete(Task<T> task) {
  bool done = false;
  if constexpr (std::is_void_v<T>) {
    spawn(detail::drive(std::move(task), &done));
    while (!done) g_main_context_iteration(nullptr, TRUE);
  } else {
    std::optional<T> out;
    spawn(detail::drive(std::move(task), &out, &done));
    while (!done) g_main_context_iteration(nullptr, TRUE);
    return std::move(*out);
  }
}

}  // namespace vennic
