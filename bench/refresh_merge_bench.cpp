// What one subscription's turn in a refresh costs the main thread in a large library: its feed of
// 100 items, 10 of them new, merged into 20,000 and 50,000 articles (subscriptions of 100 articles,
// 1 KB of HTML each), with the save that ends the merge (the change capture and the hand-over to
// the writer). The aim is one frame, 16 ms, at 20,000 articles.
//
// Also: the same turn while the writer is still busy with the previous save (the first edit then
// copies the article list), and a refresh of every subscription in which no feed changed, whose
// counter of bytes written must stay 0.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "library/digest.h"
#include "library/library_json.h"
#include "library/library_store.h"
#include "synthetic_library.h"

namespace vennic {
namespace {

constexpr int kPerSubscription = 100;
constexpr int kNewPerRefresh = 10;
constexpr double kNewest = 800'000'000.0;

std::string itemHtml(int seed) {
  std::string out = "<p>";
  const char* words[] = {"reader ", "feed/", "\"quoted\" ", "Ünïcode ", "中文 ", "a&amp;b ", "line\n"};
  for (int i = 0; out.size() < 1000; ++i) out += words[(seed + i * 3) % 7];
  return out + "</p>";
}

// The bytes this process has written so far (every write call, the writer thread's included).
std::int64_t bytesWritten() {
  std::ifstream io("/proc/self/io");
  std::string line;
  while (std::getline(io, line)) {
    if (line.rfind("wchar:", 0) == 0) return std::stoll(line.substr(6));
  }
  return 0;
}

class RefreshFixture {
 public:
  explicit RefreshFixture(int articles) : subscriptions_(articles / kPerSubscription) {
    folder_ = temporaryFolder("vennic-refresh-bench");
    LibrarySnapshot snapshot;
    snapshot.feeds = syntheticFeeds(subscriptions_);
    // Newest first, the subscriptions' articles interleaved as their dates fall.
    for (int i = 0; i < kPerSubscription; ++i) {
      for (int s = 0; s < subscriptions_; ++s) {
        snapshot.articles.push_back(item(snapshot.feeds[static_cast<std::size_t>(s)], s, kPerSubscription - 1 - i));
      }
    }
    std::ofstream(folder_ + "/library.json", std::ios::binary) << LibraryJson::encode(snapshot);
    store_ = std::make_unique<LibraryStore>(folder_, [this](Feed feed) -> Task<Result<ParsedFeed, Error>> {
      return fetch(std::move(feed));
    });
    store_->save();
    settle();
  }
  ~RefreshFixture() {
    store_.reset();
    std::filesystem::remove_all(folder_);
  }

  LibraryStore& store() { return *store_; }
  // The refresh after which the first subscription's feed holds 10 items more.
  void refreshWithNewItems() {
    ++round_;
    runUntilComplete(store_->refreshAll());
  }
  // A refresh of every subscription that finds each feed as it was.
  void refreshUnchanged() {
    everySubscription_ = true;
    runUntilComplete(store_->refreshAll());
    everySubscription_ = false;
  }
  void settle() { vennic::settle(*store_); }

 private:
  // Item `number` of the subscription at `position`, as the feed parser makes it. The first 100
  // items of every subscription are as old as the library; later ones newer than all of them.
  Article item(const Feed& feed, int position, int number) const {
    const std::string guid = "item-" + std::to_string(number);
    const double date = number >= kPerSubscription
                            ? kNewest + number * 60.0
                            : kNewest - 1e6 - ((kPerSubscription - 1 - number) * subscriptions_ + position) * 60.0;
    return Article{digest(feed.id.text() + "|" + guid), feed.id, "Item " + std::to_string(number) + " of " + feed.title,
                   Url::parse(feed.url.text() + "/" + std::to_string(number)), Date{date},
                   SharedText(itemHtml(number))};
  }

  Task<Result<ParsedFeed, Error>> fetch(Feed feed) {
    const auto& feeds = store_->feeds();
    const auto position = static_cast<int>(
        std::find_if(feeds.begin(), feeds.end(), [&](const Feed& f) { return f.id == feed.id; }) - feeds.begin());
    if (position != 0 && !everySubscription_) co_return Error{"ReaderError", 0, "not this time"};
    // The newest 100 items; for the first subscription the newest 10 of them were not there the
    // round before.
    ParsedFeed parsed{feed.title, {}};
    const int newest = kPerSubscription - 1 + (position == 0 ? round_ * kNewPerRefresh : 0);
    for (int number = newest; number > newest - kPerSubscription; --number) {
      parsed.articles.push_back(item(feed, position, number));
    }
    co_return parsed;
  }

  int subscriptions_;
  int round_ = 0;
  bool everySubscription_ = false;
  std::string folder_;
  std::unique_ptr<LibraryStore> store_;
};

void BM_RefreshOneSubscription(benchmark::State& state) {
  RefreshFixture fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    fixture.refreshWithNewItems();
    state.PauseTiming();
    fixture.settle();  // the writer's share is not the main thread's
    state.ResumeTiming();
  }
  state.counters["articles"] = static_cast<double>(fixture.store().articles().size());
}

void BM_RefreshOneSubscriptionWriterBusy(benchmark::State& state) {
  RefreshFixture fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    fixture.refreshWithNewItems();
    state.PauseTiming();
    // The write of the last turn still runs: wait only until it has the new snapshot in hand.
    fixture.store().save();
    state.ResumeTiming();
  }
  fixture.settle();
}

void BM_RefreshNothingChanged(benchmark::State& state) {
  RefreshFixture fixture(static_cast<int>(state.range(0)));
  fixture.refreshUnchanged();  // the first pass settles the titles
  fixture.settle();
  std::int64_t written = 0;
  for (auto _ : state) {
    const std::int64_t before = bytesWritten();
    fixture.refreshUnchanged();
    state.PauseTiming();
    fixture.settle();
    written += bytesWritten() - before;
    state.ResumeTiming();
  }
  state.counters["bytesWritten"] = static_cast<double>(written);
  state.counters["subscriptions"] = static_cast<double>(fixture.store().feeds().size());
}

BENCHMARK(BM_RefreshOneSubscription)->Arg(20'000)->Arg(50'000)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshOneSubscriptionWriterBusy)->Arg(20'000)->Arg(50'000)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshNothingChanged)->Arg(20'000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vennic

BENCHMARK_MAIN();
