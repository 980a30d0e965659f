// The title queue over 10,000 listed Spanish titles in a 10,000-article library, translated into
// English: titles stored per second, and the main thread's processor time per stored title. Every
// stored title is followed by what the list does on screen: the strip redraws (counting the titles
// left) and the window hands the listing on. Through Apertium (skipped when apertium-eng-spa is
// missing) and through the fake translator, which answers at once and so shows the queue's and the
// store's own share.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "library/app_settings.h"
#include "library/library_json.h"
#include "platform/apertium_translation_service.h"
#include "platform/defaults.h"
#include "platform/fake_translation_service.h"
#include "reader/title_translation_queue.h"
#include "spanish_article.h"
#include "synthetic_library.h"

namespace vennic {
namespace {

constexpr int kArticles = 10'000;
// A run is measured over this many stored titles: enough chunks for a steady rate, short enough
// to repeat (the whole listing would take more than a minute).
constexpr std::size_t kMeasuredTitles = 600;

// The synthetic library with Spanish titles, every subscription translating everything; made once
// and removed at exit.
struct MadeFolder {
  std::string path;
  ~MadeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::string& spanishLibrary() {
  static const MadeFolder folder{[] {
    LibrarySnapshot snapshot = syntheticLibrary(kArticles);
    for (Feed& feed : snapshot.feeds) feed.policy = TranslationPolicy::always;
    const std::vector<std::string> openings = {"El gobierno anuncia nuevas medidas para", "Los vecinos de",
                                               "La empresa presenta un teléfono para", "Crece el turismo en",
                                               "Llueve durante toda la noche en", "El museo abre sus puertas en"};
    const std::vector<std::string> places = {"Madrid", "Sevilla", "Valencia", "Bilbao", "Granada", "Toledo"};
    const unsigned seed = 20240611;
    std::printf("reader_title_queue_bench seed %u\n", seed);
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < snapshot.articles.size(); ++i) {
      snapshot.articles[i].title = openings[random() % openings.size()] + " " + places[random() % places.size()] +
                                   " con el número " + std::to_string(i);
    }
    gchar* made = g_dir_make_tmp("vennic-bench-XXXXXX", nullptr);
    std::string path(made);
    g_free(made);
    std::ofstream(path + "/library.json", std::ios::binary) << LibraryJson::encode(snapshot);
    LibraryStore store(path);
    store.save();
    return path;
  }()};
  return folder.path;
}

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void runQueue(benchmark::State& state, TranslationService& service) {
  const std::string& source = spanishLibrary();
  Defaults defaults(source + "/defaults.ini");
  AppSettings settings(defaults);
  settings.setInterfaceLanguage(InterfaceLanguage::english);
  double titlesPerSecond = 0, mainThreadMsPerTitle = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh copy of the untranslated library for every run.
    gchar* made = g_dir_make_tmp("vennic-bench-XXXXXX", nullptr);
    const std::string folder(made);
    g_free(made);
    std::filesystem::copy_file(source + "/library.json", folder + "/library.json");
    {
      LibraryStore store(folder);
      const auto listed = std::make_shared<const std::vector<Article>>(store.articles());
      TitleTranslationQueue queue(store, settings, &service);
      std::size_t stored = 0;
      auto counting = store.signalChanged(LibraryStore::Field::translations).connect([&] { ++stored; });
      auto redrawing = queue.signalChanged().connect([&] {
        benchmark::DoNotOptimize(queue.strip());
        queue.update(listed, false);
      });
      queue.update(listed, false);
      // The first plan recognizes every title once; the measurement starts with the run.
      benchmark::DoNotOptimize(queue.pendingCount());
      state.ResumeTiming();

      const auto started = std::chrono::steady_clock::now();
      const double cpuStarted = threadSeconds();
      queue.appear();
      while (stored < kMeasuredTitles && (queue.busy() || queue.active())) g_main_context_iteration(nullptr, TRUE);
      const double cpu = threadSeconds() - cpuStarted;
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

      state.PauseTiming();
      if (stored < kMeasuredTitles) state.SkipWithError("the queue stopped early");
      titlesPerSecond = static_cast<double>(stored) / wall;
      mainThreadMsPerTitle = cpu * 1000 / static_cast<double>(stored);
      queue.disappear();
      while (queue.busy()) g_main_context_iteration(nullptr, TRUE);
      redrawing.disconnect();
      counting.disconnect();
      store.waitForPendingWrite();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.ResumeTiming();
  }
  state.counters["titlesPerSecond"] = titlesPerSecond;
  state.counters["mainThreadMsPerTitle"] = mainThreadMsPerTitle;
}

void BM_TitleQueueApertium(benchmark::State& state) {
  if (!spanishInstalled()) {
    state.SkipWithError("apertium-eng-spa is not installed");
    return;
  }
  ApertiumTranslationService service;
  runQueue(state, service);
}
BENCHMARK(BM_TitleQueueApertium)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TitleQueueInstantTranslator(benchmark::State& state) {
  FakeTranslationService service(std::vector<TranslationConfiguration>{{"es", "en"}});
  runQueue(state, service);
}
BENCHMARK(BM_TitleQueueInstantTranslator)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace vennic

BENCHMARK_MAIN();
