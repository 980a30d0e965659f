// The library window's display-free share of a store change, at 10,000 and 50,000 articles:
// `visible` for "unread", for a subscription and for "all" with a filter, the comparison of the
// listed ids, the five change rules with one selected and opened article, the sidebar's counts in
// one pass (against one scan per subscription), and the values of the 205 rows a window binds.
// Aims: a store change at most 1 ms at 10k and 5 ms at 50k; counts at most 0.5 ms and 3 ms; row
// values at most 1 ms.
#include <benchmark/benchmark.h>

#include <map>

#include "library_window/article_row_values.h"
#include "library_window/date_text.h"
#include "library_window/library_window_state.h"
#include "library_window/sidebar_rows.h"
#include "library_window_bench_support.h"

namespace vennic {
namespace {

using bench::BenchLibrary;

BenchLibrary& library(int articles) {
  static std::map<int, std::unique_ptr<BenchLibrary>> libraries;
  auto& slot = libraries[articles];
  if (!slot) slot = std::make_unique<BenchLibrary>(articles);
  return *slot;
}

// `visible` for one selection: range(0) articles.
void visibleFor(benchmark::State& state, LibraryWindowState::Selection (*selection)(const BenchLibrary&)) {
  BenchLibrary& lib = library(static_cast<int>(state.range(0)));
  const LibraryWindowState::Selection chosen = selection(lib);
  std::vector<std::uint32_t> out;
  for (auto _ : state) {
    LibraryWindowState::computeVisible(lib.store->articles(), chosen, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["listed"] = static_cast<double>(out.size());
}

LibraryWindowState::Selection unread(const BenchLibrary&) {
  return {ArticleCollection::unread, std::nullopt, ArticleCollection::all, std::string("retained")};
}
LibraryWindowState::Selection subscription(const BenchLibrary& lib) {
  return {std::nullopt, lib.feeds[3].id, ArticleCollection::all, std::nullopt};
}
LibraryWindowState::Selection allFiltered(const BenchLibrary&) {
  return {ArticleCollection::all, std::nullopt, ArticleCollection::read, std::nullopt};
}
BENCHMARK_CAPTURE(visibleFor, unread, unread)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(visibleFor, subscription, subscription)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(visibleFor, allFilteredRead, allFiltered)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The whole share of one store change: `visible` again, the id comparison and the rules, on "all"
// with one selected and opened article (the store's signal, without the store's own edit and save).
void BM_ArticlesChange(benchmark::State& state) {
  BenchLibrary& lib = library(static_cast<int>(state.range(0)));
  LibraryWindowState window(*lib.store, *lib.settings, std::string("all"));
  window.setArticleListSelection({lib.store->articles()[100].id});
  auto& changed = lib.store->signalChanged(LibraryStore::Field::articles);
  for (auto _ : state) changed.emit();
  state.counters["opened"] = window.openedArticle() ? 1 : 0;
}
BENCHMARK(BM_ArticlesChange)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_SidebarCountsOnePass(benchmark::State& state) {
  BenchLibrary& lib = library(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    SidebarCounts counts = SidebarCounts::count(lib.store->articles(), lib.store->feeds());
    benchmark::DoNotOptimize(counts.unread);
  }
}
BENCHMARK(BM_SidebarCountsOnePass)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The way not taken, for comparison: one scan of the articles per subscription.
void BM_SidebarCountsPerSubscription(benchmark::State& state) {
  BenchLibrary& lib = library(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::int64_t total = 0;
    for (const Feed& feed : lib.store->feeds()) {
      for (const Article& article : lib.store->articles()) total += article.feedID == feed.id && !article.isRead;
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_SidebarCountsPerSubscription)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// What 205 bound rows read after a change: subscription title, cached translated title, date text,
// flags and colours.
void BM_RowValues205(benchmark::State& state) {
  BenchLibrary& lib = library(10000);
  LibraryWindowState window(*lib.store, *lib.settings, std::string("all"));
  DateText dates;
  const std::string language = "zh-Hans";
  for (auto _ : state) {
    for (std::size_t row = 0; row < 205; ++row) {
      const Article& article = window.visibleArticle(row);
      ArticleRowValues values = ArticleRowValues::make(
          article, window.feed(article.feedID), lib.store->translatedTitle(article, language),
          dates.format(*article.date, language), language, row == 3, true, false);
      benchmark::DoNotOptimize(values.accessibleLabel.data());
    }
  }
}
BENCHMARK(BM_RowValues205)->Unit(benchmark::kMicrosecond);

void BM_DateTextCached(benchmark::State& state) {
  DateText dates;
  double at = 700000000;
  for (auto _ : state) benchmark::DoNotOptimize(dates.format(Date{at += 86400}, "zh-Hans"));
}
BENCHMARK(BM_DateTextCached);

void BM_DateTextMadeEachTime(benchmark::State& state) {
  double at = 700000000;
  for (auto _ : state) {
    DateText dates;
    benchmark::DoNotOptimize(dates.format(Date{at += 86400}, "zh-Hans"));
  }
}
BENCHMARK(BM_DateTextMadeEachTime);

}  // namespace
}  // namespace vennic

BENCHMARK_MAIN();
