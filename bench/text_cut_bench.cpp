#include "platform/text_cut.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A long article body in Chinese with some Latin and emoji, as the recognizer's input is cut from.
std::string articleText(std::size_t repeats) {
  std::string text;
  for (std::size_t i = 0; i < repeats; ++i) text += "今天我们读一篇好文章，Vennic reads feeds 👍🏽 and é\u0301 well.\n";
  return text;
}

void BM_prefixOfGraphemes8000(benchmark::State& state) {
  const std::string text = articleText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vennic::prefixOfGraphemes(text, 8000));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(vennic::prefixOfGraphemes(text, 8000).size()));
}
BENCHMARK(BM_prefixOfGraphemes8000)->Arg(20)->Arg(2000);

// Prose with nothing that combines: the common case for Chinese and English articles.
void BM_prefixOfGraphemes8000PlainProse(benchmark::State& state) {
  std::string text;
  while (text.size() < 200000) text += "今天天气很好，我们一起去公园散步吧。The weather is fine today, let us walk.\n";
  for (auto _ : state) benchmark::DoNotOptimize(vennic::prefixOfGraphemes(text, 8000));
}
BENCHMARK(BM_prefixOfGraphemes8000PlainProse);

void BM_prefixOfGraphemesShortTitle(benchmark::State& state) {
  const std::string title = "苹果发布新一代 iPhone，起售价下调 👍";
  for (auto _ : state) benchmark::DoNotOptimize(vennic::prefixOfGraphemes(title, 8000));
}
BENCHMARK(BM_prefixOfGraphemesShortTitle);

}  // namespace

BENCHMARK_MAIN();
