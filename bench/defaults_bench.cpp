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

// What a settings change costs the main thread (a divider drag makes one per motion step); the
// file is written behind it. Aim: under 50 µs.
void BM_defaultsWrite(benchmark::State& state) {
  vennic::Defaults defaults(scratchPath());
  for (int i = 0; i < 20; ++i) defaults.setNumber("filler" + std::to_string(i), i);
  double size = 14;
  for (auto _ : state) defaults.setNumber("readerFontSize", size += 0.5);
  defaults.flush();
}
BENCHMARK(BM_defaultsWrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A change and its wait for the disk (fsync included): what every change cost before the
// write-behind, and what the writer thread spends per write.
void BM_defaultsWriteAndFlush(benchmark::State& state) {
  vennic::Defaults defaults(scratchPath());
  for (int i = 0; i < 20; ++i) defaults.setNumber("filler" + std::to_string(i), i);
  double size = 14;
  for (auto _ : state) {
    defaults.setNumber("readerFontSize", size += 0.5);
    defaults.flush();
  }
}
BENCHMARK(BM_defaultsWriteAndFlush)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
