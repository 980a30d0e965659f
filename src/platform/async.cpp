#include "platform/async.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vennic {

// ---- cancellation ---------------------------------------------------------------------------

struct CancellationToken::State {
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::uint64_t nextId = 1;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
  GCancellable* cancellable = nullptr;

  ~State() {
    if (cancellable) g_object_unref(cancellable);
  }
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() {
  std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
  GCancellable* cancellable = nullptr;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled.exchange(true)) return;
    callbacks.swap(state_->callbacks);
    if (state_->cancellable) cancellable = G_CANCELLABLE(g_object_ref(state_->cancellable));
  }
  // Outside the lock: a callback may register or remove others.
  for (auto& [id, callback] : callbacks) callback();
  if (cancellable) {
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
  }
}

bool CancellationToken::isCancelled() const noexcept { return state_->cancelled.load(); }

GCancellable* CancellationToken::cancellable() const {
  std::lock_guard lock(state_->mutex);
  if (!state_->cancellable) {
    state_->cancellable = g_cancellable_new();
    if (state_->cancelled.load()) g_cancellable_cancel(state_->cancellable);
  }
  return state_->cancellable;
}

std::uint64_t CancellationToken::onCancel(std::function<void()> callback) const {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->cancelled.load()) {
      std::uint64_t id = state_->nextId++;
      state_->callbacks.emplace_back(id, std::move(callback));
      return id;
    }
  }
  callback();
  return 0;
}

void CancellationToken::removeOnCancel(std::uint64_t id) const {
  if (id == 0) return;
  std::lock_guard lock(state_->mutex);
  auto& callbacks = state_->callbacks;
  callbacks.erase(std::remove_if(callbacks.begin(), callbacks.end(),
                                 [id](const auto& entry) { return entry.first == id; }),
                  callbacks.end());
}

namespace detail {

// ---- main-thread resumption -----------------------------------------------------------------

namespace {

gboolean resumeHandle(gpointer data) {
  std::coroutine_handle<>::from_address(data).resume();
  return G_SOURCE_REMOVE;
}

// A GLib interval in whole milliseconds, clamped to what a guint holds.
guint intervalOf(std::chrono::milliseconds delay) {
  auto count = std::max<std::chrono::milliseconds::rep>(delay.count(), 0);
  return static_cast<guint>(std::min<std::chrono::milliseconds::rep>(count, std::numeric_limits<guint>::max()));
}

}  // namespace

void resumeOnMain(std::coroutine_handle<> handle) {
  // An explicit source on the global default context, never g_main_context_invoke: from a pool
  // thread that one may acquire an idle default context and run the coroutine right there.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, resumeHandle, handle.address(), nullptr);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

// ---- worker pool ----------------------------------------------------------------------------

namespace {

// Worker threads, started as needed up to a limit, fed from one queue. Our own rather than
// GThreadPool so that every hand-over is a C++ lock that race checkers can follow.
class WorkerPool {
 public:
  static WorkerPool& shared() {
    // Never destroyed: idle workers wait on it until the process ends.
    static WorkerPool* const pool = new WorkerPool();
    return *pool;
  }

  void push(void (*run)(void*), void* data) {
    bool noWorker = false;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({run, data});
      if (queue_.size() > idle_ && threads_ < maxThreads_) {
        // Counted only once it exists, so a thread that could not be made stands in for none.
        if (startThread()) {
          ++threads_;
        } else if (threads_ == 0) {
          queue_.pop_back();
          noWorker = true;
        }
      }
    }
    if (noWorker) {
      // No thread would ever take the job: it runs here, holding up the caller, rather than never.
      run(data);
      return;
    }
    ready_.notify_one();
  }

 private:
  struct Job {
    void (*run)(void*);
    void* data;
  };

  // Enough threads to keep every core busy with parsing, and at least two so that one slow disk
  // read does not hold up the rest.
  WorkerPool() : maxThreads_(std::max(2u, g_get_num_processors())) {}

  // Starts one more worker; false (logged) when the system has no thread to give.
  bool startThread() {
    try {
      std::thread(&WorkerPool::work, this).detach();
      return true;
    } catch (const std::system_error& error) {
      g_warning("Cannot start a worker thread: %s", error.what());
      return false;
    }
  }

  void work() {
    pthread_setname_np(pthread_self(), "vennic-worker");
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return !queue_.empty(); });
      --idle_;
      Job job = queue_.front();
      queue_.pop_front();
      lock.unlock();
      job.run(job.data);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> queue_;
  std::size_t idle_ = 0;
  unsigned threads_ = 0;
  const unsigned maxThreads_;
};

}  // namespace

void runOnWorker(void (*job)(void*), void* data) { WorkerPool::shared().push(job, data); }

// ---- timers ---------------------------------------------------------------------------------

void resumeAfter(std::chrono::milliseconds delay, std::coroutine_handle<> handle) {
  // GLib timeouts run on the monotonic clock, so a changed wall clock does not stretch a sleep.
  g_timeout_add_full(G_PRIORITY_DEFAULT, intervalOf(delay), resumeHandle, handle.address(), nullptr);
}

namespace {

// One cancellable sleep: whichever of the timer and the cancellation comes first resumes the
// coroutine; the other finds it already woken. Touched only on the main thread.
struct Sleep {
  std::coroutine_handle<> handle;
  CancellationToken token;
  guint timer = 0;
  std::uint64_t cancelRegistration = 0;
  bool woken = false;
};

void wake(const std::shared_ptr<Sleep>& sleep) {
  if (sleep->woken) return;
  sleep->woken = true;
  if (sleep->timer != 0) g_source_remove(sleep->timer);
  sleep->timer = 0;
  sleep->token.removeOnCancel(sleep->cancelRegistration);
  sleep->handle.resume();
}

void dropSleep(gpointer data) { delete static_cast<std::shared_ptr<Sleep>*>(data); }

gboolean sleepTimerFired(gpointer data) {
  auto sleep = *static_cast<std::shared_ptr<Sleep>*>(data);
  sleep->timer = 0;  // this source ends by returning G_SOURCE_REMOVE
  wake(sleep);
  return G_SOURCE_REMOVE;
}

gboolean sleepCancelled(gpointer data) {
  auto sleep = *static_cast<std::shared_ptr<Sleep>*>(data);
  wake(sleep);
  return G_SOURCE_REMOVE;
}

}  // namespace

void resumeAfter(std::chrono::milliseconds delay, std::coroutine_handle<> handle, const CancellationToken& token) {
  auto sleep = std::make_shared<Sleep>();
  sleep->handle = handle;
  sleep->token = token;
  sleep->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, intervalOf(delay), sleepTimerFired,
                                    new std::shared_ptr<Sleep>(sleep), dropSleep);
  // The token may be cancelled on any thread: hop to the main loop before waking.
  std::weak_ptr<Sleep> weak = sleep;
  sleep->cancelRegistration = token.onCancel([weak] {
    if (auto strong = weak.lock()) {
      g_idle_add_full(G_PRIORITY_DEFAULT, sleepCancelled, new std::shared_ptr<Sleep>(std::move(strong)),
                      dropSleep);
    }
  });
}

}  // namespace detail
}  // namespace vennic
