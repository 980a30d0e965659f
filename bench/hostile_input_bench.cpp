// Documents built to make the parser and discovery's page scan spend time or memory out of all
// proportion to their size, from 10 KB to the 8 MB download cap. For each shape the counters
// give the time per input byte and the peak heap per input byte (every allocation of ours and
// libxml2's, counted as it happens): flat from the smallest to the largest means linear.
//
// The floods are the worst the parser still accepts (256 attributes or namespace declarations
// to a tag, 9,000 distinct names); larger ones are refused after the first tag that passes the
// bound, in time that only falls per byte. Entity expansion is bounded by the download cap, so
// past the size where the expansion reaches it, its time per byte falls too.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlmemory.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "feeds/feed_discovery.h"
#include "feeds/feed_parser.h"

namespace {

std::atomic<std::size_t> heapNow{0}, heapPeak{0};

void noteAllocation(void* p) {
  if (!p) return;
  const std::size_t now = heapNow.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) +
                          malloc_usable_size(p);
  std::size_t peak = heapPeak.load(std::memory_order_relaxed);
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}
void noteRelease(void* p) {
  if (p) heapNow.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
}

void* countedMalloc(std::size_t size) {
  void* p = std::malloc(size);
  noteAllocation(p);
  return p;
}
void countedFree(void* p) {
  noteRelease(p);
  std::free(p);
}
void* countedRealloc(void* p, std::size_t size) {
  noteRelease(p);
  void* moved = std::realloc(p, size);
  noteAllocation(moved ? moved : p);
  return moved;
}
char* countedStrdup(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(countedMalloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

const vennic::Feed& benchFeed() {
  static const vennic::Feed feed{*vennic::Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                                 *vennic::Url::parse("https://example.com/feed.xml"), "Bench",
                                 vennic::TranslationPolicy::automatic};
  return feed;
}

// `piece(i)` repeated between `head` and `tail` until the document has about `size` bytes.
template <typename Piece>
std::string document(std::size_t size, const std::string& head, Piece piece, const std::string& tail) {
  std::string out = head;
  out.reserve(size + 4096);
  for (std::size_t i = 0; out.size() + tail.size() < size; ++i) out += piece(i);
  return out + tail;
}

std::string attributes(std::size_t count, const char* prefix) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += " " + std::string(prefix) + std::to_string(i) + "='u'";
  return out;
}

std::string shape(const std::string& name, std::size_t size) {
  const std::string item = "<item><title>t</title></item>";
  if (name == "entityExpansion") {
    return document(size, "<!DOCTYPE rss [<!ENTITY e \"" + std::string(100, 'x') +
                              "\">]><rss><channel><item><description>",
                    [](std::size_t) { return std::string("&e;"); }, "</description></item></channel></rss>");
  }
  if (name == "attributeFlood") {
    const std::string tag = "<x" + attributes(256, "a") + "/>";
    return document(size, "<rss><channel><item><description>", [&](std::size_t) { return tag; },
                    "</description></item></channel></rss>");
  }
  if (name == "namespaceFlood") {
    const std::string tag = "<x" + attributes(256, "xmlns:n") + "/>";
    return document(size, "<rss><channel><item><description>", [&](std::size_t) { return tag; },
                    "</description></item></channel></rss>");
  }
  if (name == "childFlood") {
    return document(size, "<rss><channel><item>",
                    [](std::size_t i) { return "<c" + std::to_string(i % 9000) + "/>"; },
                    "</item></channel></rss>");
  }
  if (name == "deepNesting") {
    const std::size_t depth = size / 7;
    std::string out = "<rss><channel><item><title>deep</title><description type=\"xhtml\">";
    out.reserve(size + 200);
    for (std::size_t i = 0; i < depth; ++i) out += "<b>";
    for (std::size_t i = 0; i < depth; ++i) out += "</b>";
    return out + "</description></item></channel></rss>";
  }
  if (name == "nestedBlankTitles") {
    const std::size_t depth = size / 16;
    std::string out = "<rss><channel>";
    for (std::size_t i = 0; i < depth; ++i) out += "<title> ";
    for (std::size_t i = 0; i < depth; ++i) out += "</title>";
    return out + item + "</channel></rss>";
  }
  const auto page = [&](const std::string& piece) {
    return document(size, "<html><head>", [&](std::size_t) { return piece; },
                    "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"/feed\"></head></html>");
  };
  if (name == "pageOfOpenLinks") return page("<link ");
  if (name == "pageOfOpenComments") return page("<!-- ");
  if (name == "pageOfOpenScripts") return page("<script>");
  if (name == "ordinaryPage") {
    return page("<p class=\"x\">Text <a href=\"/a\">link</a></p>\n<!-- note -->\n"
                "<script>var a = 1;</script>\n<link rel=\"stylesheet\" href=\"/s.css\">\n");
  }
  std::abort();
}

void run(benchmark::State& state, const std::string& name) {
  const std::string input = shape(name, static_cast<std::size_t>(state.range(0)));
  const bool page = name.find("age") != std::string::npos;
  std::size_t peak = 0;
  for (auto _ : state) {
    heapPeak.store(heapNow.load());
    const std::size_t before = heapNow.load();
    if (page) {
      auto links = vennic::FeedDiscovery::links(input, benchFeed().url);
      benchmark::DoNotOptimize(links);
    } else {
      auto parsed = vennic::FeedParser(benchFeed()).parse(input);
      benchmark::DoNotOptimize(parsed);
    }
    peak = std::max(peak, heapPeak.load() - before);
  }
  const double bytes = static_cast<double>(input.size());
  state.counters["bytes"] = bytes;
  state.counters["time/byte"] =
      benchmark::Counter(bytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak/byte"] = static_cast<double>(peak) / bytes;
}

void registerShapes() {
  for (const char* name : {"entityExpansion", "attributeFlood", "namespaceFlood", "childFlood",
                           "deepNesting", "nestedBlankTitles", "pageOfOpenLinks", "pageOfOpenComments",
                           "pageOfOpenScripts", "ordinaryPage"}) {
    benchmark::RegisterBenchmark(name, [name](benchmark::State& state) { run(state, name); })
        ->Arg(10'000)
        ->Arg(100'000)
        ->Arg(1'000'000)
        ->Arg(8'000'000)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = countedMalloc(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }

int main(int argc, char** argv) {
  // Before libxml2 allocates anything, so that all it allocates is counted.
  xmlMemSetup(countedFree, countedMalloc, countedRealloc, countedStrdup);
  registerShapes();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
