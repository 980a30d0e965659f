// Parser throughput against libxml2's own SAX pass over the same bytes, and the cost of a hostile
// document of a million nested elements.
#include <benchmark/benchmark.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "feeds/feed_parser.h"

namespace {

using vennic::FeedParser;

const vennic::Feed& benchFeed() {
  // Built on the first call and kept for the whole run, so later calls cost only a reference. Both
  // literals must parse, since the results are dereferenced unchecked.
  static const vennic::Feed feed{*vennic::Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                                 *vennic::Url::parse("https://example.com/feed.xml"), "Bench",
                                 vennic::TranslationPolicy::automatic};
  return feed;
}

std::vector<std::string> corpus() {
  // The files are held in memory before any timing starts, so disk reads stay out of the rates.
  // Binary mode hands the parsers the exact bytes, whatever the encoding.
  std::vector<std::string> files;
  const auto folder = std::filesystem::path(VENNIC_SOURCE_DIR) / "tests/feeds/data";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files.push_back(text.str());
  }
  return files;
}

// About 5 MB: 2,000 items with a 2 KB body of markup each, as a busy blog's full-text feed.
const std::string& largeFeed() {
  static const std::string feed = [] {
    std::string body;
    // The markup is entity-escaped, so to libxml2 each body is one long text full of references,
    // not elements. The CDATA block added to each item below covers the other way feeds carry
    // HTML.
    for (int i = 0; i < 20; ++i) {
      body += "&lt;p&gt;Paragraph with &lt;a href=\"https://example.com/x\"&gt;a link&lt;/a&gt; and "
              "some text to read, 中文内容也在这里。&lt;/p&gt;\n";
    }
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
        "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"><channel><title>Large</title>\n";
    for (int i = 0; i < 2000; ++i) {
      // The number goes into title, link and guid, so no two of the 2,000 items share an identity,
      // which matters to the article count BM_FeedParserLarge checks.
      xml += "<item><title>Item " + std::to_string(i) + "</title><link>https://example.com/p/" +
             std::to_string(i) + "</link><guid>g" + std::to_string(i) +
             "</guid><pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate><description>" + body +
             "</description><content:encoded><![CDATA[<div>" + std::to_string(i) +
             "</div>]]></content:encoded></item>\n";
    }
    xml += "</channel></rss>\n";
    return xml;
  }();
  return feed;
}

// One item whose body holds a million nested elements (about 7 MB, inside the download cap).
const std::string& deepFeed() {
  static const std::string feed = [] {
    constexpr int kDepth = 1'000'000;
    std::string xml = "<rss><channel><item><title>deep</title><description type=\"xhtml\">";
    // Each level takes 3 bytes for its opening tag and 4 for its closing one, so a million levels
    // need 7,000,000 bytes; the extra 200 cover the wrapper.
    xml.reserve(kDepth * 7 + 200);
    for (int i = 0; i < kDepth; ++i) xml += "<b>";
    for (int i = 0; i < kDepth; ++i) xml += "</b>";
    xml += "</description></item></channel></rss>";
    return xml;
  }();
  return feed;
}

void noStart(void*, const xmlChar*, const xmlChar**) {}
void noEnd(void*, const xmlChar*) {}
void noCharacters(void*, const xmlChar*, int) {}
// Variadic because libxml2's message callbacks are printf-like; it discards the text so that
// printing errors doesn't enter the timings.
void noMessage(void*, const char*, ...) {}

// libxml2's push parser with the same SAX1 defaults and do-nothing element callbacks: the floor
// that any parser built on it cannot go below.
bool libxml2Pass(const std::string& data) {
  xmlSAXHandler handler;
  std::memset(&handler, 0, sizeof handler);
  // This fills in the whole default table, so it must come before the assignments below, which it
  // would otherwise overwrite.
  xmlSAXVersion(&handler, 1);
  handler.startElement = noStart;
  handler.endElement = noEnd;
  handler.characters = noCharacters;
  handler.cdataBlock = noCharacters;
  handler.warning = noMessage;
  handler.error = noMessage;
  handler.fatalError = noMessage;
  xmlSetGenericErrorFunc(nullptr, noMessage);
  // The first four bytes go in at creation so that libxml2 can detect the encoding; the rest
  // follows from offset 4. The input must therefore hold at least four bytes.
  xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, nullptr, data.data(), 4, nullptr);
  xmlCtxtUseOptions(context, XML_PARSE_NONET);
  // The final 1 marks the end of the input; without it the parser would wait for more and never
  // check that the document is complete.
  xmlParseChunk(context, data.data() + 4, static_cast<int>(data.size() - 4), 1);
  const bool ok = context->wellFormed;
  // The default start-of-document callback still creates a document, and freeing the context
  // doesn't free it, so it has to go first, while the context still points to it.
  if (context->myDoc) xmlFreeDoc(context->myDoc);
  xmlFreeParserCtxt(context);
  return ok;
}

void BM_FeedParserCorpus(benchmark::State& state) {
  const auto files = corpus();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& file : files) {
      // A new parser is made for each file, and the result is destroyed within the loop, so both
      // count towards the time.
      auto result = FeedParser(benchFeed()).parse(file);
      benchmark::DoNotOptimize(result);
      bytes += file.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_FeedParserCorpus);

// Takes the same files and counts bytes the same way as BM_FeedParserCorpus, so the two rates
// compare directly.
void BM_Libxml2Corpus(benchmark::State& state) {
  const auto files = corpus();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& file : files) {
      benchmark::DoNotOptimize(libxml2Pass(file));
      bytes += file.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_Libxml2Corpus);

void BM_FeedParserLarge(benchmark::State& state) {
  const auto& xml = largeFeed();
  for (auto _ : state) {
    auto result = FeedParser(benchFeed()).parse(xml);
    // A parse that stopped early would look like a fast one, so every pass must yield all 2,000
    // articles.
    if (!result.ok() || result->articles.size() != 2000) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_FeedParserLarge)->Unit(benchmark::kMillisecond);

void BM_Libxml2Large(benchmark::State& state) {
  const auto& xml = largeFeed();
  for (auto _ : state) benchmark::DoNotOptimize(libxml2Pass(xml));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_Libxml2Large)->Unit(benchmark::kMillisecond);

// The outcome isn't checked: the time runs until the parser returns, whether it accepts the
// document or refuses it.
void BM_FeedParserMillionNested(benchmark::State& state) {
  const auto& xml = deepFeed();
  for (auto _ : state) {
    auto result = FeedParser(benchFeed()).parse(xml);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_FeedParserMillionNested)->Unit(benchmark::kMillisecond);

void BM_Libxml2MillionNested(benchmark::State& state) {
  const auto& xml = deepFeed();
  for (auto _ : state) benchmark::DoNotOptimize(libxml2Pass(xml));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_Libxml2MillionNested)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
