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

namespace vennic {
namespace {

bool spanishInstalled() { return std::filesystem::exists("/usr/share/apertium/modes/spa-eng.mode"); }

std::vector<ContentBlock> spanishArticle() {
  const std::vector<std::string> sentences = {
      "El gobierno anunció ayer nuevas medidas para mejorar la economía del país.",
      "Los ciudadanos esperan que los precios de la vivienda bajen este año.",
      "La ciudad abrirá tres parques nuevos antes del verano, según el alcalde.",
      "Muchos estudiantes viajan cada mañana en tren desde los pueblos cercanos.",
      "El equipo local ganó el partido gracias a un gol en el último minuto.",
      "Los científicos descubrieron una especie de pájaro que vive en las montañas.",
      "La empresa presentó un teléfono más rápido y barato que el anterior.",
      "Durante la noche llovió mucho y algunas calles del centro quedaron cerradas.",
  };
  std::vector<ContentBlock> blocks;
  for (int p = 0; p < 20; ++p) {
    std::string text;
    for (int s = 0; s < 8; ++s) {
      if (!text.empty()) text += ' ';
      text += sentences[static_cast<std::size_t>(p * 3 + s * 5) % sentences.size()];
    }
    text += " Párrafo " + std::to_string(p + 1) + ".";
    blocks.push_back(ContentBlock{"p" + std::to_string(p), "p", text, SharedText(text), std::nullopt});
  }
  return blocks;
}

// The main loop's own 16 ms timer beside the work, keeping the longest gap between its ticks.
struct LoopWatch {
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration longest{};
  guint source = g_timeout_add(16, &LoopWatch::tick, this);
  ~LoopWatch() { g_source_remove(source); }
  static gboolean tick(gpointer data) {
    auto* watch = static_cast<LoopWatch*>(data);
    const auto now = std::chrono::steady_clock::now();
    watch->longest = std::max(watch->longest, now - watch->last);
    watch->last = now;
    return G_SOURCE_CONTINUE;
  }
};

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
