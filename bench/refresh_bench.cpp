// A whole refresh over real HTTP: every subscription downloaded, parsed and merged, the library
// saved after each merge, as the window's refresh does it. The feeds are served by
// bench/refresh_vs_newsboat, which times Newsboat over the same feeds in the same run; alone this
// program has nothing to fetch and says so.
//
//   VENNIC_REFRESH_FEEDS=<file with one feed address a line> refresh_bench
//
// "empty": from a library that holds the subscriptions but no article yet (the first refresh);
// "again": the next refresh, in which no feed changed.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "feeds/feed_client.h"
#include "library/library_json.h"
#include "library/library_store.h"

namespace {

using namespace vennic;

std::vector<Feed> subscriptions() {
  std::vector<Feed> feeds;
  const char* list = std::getenv("VENNIC_REFRESH_FEEDS");
  if (!list) return feeds;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) {
    if (auto url = Url::parse(line)) {
      feeds.push_back(Feed{Uuid::random(), *url, url->host(), TranslationPolicy::automatic});
    }
  }
  return feeds;
}

// A library folder holding the subscriptions and nothing else.
std::string libraryWith(const std::vector<Feed>& feeds) {
  gchar* folder = g_dir_make_tmp("vennic-refresh-bench-XXXXXX", nullptr);
  const std::string directory = folder;
  g_free(folder);
  LibrarySnapshot snapshot{feeds, {}, {}, {}, std::nullopt, std::nullopt, std::nullopt};
  std::ofstream(directory + "/library.json") << LibraryJson::encode(snapshot);
  return directory;
}

void refresh(benchmark::State& state, bool again) {
  const std::vector<Feed> feeds = subscriptions();
  if (feeds.empty()) {
    state.SkipWithError("no feeds: run bench/refresh_vs_newsboat");
    return;
  }
  std::size_t articles = 0, failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string directory = libraryWith(feeds);
    auto store = std::make_unique<LibraryStore>(directory, FeedClient::feedFetch());
    if (again) runUntilComplete(store->refreshAll());
    store->waitForPendingWrite();
    state.ResumeTiming();

    runUntilComplete(store->refreshAll());
    store->waitForPendingWrite();

    state.PauseTiming();
    articles = store->articles().size();
    failures = store->message() ? 1 + std::count(store->message()->begin(), store->message()->end(), '\n') : 0;
    store.reset();
    std::filesystem::remove_all(directory);
    state.ResumeTiming();
  }
  state.counters["feeds"] = static_cast<double>(feeds.size());
  state.counters["articles"] = static_cast<double>(articles);
  state.counters["failed"] = static_cast<double>(failures);
}

void BM_RefreshFromEmptyLibrary(benchmark::State& state) { refresh(state, false); }
BENCHMARK(BM_RefreshFromEmptyLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_RefreshAgainNothingChanged(benchmark::State& state) { refresh(state, true); }
BENCHMARK(BM_RefreshAgainNothingChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
