// The Apertium translator as the reader drives it: a 2,000-word Spanish article (20 paragraphs of
// about 100 words) through one session, from its start through the title and batches of 12 to the
// last translation stored and saved in a library, with the longest wait of the main loop during the
// run; and the memory of a running session's pipeline. Skipped when apertium-eng-spa is missing.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "library/content_block.h"
#include "library/library_store.h"
#include "platform/apertium_translation_service.h"
#include "platform/apertium_translation_session.h"
#include "platform/process_group.h"
#include "spanish_article.h"

namespace vennic {
namespace {

constexpr std::size_t kBatch = 12;
const TranslationConfiguration kSpanish{"es", "en"};

// The reader's run without the screen: start, the title, then the paragraphs in batches, every
// translation stored and saved as it arrives. False when anything failed.
Task<bool> translateArticle(TranslationSession& session, LibraryStore& store, const std::vector<ContentBlock>& blocks) {
  const std::string title = "El gobierno presenta un plan para la economía";
  auto prepared = co_await session.prepareTranslation();
  if (!prepared) co_return false;
  auto translatedTitle = co_await session.translate(title);
  if (!translatedTitle) co_return false;
  store.storeTranslation(ContentBlock{"title", "h1", title, SharedText(), std::nullopt}.cacheKey("es", "en"),
                         translatedTitle.value().targetText);
  store.save();
  for (std::size_t start = 0; start < blocks.size(); start += kBatch) {
    std::vector<TranslationRequest> requests;
    for (std::size_t i = start; i < std::min(blocks.size(), start + kBatch); ++i) {
      requests.push_back({blocks[i].text, blocks[i].id});
    }
    TranslationBatch batch = session.translate(std::move(requests));
    for (;;) {
      TranslationBatch::Step step = co_await batch.next();
      if (!step) co_return false;
      if (!step.value()) break;
      const TranslationResponse& response = *step.value();
      auto block = std::find_if(blocks.begin(), blocks.end(),
                                [&](const ContentBlock& b) { return b.id == response.clientIdentifier; });
      if (block == blocks.end()) co_return false;
      store.storeTranslation(block->cacheKey("es", "en"), response.targetText);
      store.save();
    }
  }
  co_return true;
}

std::string temporaryLibrary() {
  gchar* folder = g_dir_make_tmp("vennic-bench-XXXXXX", nullptr);
  std::string path(folder);
  g_free(folder);
  return path;
}

void BM_SpanishArticleThroughOneSession(benchmark::State& state) {
  if (!spanishInstalled()) {
    state.SkipWithError("apertium-eng-spa is not installed");
    return;
  }
  const std::vector<ContentBlock> blocks = spanishArticle();
  const std::string folder = temporaryLibrary();
  ApertiumTranslationService service;
  double longestWaitMs = 0;
  {
    LibraryStore store(folder);
    for (auto _ : state) {
      LoopWatch watch;
      auto session = service.makeSession(kSpanish);
      if (!runUntilComplete(translateArticle(*session, store, blocks))) state.SkipWithError("the run failed");
      longestWaitMs = std::max(longestWaitMs, std::chrono::duration<double, std::milli>(watch.longest).count());
    }
    store.waitForPendingWrite();
  }
  std::size_t words = 0;
  for (const ContentBlock& block : blocks) words += static_cast<std::size_t>(std::count(block.text.begin(), block.text.end(), ' ')) + 1;
  state.counters["words"] = static_cast<double>(words);
  state.counters["longestLoopWaitMs"] = longestWaitMs;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_SpanishArticleThroughOneSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Proportional set sizes of every running process of a group, in kB, and how many there are.
std::pair<double, int> groupPss(pid_t group) {
  double kilobytes = 0;
  const std::vector<pid_t> processes = runningProcessesInGroup(group);
  for (pid_t pid : processes) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string field; std::getline(rollup, field);) {
      if (field.rfind("Pss:", 0) == 0) kilobytes += std::stod(field.substr(4));
    }
  }
  return {kilobytes, static_cast<int>(processes.size())};
}

void BM_RunningSessionMemory(benchmark::State& state) {
  if (!spanishInstalled()) {
    state.SkipWithError("apertium-eng-spa is not installed");
    return;
  }
  ApertiumTranslationService service;
  const std::vector<ContentBlock> blocks = spanishArticle();
  double pssMB = 0, processes = 0, leftAfterOneSecond = 0;
  for (auto _ : state) {
    pid_t group = 0;
    {
      auto session = service.makeSession(kSpanish);
      if (!runUntilComplete(session->prepareTranslation())) state.SkipWithError("no pipeline");
      for (const ContentBlock& block : blocks) (void)runUntilComplete(session->translate(block.text));
      group = *dynamic_cast<ApertiumTranslationSession&>(*session).processGroup();
      const auto [kilobytes, count] = groupPss(group);
      pssMB = kilobytes / 1024;
      processes = count;
    }
    // One second of the main loop after the session ended.
    bool waited = false;
    g_timeout_add(1000, [](gpointer data) -> gboolean {
      *static_cast<bool*>(data) = true;
      return G_SOURCE_REMOVE;
    }, &waited);
    while (!waited) g_main_context_iteration(nullptr, TRUE);
    leftAfterOneSecond = groupPss(group).second;
  }
  state.counters["pipelinePssMB"] = pssMB;
  state.counters["processes"] = processes;
  state.counters["leftAfter1s"] = leftAfterOneSecond;
}
BENCHMARK(BM_RunningSessionMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace vennic

BENCHMARK_MAIN();
