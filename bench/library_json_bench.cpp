// Encoding and decoding the library file: 10,000 articles with about 5 KB of HTML each.
#include <benchmark/benchmark.h>

#include <string>

#include "library/digest.h"
#include "library/library_json.h"

namespace vennic {
namespace {

// About 5 KB of the HTML feeds carry: tags (every one with a "/" the encoder escapes), attributes
// with quotes, line breaks, and some Chinese text.
std::string sampleHtml(int seed) {
  std::string html;
  int i = 0;
  // The loop ends with the first paragraph that reaches 5,000 bytes, so a body runs slightly over.
  // The seed in every paragraph keeps the articles' texts different.
  while (html.size() < 5000) {
    html += "<p class=\"para\">Paragraph " + std::to_string(seed) + "." + std::to_string(i++) +
            " with <a href=\"https://example.com/posts/" + std::to_string(seed) +
            "\">a link</a>, <em>emphasis</em> and 中文内容混排。</p>\n";
  }
  return html;
}

LibrarySnapshot sampleLibrary() {
  LibrarySnapshot snapshot;
  // A random ID changes the article IDs digested from it on every run, while titles, links, dates
  // and HTML stay the same.
  const Uuid feedID = Uuid::random();
  snapshot.feeds.push_back(Feed{feedID, *Url::parse("https://example.com/feed.xml"), "Example", TranslationPolicy::automatic});
  for (int i = 0; i < 10000; ++i) {
    std::string url = "https://example.com/posts/" + std::to_string(i);
    // The moduli mix the flags: article 21 meets both conditions, article 22 neither. The date
    // step of 3600.25 seconds gives three dates in four a fraction, as in 700003600.25 for article
    // 1.
    snapshot.articles.push_back(Article{digest(feedID.text() + "|" + url), feedID,
                                        "Article number " + std::to_string(i), Url::parse(url),
                                        Date{700000000.0 + i * 3600.25}, SharedText(sampleHtml(i)), i % 3 == 0,
                                        i % 7 == 0, false});
  }
  snapshot.deletedArticleIDs.emplace();
  snapshot.readingProgress.emplace();
  return snapshot;
}

const LibrarySnapshot& library() {
  // Built once, by whichever benchmark asks first and before its timed loop, then shared read-only
  // by all three.
  static const LibrarySnapshot snapshot = sampleLibrary();
  return snapshot;
}

void BM_EncodeLibrary(benchmark::State& state) {
  const LibrarySnapshot& snapshot = library();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string json = LibraryJson::encode(snapshot);
    // Overwritten, not summed: every pass encodes the same snapshot, so the last size times the
    // iterations gives the total.
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_EncodeLibrary)->Unit(benchmark::kMillisecond);

// Encodes the same snapshot as BM_EncodeLibrary, so the two results can be set side by side.
void BM_EncodeLibrarySortedKeys(benchmark::State& state) {
  const LibrarySnapshot& snapshot = library();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string json = LibraryJson::encode(snapshot, JsonWriter::Style::compact, true);
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_EncodeLibrarySortedKeys)->Unit(benchmark::kMillisecond);

void BM_DecodeLibrary(benchmark::State& state) {
  // Encoded once, outside the loop, so only decoding is timed, along with freeing each decoded
  // library at the end of its pass.
  const std::string json = LibraryJson::encode(library());
  for (auto _ : state) {
    auto decoded = LibraryJson::decodeSnapshot(json);
    if (!decoded) state.SkipWithError(decoded.error().message.c_str());
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(json.size() * state.iterations()));
}
// Large libraries are read on several threads, so the rate is taken from the wall clock.
BENCHMARK(BM_DecodeLibrary)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vennic

BENCHMARK_MAIN();
