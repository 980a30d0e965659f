// The main-thread cost of folding a refreshed feed into a large library: one subscription whose
// 100 newest items come back from a refresh, merged into a library of 10,000 articles, with the
// save that ends every merge (the capture and the hand-off to the writer thread).
#include <benchmark/benchmark.h>
#include <glib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "library/digest.h"
#include "library/library_store.h"
#include "synthetic_library.h"

namespace {

using namespace vennic;

constexpr int kLibraryArticles = 10'000;
constexpr int kFeedItems = 100;

// The first `changedBodies` items get a body that differs from the previous refresh's. Items are
// numbered from `first`, the higher the newer.
ParsedFeed document(const Feed& feed, int count, int changedBodies, int version, int first = 0) {
  ParsedFeed parsed{"Bench feed", {}};
  const std::string body(1024, 'x');
  for (int i = 0; i < count; ++i) {
    const std::string guid = "item-" + std::to_string(first + i);
    parsed.articles.push_back(Article{digest(feed.id.text() + "|" + guid), feed.id,
                                      "Title " + std::to_string(first + i),
                                      Url::parse("https://bench.example/p/" + std::to_string(first + i)),
                                      Date{800000000.0 + (first - i) * 60.0},
                                      SharedText(i < changedBodies ? body + std::to_string(version) : body)});
  }
  return parsed;
}

class MergeFixture {
 public:
  MergeFixture() {
    folder_ = temporaryFolder("vennic-merge-bench");
    store_ = std::make_unique<LibraryStore>(folder_, [this](Feed feed) -> Task<Result<ParsedFeed, Error>> {
      ++version_;
      co_return document(feed, count_, changed_, version_, newItems_ ? kLibraryArticles + version_ * kFeedItems : 0);
    });
    for (const Feed& sample : std::vector<Feed>(store_->feeds())) store_->removeFeed(sample.id);
    count_ = kLibraryArticles;
    auto added = runUntilComplete(store_->add(*Url::parse("https://bench.example/feed.xml"),
                                              TranslationPolicy::automatic));
    if (!added.ok()) std::abort();
    settle();
    count_ = kFeedItems;
  }
  ~MergeFixture() {
    store_.reset();
    std::filesystem::remove_all(folder_);
  }

  void refresh(int changedBodies, bool newItems = false) {
    changed_ = changedBodies;
    newItems_ = newItems;
    runUntilComplete(store_->refreshAll());
  }
  LibraryStore& store() { return *store_; }
  void settle() { vennic::settle(*store_); }

 private:
  std::string folder_;
  int count_ = 0;
  int changed_ = 0;
  int version_ = 0;
  bool newItems_ = false;
  std::unique_ptr<LibraryStore> store_;
};

void BM_MergeHundredIntoTenThousand(benchmark::State& state) {
  MergeFixture fixture;
  const int changed = static_cast<int>(state.range(0));
  for (auto _ : state) {
    fixture.refresh(changed);
    state.PauseTiming();
    fixture.settle();
    state.ResumeTiming();
  }
  if (fixture.store().articles().size() != kLibraryArticles) state.SkipWithError("lost articles");
}
// Unchanged items (the usual refresh), and every body changed.
BENCHMARK(BM_MergeHundredIntoTenThousand)->Arg(0)->Arg(kFeedItems)->Unit(benchmark::kMillisecond);

}  // namespace


namespace {
// The save alone on the same library, for reading the merge's own share off the figure above.
void BM_SaveOnlyTenThousand(benchmark::State& state) {
  MergeFixture fixture;
  for (auto _ : state) {
    fixture.store().save();
    state.PauseTiming();
    fixture.settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SaveOnlyTenThousand)->Unit(benchmark::kMillisecond);
}  // namespace
namespace {
// A refresh that brings 100 items never seen before: they go in front of the library's articles.
void BM_MergeHundredNewIntoTenThousand(benchmark::State& state) {
  MergeFixture fixture;
  for (auto _ : state) {
    fixture.refresh(0, true);
    state.PauseTiming();
    fixture.settle();
    state.ResumeTiming();
  }
  if (fixture.store().articles().size() < kLibraryArticles + kFeedItems) state.SkipWithError("no new articles");
}
BENCHMARK(BM_MergeHundredNewIntoTenThousand)->Unit(benchmark::kMillisecond);
}  // namespace
BENCHMARK_MAIN();
