// The reader's costs: building the page, loading it into a live web view, the extraction script
// on a large page, and the memory of the web engine's processes. Needs a display:
//   xvfb-run -a build/gui/bench/reader_bench
#include <benchmark/benchmark.h>

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <adwaita.h>
#include <glib/gstdio.h>
#include <gtkmm/box.h>

#include "library/app_settings.h"
#include "library/digest.h"
#include "library/library_json.h"
#include "library/library_store.h"
#include "platform/async.h"
#include "platform/json_writer.h"
#include "platform/language_recognizer.h"
#include "platform/resources.h"
#include "reader/article_web_view.h"
#include "reader/content_extractor.h"
#include "reader/effective_color_scheme.h"
#include "reader/reader_screen.h"
#include "reader/reader_web_view.h"
#include "reader/web_script.h"

namespace vennic {
namespace {

// Polls the default main context from this thread, so events that `done` depends on keep being
// dispatched while it waits. `done` is asked before the clock, so a condition met during the last
// iteration still counts even when the deadline has passed. With a predicate that stays false it
// serves as a pause during which the main loop runs.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    // Sleeps half a millisecond when nothing is pending, which spares the processor for the web
    // processes. A condition met during the sleep is noticed up to about 0.5 ms late, and that
    // sets the resolution of the timings built on this wait.
    if (!g_main_context_pending(nullptr)) g_usleep(500);
  }
  return true;
}

// Sentences of an English article, different enough from each other that each block is its own text.
std::string sentence(int i) {
  static const char* kWords[] = {"reader", "feed", "article", "morning", "language", "library", "window", "quiet",
                                 "careful", "translation", "paragraph", "evening", "question", "answer", "river"};
  std::string text = "The";
  for (int w = 0; w < 14; ++w) {
    text += ' ';
    // The step of 3 over 15 words visits five of them and then repeats, and `i * 7` picks where to
    // start: i = 1 gives the indexes 7, 10, 13, 1, 4, so "quiet paragraph answer feed language".
    // The word order recurs after 15 sentences, so it is the number at the end that keeps them
    // distinct.
    text += kWords[(i * 7 + w * 3) % 15];
  }
  return text + " was written " + std::to_string(i) + " times.";
}

// About `bytes` of article (text and html together): paragraphs of ~250 characters, every tenth
// one a heading.
std::vector<ContentBlock> articleBlocks(std::size_t bytes) {
  // The size is checked before a block is added, so the result passes `bytes` by at most one
  // block. Block 0 is a heading, and so are 10, 20 and so on.
  std::vector<ContentBlock> blocks;
  std::size_t total = 0;
  for (int i = 0; total < bytes; ++i) {
    std::string text;
    // Paragraph i takes the sentences 2i and 2i + 1, so no two paragraphs share one: paragraph 3
    // has 6 and 7, paragraph 4 has 8 and 9.
    for (int s = 0; s < 2; ++s) text += sentence(i * 2 + s) + " ";
    const bool heading = i % 10 == 0;
    if (heading) text = sentence(i);
    total += text.size() * 2;  // its text and its html
    blocks.push_back({"b" + std::to_string(i), heading ? "h2" : "p", text, SharedText("<em>" + text + "</em>"),
                      std::nullopt});
  }
  return blocks;
}

Article benchArticle() {
  return Article{"bench", *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), "A benchmark article",
                 std::nullopt, std::nullopt, SharedText("<p>bench</p>")};
}

// Keeps the translations beside the view value that looks them up. The lookup set in
// `bilingualPage` holds a pointer to this map, so a Page must stay at one address and outlive any
// use of that lookup; this is why it is handed round in a unique_ptr.
struct Page {
  std::map<std::string, std::string, std::less<>> translations;
  ArticleWebView value{.article = benchArticle()};
};

// The measured case: a 100 KB article in the bilingual mode with every paragraph translated.
std::unique_ptr<Page> bilingualPage(std::size_t bytes = 100 * 1024) {
  auto page = std::make_unique<Page>();
  page->value.htmlDigest = digest("<p>bench</p>");
  page->value.blocks = articleBlocks(bytes);
  for (const ContentBlock& block : page->value.blocks) {
    // The key is made for the pair "en" to "zh-Hans", in step with the source language set below.
    // The block's id at the end makes the translations differ from one another.
    page->translations[block.cacheKey("en", "zh-Hans")] = "这是一段译文，长度与原文相近。" + block.id;
  }
  // Captures the address of the map rather than a copy. A key that is not found gives null, and
  // `std::less<>` lets the string_view be looked up without building a string.
  page->value.translations = [map = &page->translations](std::string_view key) -> const std::string* {
    auto found = map->find(key);
    return found == map->end() ? nullptr : &found->second;
  };
  page->value.mode = ReadingMode::bilingual;
  page->value.showsTranslation = true;
  page->value.sourceName = "Bench";
  page->value.sourceLanguage = "en";
  page->value.translatedTitle = "基准文章";
  return page;
}

