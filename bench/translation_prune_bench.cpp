// The main thread's cost of deleting an article and of removing a subscription at 10,000 articles,
// which both prune the translation cache: without any translation, and with the cache a reader of
// foreign feeds builds up (translated list titles and the bodies of the articles opened). The
// writer's share of the save is left out. The first deletion after loading is reported on its own:
// it finds the languages of every title worked out on a thread since the load.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "library/content_block.h"
#include "library/digest.h"
#include "library/language_routing.h"
#include "library/library_json.h"
#include "library/library_store.h"
#include "synthetic_library.h"

namespace vennic {
namespace {

constexpr int kArticles = 10'000;
constexpr int kSubscriptions = 200;  // of 50 articles each
constexpr int kTranslatedTitles = 3'000;
constexpr int kOpened = 300;  // articles with extracted content and translated paragraphs

const char* kWords[] = {"reader", "feeds", "quiet", "storage", "network", "garden", "winter", "markets",
                        "science", "history", "the", "of", "and", "new", "report", "shows"};

std::string title(int i) {
  std::string out;
  for (int w = 0; w < 7; ++w) {
    if (w) out += ' ';
    out += kWords[(i * 7 + w * 3 + i / 16) % 16];
  }
  return out + " " + std::to_string(i);
}

CachedContent content(int i) {
  CachedContent out{digest("html" + std::to_string(i)), {}};
  for (int b = 0; b < 12; ++b) {
    out.blocks.push_back(ContentBlock{"b" + std::to_string(b), "p",
                                      title(i * 13 + b) + " and more words in the paragraph.", "", std::nullopt});
  }
  return out;
}

// A library file of kArticles articles whose cache holds what a reader of these feeds gets.
std::string libraryFolder(bool translations) {
  const std::string folder = temporaryFolder("vennic-prune-bench");
  LibrarySnapshot snapshot;
  snapshot.feeds = syntheticFeeds(kSubscriptions);
  for (int i = 0; i < kArticles; ++i) {
    snapshot.articles.push_back(Article{digest("article" + std::to_string(i)),
                                        snapshot.feeds[static_cast<std::size_t>(i % kSubscriptions)].id, title(i),
                                        Url::parse("https://example.com/" + std::to_string(i)),
                                        Date{700000000.0 - i}, SharedText("<p>body</p>")});
  }
  if (translations) {
    for (int i = 0; i < kTranslatedTitles; ++i) {
      const Article& article = snapshot.articles[static_cast<std::size_t>(i * 3)];
      if (auto source = LanguageRouting::titleSource(article.title, "zh-Hans")) {
        const ContentBlock block{"title", "h1", article.title, "", std::nullopt};
        snapshot.translations.emplace(block.cacheKey(*source, "zh-Hans"), "译文");
      }
    }
    for (int i = 0; i < kOpened; ++i) {
      const Article& article = snapshot.articles[static_cast<std::size_t>(i * 29)];
      CachedContent opened = content(i);
      for (const ContentBlock& block : opened.blocks) {
        snapshot.translations.emplace(block.cacheKey("en", "zh-Hans"), "段落译文");
      }
      snapshot.contents.emplace(article.id, std::move(opened));
    }
  }
  std::ofstream(folder + "/library.json", std::ios::binary) << LibraryJson::encode(snapshot);
  return folder;
}

class PruneFixture {
 public:
  explicit PruneFixture(bool translations) : folder_(libraryFolder(translations)) {
    store_ = std::make_unique<LibraryStore>(folder_);
  }
  ~PruneFixture() {
    store_.reset();
    std::filesystem::remove_all(folder_);
  }
  LibraryStore& store() { return *store_; }
  void settle() { vennic::settle(*store_); }

 private:
  std::string folder_;
  std::unique_ptr<LibraryStore> store_;
};

void BM_DeleteOneArticle(benchmark::State& state) {
  PruneFixture fixture(state.range(0) != 0);
  fixture.store().deleteArticles({fixture.store().articles().back().id});  // languages worked out once
  fixture.settle();
  for (auto _ : state) {
    const std::string id = fixture.store().articles()[fixture.store().articles().size() / 2].id;
    fixture.store().deleteArticles({id});
    state.PauseTiming();
    fixture.settle();
    state.ResumeTiming();
  }
  state.counters["translations"] = static_cast<double>(fixture.store().translations().size());
}

void BM_RemoveSubscription(benchmark::State& state) {
  PruneFixture fixture(state.range(0) != 0);
  fixture.store().deleteArticles({fixture.store().articles().back().id});
  fixture.settle();
  for (auto _ : state) {
    const Uuid feed = fixture.store().feeds().back().id;
    fixture.store().removeFeed(feed);
    state.PauseTiming();
    fixture.settle();
    state.ResumeTiming();
  }
}

// Argument: 1 when the deletion comes once the languages worked out after loading are ready, as
// any the user makes does; 0 when it comes at once and waits for them.
void BM_FirstDeletionAfterLoading(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto fixture = std::make_unique<PruneFixture>(true);
    const std::string id = fixture->store().articles()[kArticles / 2].id;
    if (state.range(0) != 0) fixture->store().waitForLoadedTranslationSources();
    // Loading frees a great many small blocks; the allocator folds them together at the next large
    // request, which in the program comes while its window first draws, long before any deletion.
    malloc_trim(0);
    state.ResumeTiming();
    fixture->store().deleteArticles({id});
    state.PauseTiming();
    fixture.reset();
    state.ResumeTiming();
  }
}

// Argument: 0 without translations, 1 with them.
BENCHMARK(BM_DeleteOneArticle)->Arg(0)->Arg(1)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveSubscription)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstDeletionAfterLoading)->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vennic

BENCHMARK_MAIN();
