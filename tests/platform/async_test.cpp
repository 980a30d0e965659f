/*
 * Tests coroutines that run on GLib's default main context. A task does nothing until it is
 * awaited, spawned or passed to runUntilComplete(); sleeps, worker jobs and GIO calls suspend it,
 * and the loop resumes it on the main thread. The tests therefore start some work, turn the loop,
 * then look at a log, a flag or a thread id to see when and where the code ran. drainPending()
 * turns the loop for what is already due, runUntilComplete() where time has to pass.
 */
#include "platform/async.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace vennic {
namespace {

// Runs whatever is already due on the default context, without waiting for timers.
void drainPending(int rounds = 100) {
  for (int i = 0; i < rounds; ++i) g_main_context_iteration(nullptr, FALSE);
}

Task<int> answer(std::vector<std::string>& log) {
  log.push_back("answer");
  co_return 42;
}

Task<int> sumOfTwo(std::vector<std::string>& log) {
  log.push_back("sum starts");
  int a = co_await answer(log);
  co_await sleepFor(0ms);
  int b = co_await answer(log);
  log.push_back("sum ends");
  co_return a + b;
}

TEST(AsyncTest, tasksAreLazyAndRunInOrderWhenAwaited) {
  std::vector<std::string> log;
  {
    auto never = sumOfTwo(log);  // destroyed unstarted: nothing runs, nothing leaks
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(runUntilComplete(sumOfTwo(log)), 84);
  EXPECT_EQ(log, (std::vector<std::string>{"sum starts", "answer", "answer", "sum ends"}));
}

TEST(AsyncTest, spawnRunsAtOnceUpToFirstSuspensionAndFreesItsFrame) {
  std::vector<std::string> log;
  auto marker = std::make_shared<int>(0);
  std::weak_ptr<int> watch = marker;
  // spawn() gets the lambda itself, not the task it makes: captures live in the lambda object, so
  // something must keep that object until the coroutine ends. `marker` is moved in, which leaves
  // `watch` to tell when both are freed.
  spawn([&log, marker = std::move(marker)]() -> Task<> {
    log.push_back("started");
    co_await sleepFor(0ms);
    log.push_back("resumed");
  });
  // sleepFor(0) still goes through the loop.
  EXPECT_EQ(log, std::vector<std::string>{"started"});
  EXPECT_FALSE(watch.expired());
  drainPending();
  EXPECT_EQ(log, (std::vector<std::string>{"started", "resumed"}));
  EXPECT_TRUE(watch.expired()) << "the spawned frame and its captures outlived the task";
}

TEST(AsyncTest, shorterSleepsWakeFirst) {
  std::vector<int> woke;
  auto sleeper = [&woke](int ms) -> Task<> {
    co_await sleepFor(std::chrono::milliseconds(ms));
    woke.push_back(ms);
  };
  spawn(sleeper(60));
  spawn(sleeper(5));
  // The longest sleep is the one waited for, so the other two have ended when it returns. They
  // start as 60, 5 and wake as 5, 60.
  runUntilComplete(sleeper(120));
  EXPECT_EQ(woke, (std::vector<int>{5, 60, 120}));
}

TEST(AsyncTest, workerJobsRunOffTheMainThreadAndResumeOnIt) {
  const auto mainThread = std::this_thread::get_id();
  auto task = [mainThread]() -> Task<std::string> {
    auto jobThread = co_await onWorker([] { return std::this_thread::get_id(); });
    EXPECT_NE(jobThread, mainThread);
    EXPECT_EQ(std::this_thread::get_id(), mainThread);
    // Move-only results and jobs with no result both come back.
    auto owned = co_await onWorker([] { return std::make_unique<std::string>("parsed"); });
    bool ran = false;
    co_await onWorker([&ran] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(std::this_thread::get_id(), mainThread);
    co_return *owned;
  };
  EXPECT_EQ(runUntilComplete(task()), "parsed");
}

TEST(AsyncTest, releaseOnWorkerDestroysTheValueOffTheCallersThread) {
  // Tells its thread when the last of its copies goes.
  struct Telling {
    std::shared_ptr<std::promise<std::thread::id>> told;
    ~Telling() {
      if (told) told->set_value(std::this_thread::get_id());
    }
  };
  auto told = std::make_shared<std::promise<std::thread::id>>();
  std::future<std::thread::id> where = told->get_future();
  auto value = std::make_shared<const Telling>(told);
  told.reset();
  // The move matters: a copy kept here would hold the value alive, and the wait below would run
  // out after 30 s.
  releaseOnWorker(std::move(value));
  ASSERT_EQ(where.wait_for(30s), std::future_status::ready);
  EXPECT_NE(where.get(), std::this_thread::get_id());
}

TEST(AsyncTest, manyWorkerJobsAllComeBack) {
  auto task = []() -> Task<int> {
    std::vector<Task<int>> jobs;
    for (int i = 0; i < 64; ++i) {
      // The index is a parameter, which the coroutine's frame copies. A capture would sit in a
      // temporary lambda, gone before the lazy task first runs.
      jobs.push_back([](int n) -> Task<int> { co_return co_await onWorker([n] { return n * n; }); }(i));
    }
    int total = 0;
    for (auto& job : jobs) total += co_await job;
    co_return total;
  };
  EXPECT_EQ(runUntilComplete(task()), 85344);  // sum of squares 0..63
}

// When the system gives no thread, the job still runs (on the caller's thread) and the failure is
// logged; the pool counts only threads it made, so it starts them again once it can.
void runWithoutThreadsThenWithThem() {
  // The usual attributes are saved first, so that the second half can make threads again. The
  // default set below applies to threads made later without attributes of their own, as
  // std::thread makes them.
  pthread_attr_t usual;
  pthread_getattr_default_np(&usual);
  pthread_attr_t impossible;
  pthread_attr_init(&impossible);
  pthread_attr_setstacksize(&impossible, std::size_t{1} << 50);  // no address space holds this
  pthread_setattr_default_np(&impossible);
  const auto mainThread = std::this_thread::get_id();
  auto job = [] { return std::this_thread::get_id(); };
  auto inPlace = [&]() -> Task<bool> {
    bool allHere = true;
    // On 8 cores this is 10 jobs, more than one per core: if failed starts were counted as
    // threads, a pool of one thread per core would look full and the later job would find no
    // worker.
    for (unsigned i = 0; i < std::thread::hardware_concurrency() + 2; ++i) {
      const auto ranOn = co_await onWorker(job);
      if (ranOn != mainThread) allHere = false;
    }
    co_return allHere;
  };
  const bool ranHere = runUntilComplete(inPlace());
  pthread_setattr_default_np(&usual);
  auto offThread = [&]() -> Task<bool> {
    const auto ranOn = co_await onWorker(job);
    co_return ranOn != mainThread;
  };
  const bool ranOnWorker = runUntilComplete(offThread());
  std::_Exit(ranHere && ranOnWorker ? 0 : 1);
}

TEST(AsyncTest, aWorkerThatCannotStartIsReportedAndItsJobStillRuns) {
  // A process of its own, whose pool has not made a thread yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runWithoutThreadsThenWithThem(), ::testing::ExitedWithCode(0), "Cannot start a worker thread");
}

TEST(AsyncTest, cancellingWakesASleepEarly) {
  struct Case {
    const char* name;
    bool fromWorker;
  };
  for (Case c : {Case{"main thread", false}, Case{"worker thread", true}}) {
    SCOPED_TRACE(c.name);
    CancellationToken token;
    bool done = false;
    spawn([&done, token]() -> Task<> {
      co_await sleepFor(std::chrono::hours(1), token);
      EXPECT_TRUE(token.isCancelled());
      done = true;
    });
    drainPending();
    EXPECT_FALSE(done);
    if (c.fromWorker) {
      std::thread([token]() mutable { token.cancel(); }).join();
    } else {
      token.cancel();
    }
    EXPECT_FALSE(done) << "a cancelled sleep must resume through the loop, not inside cancel()";
    drainPending();
    EXPECT_TRUE(done);
  }
}

TEST(AsyncTest, cancelledTokenSkipsTheSleepAndCancelsItsCancellable) {
  CancellationToken token;
  // Copies share one state, so cancelling `copy` cancels `token`. The count of 1 follows: the
  // first cancel() adds 1, the removed callback would have added 100, and the second cancel() adds
  // nothing.
  CancellationToken copy = token;
  GCancellable* before = token.cancellable();
  int callbacks = 0;
  auto id = token.onCancel([&callbacks] { ++callbacks; });
  auto removed = token.onCancel([&callbacks] { callbacks += 100; });
  token.removeOnCancel(removed);
  copy.cancel();
  copy.cancel();
  EXPECT_TRUE(token.isCancelled());
  EXPECT_EQ(callbacks, 1);
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(g_cancellable_is_cancelled(before));
  // On a cancelled token the callback runs at once, taking the count to 2, and the id is 0, as
  // nothing is left to remove.
  EXPECT_EQ(token.onCancel([&callbacks] { ++callbacks; }), 0u);
  EXPECT_EQ(callbacks, 2);

  CancellationToken late;
  late.cancel();
  EXPECT_TRUE(g_cancellable_is_cancelled(late.cancellable())) << "made after cancel() yet not cancelled";

  bool done = false;
  spawn([&done, late]() -> Task<> {
    co_await sleepFor(std::chrono::hours(1), late);
    done = true;
  });
  // True with no turn of the loop, as the sleep does not suspend at all; a sleep cancelled midway
  // resumes through the loop instead.
  EXPECT_TRUE(done);
}

class Owner {
 public:
  explicit Owner(int& touched) : touched_(touched) {}
  Task<> work(bool& left) {
    // Taken before the first wait, while the object is certain to exist. After the wait, the guard
    // must be asked before a member is touched; `left` refers to a variable outside the object, so
    // it may still be written.
    auto guard = lifetime_.guard();
    co_await sleepFor(1ms);
    if (!guard.alive()) {
      left = true;
      co_return;
    }
    ++touched_;
  }

 private:
  int& touched_;
  Lifetime lifetime_;
};

TEST(AsyncTest, destroyedOwnerIsNotTouchedAfterResumption) {
  int touched = 0;
  bool left = false;
  auto owner = std::make_unique<Owner>(touched);
  // Runs up to the 1 ms sleep; the owner then goes while its coroutine is suspended, and the 20 ms
  // below let it resume.
  spawn(owner->work(left));
  owner.reset();
  runUntilComplete([]() -> Task<> { co_await sleepFor(20ms); }());
  EXPECT_TRUE(left);
  EXPECT_EQ(touched, 0);

  Owner living(touched);
  bool livingLeft = false;
  runUntilComplete(living.work(livingLeft));
  EXPECT_FALSE(livingLeft);
  EXPECT_EQ(touched, 1);
}

TEST(AsyncTest, gioCallsResumeWithTheirResult) {
  GFile* folder = g_file_new_for_path(VENNIC_TEST_OUTPUT);
  auto query = [folder](GCancellable* cancellable) -> Task<std::string> {
    // The start function has to pass on both `callback` and `data`, by which the result finds its
    // way back to this coroutine.
    auto result = co_await gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
      g_file_query_info_async(folder, G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE,
                              G_PRIORITY_DEFAULT, cancellable, callback, data);
    });
    GError* error = nullptr;
    GFileInfo* info = g_file_query_info_finish(folder, result, &error);
    if (!info) {
      std::string message = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? "cancelled" : error->message;
      g_error_free(error);
      co_return message;
    }
    bool isFolder = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
    g_object_unref(info);
    co_return isFolder ? "folder" : "other";
  };
  EXPECT_EQ(runUntilComplete(query(nullptr)), "folder");
  CancellationToken token;
  token.cancel();
  EXPECT_EQ(runUntilComplete(query(token.cancellable())), "cancelled");
  g_object_unref(folder);
}

TEST(AsyncTest, gioCallThatCompletesInsideItsStartStillResumes) {
  auto task = []() -> Task<bool> {
    GTask* finished = g_task_new(nullptr, nullptr, nullptr, nullptr);
    // Calls back before the start function has returned, so the result is there before the
    // coroutine has gone to wait.
    auto result = co_await gioAsync([finished](GAsyncReadyCallback callback, gpointer data) {
      callback(nullptr, G_ASYNC_RESULT(finished), data);
    });
    bool same = result.get() == G_ASYNC_RESULT(finished);
    // Completes the task before its last reference goes, as GLib complains of a GTask freed
    // without a return.
    g_task_return_boolean(finished, TRUE);
    g_object_unref(finished);
    co_return same;
  };
  EXPECT_TRUE(runUntilComplete(task()));
}

}  // namespace
}  // namespace vennic