void BM_PageDocumentFirstBuild(benchmark::State& state) {
  auto page = bilingualPage();
  for (auto _ : state) {
    // A new BlockLanguages per iteration, so nothing remembered from the previous build shortens
    // this one. Compare the next benchmark, which keeps one object throughout.
    page->value.languages = std::make_shared<BlockLanguages>(LanguageRecognizer::standard());
    benchmark::DoNotOptimize(page->value.document());
  }
  state.counters["blocks"] = static_cast<double>(page->value.blocks.size());
}
BENCHMARK(BM_PageDocumentFirstBuild)->Unit(benchmark::kMillisecond);

void BM_PageDocumentLanguagesRemembered(benchmark::State& state) {
  auto page = bilingualPage();
  // Made once and filled by an untimed build, so the loop measures building the document with the
  // languages already known.
  page->value.languages = std::make_shared<BlockLanguages>(LanguageRecognizer::standard());
  (void)page->value.document();
  for (auto _ : state) benchmark::DoNotOptimize(page->value.document());
}
BENCHMARK(BM_PageDocumentLanguagesRemembered)->Unit(benchmark::kMillisecond);

// A live reader view in a window, shared by the engine benchmarks.
struct LiveReader {
  // The view and the window are members and exist before this body runs, so GTK must already be
  // initialised, which `main` does. The wait for mapping lets later loads run in a view that is on
  // screen.
  LiveReader() {
    window.set_default_size(900, 700);
    window.set_child(reader.widget());
    window.present();
    waitUntil([&] { return reader.widget().get_mapped(); });
  }
  ReaderWebView reader{[](const std::string&) {}};
  Gtk::Window window;
};
LiveReader& liveReader() {
  // Made at first use and deliberately not deleted, so no widget is torn down by static
  // destructors at exit. Benchmarks that use it share one view and must cope with the page the
  // last one left.
  static LiveReader* live = new LiveReader;
  return *live;
}

void BM_LoadHtmlToFinished(benchmark::State& state) {
  auto page = bilingualPage();
  page->value.languages = std::make_shared<BlockLanguages>(LanguageRecognizer::standard());
  const std::string document = page->value.document();
  WebKitWebView* view = liveReader().reader.webView();
  bool finished = false;
  // The lambda becomes a plain C function pointer and so cannot capture; the flag travels as the
  // user data instead. Finished counts only when the view is no longer loading as well.
  const gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer f) {
                                            if (e == WEBKIT_LOAD_FINISHED && !webkit_web_view_is_loading(v)) *static_cast<bool*>(f) = true;
                                          }),
                                          &finished);
  webkit_web_view_load_html(view, document.c_str(), nullptr);  // a warm-up: the process starts
  waitUntil([&] { return finished; });
  for (auto _ : state) {
    // Must be cleared before the load starts, or the wait would end at once on the previous load's
    // flag.
    finished = false;
    const auto start = std::chrono::steady_clock::now();
    webkit_web_view_load_html(view, document.c_str(), nullptr);
    waitUntil([&] { return finished; });
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // The handler points at the local `finished`, while the view outlives this function; left
  // connected, the next load would write through a dangling pointer.
  g_signal_handler_disconnect(view, handler);
  state.counters["page_KB"] = static_cast<double>(document.size()) / 1024;
}
BENCHMARK(BM_LoadHtmlToFinished)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// An article page of about 1 MB as a feed would carry it: paragraphs, headings, links and images.
std::string articleHtml(std::size_t bytes) {
  // Grows until the size is reached, so it ends at most one round and the closing tag above
  // `bytes`. Round 0 has a heading, a paragraph and a figure; later headings come every 12 rounds
  // and figures every 20, so both meet again at round 60.
  std::string html = "<article>";
  for (int i = 0; html.size() < bytes; ++i) {
    if (i % 12 == 0) html += "<h2 id=\"s" + std::to_string(i) + "\">" + sentence(i) + "</h2>";
    html += "<p class=\"body\" style=\"margin:0\">" + sentence(i) + " <a href=\"/post/" + std::to_string(i) +
            "\">a link</a> and <strong>" + sentence(i + 1) + "</strong> " + sentence(i + 2) + "</p>";
    if (i % 20 == 0) html += "<figure><img src=\"/img/" + std::to_string(i) + ".jpg\" alt=\"figure\"><figcaption>" + sentence(i) + "</figcaption></figure>";
  }
  return html + "</article>";
}

