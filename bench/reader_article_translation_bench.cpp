// The reader's own translation run through Apertium: a 2,000-word Spanish article (20 paragraphs of
// about 100 words, its blocks in the content cache) of a subscription set to "always", opened
// under the English interface; from the end of the preparation, which starts the run by itself,
// to the last paragraph stored and saved, with the longest wait of the main loop meanwhile.
// Skipped when apertium-eng-spa is missing.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/digest.h"
#include "library/library_json.h"
#include "library/library_snapshot.h"
#include "platform/apertium_translation_service.h"
#include "platform/defaults.h"
#include "reader/reader_screen_model.h"
#include "spanish_article.h"

namespace vennic {
namespace {

void BM_SpanishArticleThroughTheReader(benchmark::State& state) {
  if (!spanishInstalled()) {
    state.SkipWithError("apertium-eng-spa is not installed");
    return;
  }
  const std::vector<ContentBlock> blocks = spanishArticle();
  ApertiumTranslationService service;
  double longestWaitMs = 0;
  std::size_t stored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    gchar* made = g_dir_make_tmp("vennic-bench-XXXXXX", nullptr);
    const std::string folder(made);
    g_free(made);
    const Feed feed{Uuid::random(), *Url::parse("https://noticias.example/feed"), "Noticias",
                    TranslationPolicy::always};
    const Article article{digest("a"), feed.id, "El gobierno presenta un plan para la economía", std::nullopt,
                          std::nullopt, SharedText("<p>…</p>")};
    LibrarySnapshot snapshot;
    snapshot.feeds = {feed};
    snapshot.articles = {article};
    std::ofstream(folder + "/library.json", std::ios::binary) << LibraryJson::encode(snapshot);
    {
      Defaults defaults(folder + "/defaults.ini");
      AppSettings settings(defaults);
      settings.setInterfaceLanguage(InterfaceLanguage::english);
      settings.setMarkReadOnOpen(false);
      LibraryStore store(folder);
      store.storeContent(article.id, CachedContent{digest(article.html), blocks});
      ReaderScreenModel screen(article, store, settings, {}, &service);
      state.ResumeTiming();

      LoopWatch watch;
      runUntilComplete(screen.prepare());
      while (screen.translation().busy()) g_main_context_iteration(nullptr, TRUE);
      longestWaitMs = std::max(longestWaitMs, std::chrono::duration<double, std::milli>(watch.longest).count());

      state.PauseTiming();
      stored = store.translations().size();
      if (stored != blocks.size() + 1 || screen.problem()) state.SkipWithError("the run did not translate everything");
      store.waitForPendingWrite();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.ResumeTiming();
  }
  state.counters["stored"] = static_cast<double>(stored);
  state.counters["longestLoopWaitMs"] = longestWaitMs;
}
BENCHMARK(BM_SpanishArticleThroughTheReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace vennic

BENCHMARK_MAIN();
