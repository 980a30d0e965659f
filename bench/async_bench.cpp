#include "platform/async.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using vennic::Task;

// What one hop to a worker and back costs the main loop.
void BM_onWorkerRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    int value = vennic::runUntilComplete([]() -> Task<int> { co_return co_await vennic::onWorker([] { return 7; }); }());
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_onWorkerRoundTrip);

// A yield through the loop, as a task that lets pending events run first.
void BM_sleepZeroYield(benchmark::State& state) {
  for (auto _ : state) {
    vennic::runUntilComplete([]() -> Task<> { co_await vennic::sleepFor(std::chrono::milliseconds(0)); }());
  }
}
BENCHMARK(BM_sleepZeroYield);

// Awaiting a task that completes without suspending: the cost of the coroutine machinery alone.
Task<int> ready(int n) { co_return n; }
void BM_awaitReadyTasks(benchmark::State& state) {
  for (auto _ : state) {
    int total = vennic::runUntilComplete([]() -> Task<int> {
      int sum = 0;
      for (int i = 0; i < 1000; ++i) sum += co_await ready(i);
      co_return sum;
    }());
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_awaitReadyTasks);

}  // namespace

BENCHMARK_MAIN();
