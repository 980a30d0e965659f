// Planning the titles of 10,000 listed articles into English, as the title queue does after every
// stored title: the first plan, where every title is recognized and keyed, and a replan with the
// languages remembered. Titles are Spanish, English and Chinese, in subscriptions set to "always"
// and "automatic"; a fifth of the Spanish ones are cached.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "library/digest.h"
#include "reader/translation_planning.h"

namespace vennic {
namespace {

constexpr int kArticles = 10'000;
constexpr int kFeeds = 20;

struct Listing {
  std::vector<Feed> feeds;
  std::vector<Article> articles;
  TranslationPlanning::Cache cache;
};

const Listing& listing() {
  static const Listing made = [] {
    Listing l;
    for (int i = 0; i < kFeeds; ++i) {
      l.feeds.push_back(Feed{Uuid::random(), *Url::parse("https://feeds.example/" + std::to_string(i)),
                             "Feed " + std::to_string(i),
                             i % 2 == 0 ? TranslationPolicy::always : TranslationPolicy::automatic});
    }
    const std::vector<std::string> spanish = {"El gobierno anuncia nuevas medidas para",
                                              "Los vecinos de la ciudad celebran",
                                              "La empresa presenta un teléfono para", "Crece el turismo en"};
    const std::vector<std::string> english = {"The government announces new measures for",
                                              "City residents celebrate", "Company unveils a phone for"};
    const std::vector<std::string> chinese = {"政府宣布新的经济措施", "城市居民庆祝节日"};
    const std::vector<std::string> places = {"Madrid", "Sevilla", "Valencia", "Bilbao", "Granada", "Toledo"};
    const unsigned seed = 20240601;
    std::printf("reader_translation_planning_bench seed %u\n", seed);
    std::mt19937 random(seed);
    for (int i = 0; i < kArticles; ++i) {
      const std::string place = places[random() % places.size()] + " " + std::to_string(i);
      std::string title;
      switch (random() % 4) {
        case 0: title = english[random() % english.size()] + " " + place; break;
        case 1: title = chinese[random() % chinese.size()] + " " + std::to_string(i); break;
        default: title = spanish[random() % spanish.size()] + " " + place; break;
      }
      l.articles.push_back(Article{digest("a" + std::to_string(i)), l.feeds[static_cast<std::size_t>(i % kFeeds)].id,
                                   title, std::nullopt, std::nullopt, SharedText()});
    }
    // Cache a fifth of what the first plan asks for.
    const auto jobs = TranslationPlanning::titles(l.articles, l.feeds, l.cache, "en");
    for (std::size_t i = 0; i < jobs.size(); i += 5) l.cache[jobs[i].cacheKey()] = "cached";
    return l;
  }();
  return made;
}

void BM_TitlePlanFirstTime(benchmark::State& state) {
  const Listing& l = listing();
  std::size_t jobs = 0;
  for (auto _ : state) {
    TitleLanguages memo;
    jobs = TranslationPlanning::titles(l.articles, l.feeds, l.cache, "en", memo).size();
  }
  state.counters["jobs"] = static_cast<double>(jobs);
}
BENCHMARK(BM_TitlePlanFirstTime)->Unit(benchmark::kMillisecond);

void BM_TitlePlanRemembered(benchmark::State& state) {
  const Listing& l = listing();
  TitleLanguages memo;
  (void)TranslationPlanning::titles(l.articles, l.feeds, l.cache, "en", memo);
  std::size_t jobs = 0;
  for (auto _ : state) jobs = TranslationPlanning::titles(l.articles, l.feeds, l.cache, "en", memo).size();
  state.counters["jobs"] = static_cast<double>(jobs);
}
BENCHMARK(BM_TitlePlanRemembered)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vennic

BENCHMARK_MAIN();
