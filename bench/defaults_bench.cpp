#include "platform/defaults.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <string>

namespace {

std::string scratchPath() {
  gchar* folder = g_dir_make_tmp("vennic-defaults-bench-XXXXXX", nullptr);
  std::string path = std::string(folder) + "/defaults.ini";
  g_free(folder);
  return path;
}

// Texts are looked up through the defaults on every localized string.
void BM_defaultsStringRead(benchmark::State& state) {
  vennic::Defaults defaults(scratchPath());
  defaults.setString("interfaceLanguage", "zh-Hans");
  for (int i = 0; i < 20; ++i) defaults.setNumber("filler" + std::to_string(i), i);
  for (auto _ : state) benchmark::DoNotOptimize(defaults.string("interfaceLanguage"));
}
BENCHMARK(BM_defaultsStringRead)->Threads(1)->Threads(4);

// Every settings change writes the file through, flushed to disk, on the main thread.
void BM_defaultsWriteThrough(benchmark::State& state) {
  vennic::Defaults defaults(scratchPath());
  double size = 14;
  for (auto _ : state) defaults.setNumber("readerFontSize", size += 0.5);
}
BENCHMARK(BM_defaultsWriteThrough)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
