/*
 * Times language recognition on a short English title and on a long Chinese body, where cutting
 * the text to its prefix happens inside the loop and so counts too.
 */
#include "platform/language_recognizer.h"
#include "platform/text_cut.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_dominantLanguageTitle(benchmark::State& state) {
  const std::string title = "Apple unveils the next generation of its laptops";
  const auto& recognizer = vennic::LanguageRecognizer::standard();
  for (auto _ : state) benchmark::DoNotOptimize(recognizer.dominantLanguage(title));
}
BENCHMARK(BM_dominantLanguageTitle);

// The body-language case: the first 8000 characters of a long article.
void BM_dominantLanguageBody8000(benchmark::State& state) {
  // size() counts bytes: at three per Chinese character, 200,000 hold some 66,000 characters, far
  // more than the cut keeps.
  std::string body;
  while (body.size() < 200000) body += "今天天气很好，我们一起去公园散步吧。这是一个简单的中文句子，用来估计识别的速度。\n";
  const auto& recognizer = vennic::LanguageRecognizer::standard();
  for (auto _ : state) benchmark::DoNotOptimize(recognizer.dominantLanguage(vennic::prefixOfGraphemes(body, 8000)));
}
BENCHMARK(BM_dominantLanguageBody8000);

}  // namespace

BENCHMARK_MAIN();