void BM_ExtractScriptOneMegabyte(benchmark::State& state) {
  const std::string html = articleHtml(1024 * 1024);
  ContentExtractor extractor([] { return std::optional<std::string>("function () { return '[]'; }"); });
  (void)runUntilComplete(extractor.extract("<p>warm</p>", *Url::parse("https://example.com/"), {}));
  const std::string script = *Resources::load("Extract.js");
  // Builds a JSON array that is pasted into the script as a literal: the html first, then the page
  // address, in the order the extraction function takes them. `appendString` does the quoting that
  // lets the markup sit inside the source text.
  std::string arguments = "[";
  JsonWriter::appendString(arguments, html);
  arguments += ",\"https://example.com/post\"]";
  // Timed inside the web process: the script alone, without handing the page over.
  const std::string timed = "(function () { const args = " + arguments + "; const start = performance.now(); (" + script +
                            ")(args[0], args[1]); return performance.now() - start; })()";
  for (auto _ : state) {
    auto value = runUntilComplete(WebScript::evaluate(extractor.webView(), timed));
    // An evaluation that fails, or gives something other than a number, ends the benchmark instead
    // of entering a false time.
    if (!value || !jsc_value_is_number(value->get())) {
      state.SkipWithError("the script failed");
      break;
    }
    // `performance.now()` counts milliseconds and the benchmark wants seconds: 25 becomes 0.025.
    state.SetIterationTime(jsc_value_to_double(value->get()) / 1000);
  }
  state.counters["page_KB"] = static_cast<double>(html.size()) / 1024;
}
BENCHMARK(BM_ExtractScriptOneMegabyte)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ExtractionOneMegabyteWithItsView(benchmark::State& state) {
  const std::string html = articleHtml(1024 * 1024);
  std::size_t blocks = 0;
  for (auto _ : state) {
    // Created and destroyed inside the timed loop, so the figure includes the view's start and its
    // teardown.
    ContentExtractor extractor;  // a new hidden view with its own web process, as for every extraction
    auto result = runUntilComplete(extractor.extract(html, *Url::parse("https://example.com/post"), {}));
    if (!result) {
      state.SkipWithError(result.error().message.c_str());
      break;
    }
    blocks = result->size();
  }
  state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_ExtractionOneMegabyteWithItsView)->Unit(benchmark::kMillisecond)->Iterations(5);

// The proportional set size of every process this one started (the web engine's web, network
// and sandbox helper processes), in MB.
double enginePss() {
  // Works in two steps: read the parent of each process from /proc, then collect the descendants
  // of this one and add up their shares. Proportional size divides shared pages among the
  // processes that map them, so adding processes does not count those pages several times.
  std::map<int, int> parents;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const int pid = std::atoi(entry->d_name);
      // Entries that are not processes, such as "self", turn into 0 and are skipped.
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      // The process name stands in parentheses and may itself hold spaces or parentheses, so the
      // fields are counted from the last ")". For "1234 (Web Content) S 1200", reading two
      // characters further on gives the state S and the parent 1200.
      const std::size_t close = line.rfind(')');
      // A process that ended after the directory was read leaves an empty line and is passed over.
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      std::string state;
      int parent = 0;
      rest >> state >> parent;
      parents[pid] = parent;
    }
    closedir(proc);
  }
  std::set<int> ours{getpid()};
  // Repeats until a pass adds nothing, because the map is in pid order and a child can have a
  // lower pid than its parent. It would then be met before the parent is known and be picked up in
  // the next pass.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parents) {
      if (ours.count(parent) && ours.insert(pid).second) grew = true;
    }
  }
  double kilobytes = 0;
  for (int pid : ours) {
    if (pid == getpid()) continue;
    // A process that has gone, or whose file cannot be read, adds nothing to the sum.
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    double value = 0;
    std::string unit;
    while (rollup >> key) {
      // Compares the whole first word of a line, so "Pss_Anon:" and its like do not match. The
      // value is in kB, hence the division at the end.
      if (key == "Pss:") {
        rollup >> value >> unit;
        kilobytes += value;
        break;
      }
      rollup.ignore(1 << 20, '\n');
    }
  }
  return kilobytes / 1024;
}

// Shows an article in the live reader and waits for its page.
void showArticle(const std::string& id, std::size_t bytes) {
  auto page = bilingualPage(bytes);
  page->value.article.id = id;
  page->value.languages = std::make_shared<BlockLanguages>(LanguageRecognizer::standard());
  ReaderWebView& reader = liveReader().reader;
  reader.startAfresh();
  // Taken after the id is set, so the key belongs to this article; the wait compares it so that
  // another page's loaded state does not end it.
  const std::string key = page->value.pageKey();
  reader.update(page->value);
  waitUntil([&] { return reader.coordinator().loaded() && reader.coordinator().key() == key; });
}

// The counters are the result here, not the time: readings with one article open, during two
// extractions, after them, and after many page changes.
void BM_EngineMemory(benchmark::State& state) {
  double open = 0, extracting = 0, extractingLarge = 0, afterExtraction = 0, afterChanges = 0, afterLargeChanges = 0, settleSeconds = 0;
  for (auto _ : state) {
    showArticle("first", 100 * 1024);
    waitUntil([] { return false; }, std::chrono::milliseconds(1000));
    open = enginePss();
    {
      // The inner block keeps the extractor alive while memory is read and destroys it before the
      // wait that follows, which watches its memory being given back.
      ContentExtractor extractor;
      (void)runUntilComplete(extractor.extract(articleHtml(1024 * 1024), *Url::parse("https://example.com/"), {}));
      extracting = enginePss();
    }
    // Waits until memory is within 5 per cent of the first reading, for 2 seconds at most: from
    // 200 MB open, the limit is 210.
    waitUntil([&] { return enginePss() <= open * 1.05; }, std::chrono::milliseconds(2000));
    {
      ContentExtractor extractor;
      (void)runUntilComplete(extractor.extract(articleHtml(3 * 1024 * 1024), *Url::parse("https://example.com/"), {}));
      extractingLarge = enginePss();
    }
    const auto start = std::chrono::steady_clock::now();
    waitUntil([&] { return enginePss() <= open * 1.05; }, std::chrono::milliseconds(2000));
    // A value near 2 means that the deadline ended the wait, not the return to the limit.
    settleSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    afterExtraction = enginePss();
    for (int i = 0; i < 30; ++i) showArticle("article-" + std::to_string(i), 100 * 1024);
    waitUntil([] { return false; }, std::chrono::milliseconds(1000));
    afterChanges = enginePss();
    for (int i = 0; i < 30; ++i) showArticle("large-" + std::to_string(i), 1024 * 1024);
    // Ends on a page of the same size as the first, so the last reading can be compared with
    // `open` without the weight of a 1 MB page.
    showArticle("last", 100 * 1024);
    waitUntil([] { return false; }, std::chrono::milliseconds(1000));
    afterLargeChanges = enginePss();
  }
  state.counters["open_MB"] = open;
  state.counters["extracting_1MB_MB"] = extracting;
  state.counters["extracting_3MB_MB"] = extractingLarge;
  state.counters["after_extraction_MB"] = afterExtraction;
  state.counters["settle_s"] = settleSeconds;
  state.counters["after_30_changes_MB"] = afterChanges;
  state.counters["after_30_1MB_changes_MB"] = afterLargeChanges;
}
BENCHMARK(BM_EngineMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Opening an article, from the selection to its page's end of loading in the warm reader web
// view: the old screen goes, the view starts afresh, a new screen prepares the article (from the
// content cache, or through an extraction in a new hidden view) and loads its page. The position
// restore's own later attempts are not counted.
struct OpeningReader {
  static constexpr int kArticles = 24;

  // Prepares a library on disk, then a store over it. The file must be written before the store is
  // constructed, since `open` takes its articles from the store by index.
  OpeningReader() {
    adw_init();
    Resources::registerBundle();
    gchar* made = g_dir_make_tmp("vennic-bench-XXXXXX", nullptr);
    folder = made;
    g_free(made);
    const Feed feed{*Uuid::parse("0B1B7A5C-52A1-4D5E-9C0B-8C7A1E0D9A11"), *Url::parse("https://example.com/feed.xml"),
                    "Bench", TranslationPolicy::automatic};
    const std::string html = articleHtml(100 * 1024);
    LibrarySnapshot snapshot{{feed}, {}, {}, {}, std::nullopt, std::nullopt, std::nullopt};
    for (int i = 0; i < kArticles; ++i) {
      // The articles share one html, but id and address differ, so an article's cached content is
      // not taken for another's.
      const std::string id = digest("bench-" + std::to_string(i));
      snapshot.articles.push_back(Article{id, feed.id, "Article " + std::to_string(i),
                                          Url::parse("https://example.com/post/" + std::to_string(i)), std::nullopt,
                                          SharedText(html)});
    }
    g_file_set_contents((folder + "/library.json").c_str(), LibraryJson::encode(snapshot).c_str(), -1, nullptr);
    store = std::make_unique<LibraryStore>(folder);
    defaults = std::make_unique<Defaults>(folder + "/defaults.ini");
    settings = std::make_unique<AppSettings>(*defaults);
    window.set_default_size(900, 700);
    window.set_child(holder);
    window.present();
    waitUntil([&] { return holder.get_mapped(); });
  }

  // Opens the article at `index` and waits for its page; the time it took.
  double open(std::size_t index) {
    // A copy, so the article does not depend on the store's list while the main loop runs below.
    const Article article = store->articles()[index];
    const auto start = std::chrono::steady_clock::now();
    if (screen) {
      // The box has to let go of the old screen before it is destroyed, and both come before the
      // shared view is reset for the new one. This teardown is inside the measured time.
      holder.remove(*screen);
      screen.reset();
    }
    reader.startAfresh();
    screen = std::make_unique<ReaderScreen>(std::make_unique<ReaderScreenModel>(article, *store, *settings), reader,
                                            scheme);
    holder.append(*screen);
    const bool shown = waitUntil([&] {
      // Three conditions must hold together: the model has finished preparing, the view has loaded
      // a page, and that page's key is the one the model would show now.
      if (screen->model().loading() || !reader.coordinator().loaded()) return false;
      return reader.coordinator().key() == screen->model().page(scheme.current()).pageKey();
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Minus one stands for a page that did not appear within 30 seconds; callers test for a
    // negative value before reporting.
    return shown ? seconds : -1;
  }

  // The order of the members matters: the screen comes last because it uses the store, settings,
  // view and scheme, and members are destroyed in reverse.
  std::string folder;
  std::unique_ptr<LibraryStore> store;
  std::unique_ptr<Defaults> defaults;
  std::unique_ptr<AppSettings> settings;
  ReaderWebView reader{[](const std::string&) {}};
  EffectiveColorScheme scheme;
  Gtk::Window window;
  Gtk::Box holder;
  std::unique_ptr<ReaderScreen> screen;
};
OpeningReader& openingReader() {
  static OpeningReader* opening = new OpeningReader;
  return *opening;
}

void BM_OpenToShownFromTheContentCache(benchmark::State& state) {
  OpeningReader& opening = openingReader();
  // Every article extracted once, and the view warm.
  for (std::size_t i = 0; i < 2; ++i) (void)opening.open(i);
  std::size_t next = 0;
  for (auto _ : state) {
    // The warm-up ends on article 1, so the first timed opening is article 0, and the two
    // alternate from there; an opening is thus a real change of article.
    const double seconds = opening.open(next++ % 2);
    if (seconds < 0) {
      state.SkipWithError("the page did not show");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_OpenToShownFromTheContentCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OpenToShownWithExtraction(benchmark::State& state) {
  OpeningReader& opening = openingReader();
  (void)opening.open(0);  // the view warm
  std::size_t next = 2;   // articles not opened yet: nothing cached
  for (auto _ : state) {
    // Starting at 2, the 24 articles allow 22 openings, and the 10 iterations use 2 to 11. Opening
    // one again would find its content cached and measure something else.
    if (next >= OpeningReader::kArticles) {
      state.SkipWithError("out of articles");
      break;
    }
    const double seconds = opening.open(next++);
    if (seconds < 0) {
      state.SkipWithError("the page did not show");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["article_KB"] = 100;
}
BENCHMARK(BM_OpenToShownWithExtraction)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace vennic

// Has its own main because GTK must be running before any benchmark makes a widget. The check
// variant returns false without a display, which allows a plain message and exit code 1.
int main(int argc, char** argv) {
  if (!gtk_init_check()) {
    fprintf(stderr, "reader_bench needs a display: run it under xvfb-run\n");
    return 1;
  }
  // Sets up gtkmm's wrappers, which a Gtk::Application would otherwise do; none is created here.
  Gtk::init_gtkmm_internals();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
