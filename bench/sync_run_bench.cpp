// The folder sync at the size users keep: 10,000 articles of about 1 KB of HTML in 20 subscriptions,
// three computers' folders each holding the whole merged document, each other computer with 1 % of
// the flags stamped anew. Counters give CPU and main-thread milliseconds, the longest main-thread
// slice, bytes written, and the peak memory above the library's own.
//
//   build/gui/bench/sync_run_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "library/app_settings.h"
#include "library/library_json.h"
#include "library/library_store.h"
#include "platform/json_writer.h"
#include "sync/directory_sync_files.h"
#include "sync/icloud_directory_sync.h"
#include "sync/sync_folder.h"
#include "synthetic_library.h"

namespace vennic {
namespace {

constexpr int kArticles = 10000;
const char* kOthers[] = {"22222222-2222-4222-8222-222222222222", "33333333-3333-4333-8333-333333333333"};


double cpuMs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Bytes this process has handed to write() so far, the main loop's wake-ups included (8 bytes each,
// to its event descriptor): a run that writes no file still counts a few dozen.
double bytesWritten() {
  std::ifstream io("/proc/self/io");
  std::string key;
  double value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return 0;
}

// Processor nanoseconds of each thread alive now, by thread id.
std::map<int, double> threadCpu() {
  std::map<int, double> out;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double ns = 0;
    if (schedstat >> ns) out[std::stoi(task.path().filename().string())] = ns;
  }
  return out;
}

// The processor time spent between two snapshots by threads that were not there at both: the
// threads a sync run starts for its steps and decoders, and ends. With the main thread's own time,
// that is the run's part, apart from the library file's writer, which lives on.
double passingThreadsMs(const std::map<int, double>& before, const std::map<int, double>& after, double processMs) {
  double staying = 0;
  for (const auto& [id, ns] : after) {
    auto then = before.find(id);
    if (then != before.end()) staying += ns - then->second;
  }
  return processMs - staying / 1e6;
}

double residentKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size()));
  }
  return 0;
}

std::string mark(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "none";
  return std::to_string(info.st_ino) + ":" + std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_size);
}

// Runs one sync, driving the main loop by hand to time each of its slices (the main thread's
// processor time in each dispatch), up to the main loop taking back what the library file's writer
// wrote of the run's save. Gives the longest slice.
double runTimingSlices(ICloudDirectorySync& controller, LibraryStore& store, AppSettings& settings) {
  bool done = false;
  spawn([&]() -> Task<> {
    co_await controller.synchronize(store, settings);
    done = true;
  });
  double longest = 0;
  auto dispatch = [&longest](bool wait) {
    const double start = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    const bool dispatched = g_main_context_iteration(nullptr, wait);
    longest = std::max(longest, cpuMs(CLOCK_THREAD_CPUTIME_ID) - start);
    return dispatched;
  };
  while (!done) dispatch(true);
  store.waitForPendingWrite();
  while (dispatch(false)) {
  }
  return longest;
}

// One computer with a large library, bound to a sync folder that holds two more computers' files.
struct Scene {
  std::string base;
  std::string library;
  std::string folder;
  std::unique_ptr<Defaults> defaults;
  std::unique_ptr<AppSettings> settings;
  std::unique_ptr<LibraryStore> store;
  std::unique_ptr<ICloudDirectorySync> controller;

  Scene(int articles, std::size_t htmlBytes, bool withOthers = true) {
    gchar* made = g_dir_make_tmp("vennic-sync-bench-XXXXXX", nullptr);
    base = made;
    g_free(made);
    library = base + "/library";
    folder = base + "/folder";
    std::filesystem::create_directories(library);
    std::filesystem::create_directories(folder);
    const LibrarySnapshot snapshot = syntheticLibrary(articles, htmlBytes);
    std::ofstream(library + "/library.json", std::ios::binary) << LibraryJson::encode(snapshot);
    defaults = std::make_unique<Defaults>(base + "/defaults.ini");
    (void)SyncFolder::choose(*defaults, folder);
    settings = std::make_unique<AppSettings>(*defaults);
    open();
    if (withOthers) {
      // The other computers hold the whole document, each with 1 % of the flags stamped anew.
      for (int w = 0; w < 2; ++w) {
        LibrarySyncDocument theirs = store->syncState().document;
        int n = 0;
        for (const auto& [key, entry] : store->syncState().document.entries) {
          if (!key.starts_with("read:") || n++ % 25 != w) continue;
          LibrarySyncEntry stamped = entry;
          stamped.time = Date{entry.time.sinceReferenceDate + 1000 + w};
          stamped.writer = kOthers[w];
          stamped.value = SharedText(entry.value && entry.value->view() == "true" ? "false" : "true");
          theirs.entries.insert_or_assign(key, stamped);
        }
        SyncFileCache cache;
        (void)DirectorySyncFiles::write(theirs, kOthers[w], folder, CancellationToken(), cache);
      }
    }
    run();
    run();
  }
  ~Scene() {
    controller.reset();
    store.reset();
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  void open() {
    store = std::make_unique<LibraryStore>(library);
    controller = std::make_unique<ICloudDirectorySync>(*defaults);
  }
  void run() { runUntilComplete(controller->synchronize(*store, *settings)); }
  std::string own(const char* name) { return folder + "/Sync/v1/" + store->syncState().writer + "/" + name; }
  double runTimingSlices() { return vennic::runTimingSlices(*controller, *store, *settings); }
};

Scene& largeScene() {
  static Scene scene(kArticles, 1000);
  return scene;
}

// Nothing changed anywhere since the last run.
void BM_IdleRun(benchmark::State& state) {
  Scene& scene = largeScene();
  double cpu = 0, main = 0, written = 0, slice = 0, steps = 0;
  int libraryRewrites = 0, syncRewrites = 0;
  for (auto _ : state) {
    settle(*scene.store);
    const std::string before = mark(scene.store->file()) + mark(scene.own("articles.json")) +
                               mark(scene.own("reading-state.json")) + mark(scene.own("subscriptions.json"));
    const std::string libraryBefore = mark(scene.store->file());
    const auto threads = threadCpu();
    const double c = cpuMs(CLOCK_PROCESS_CPUTIME_ID), m = cpuMs(CLOCK_THREAD_CPUTIME_ID), w = bytesWritten();
    slice = std::max(slice, scene.runTimingSlices());
    const double process = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - c;
    cpu += process;
    main += cpuMs(CLOCK_THREAD_CPUTIME_ID) - m;
    steps += passingThreadsMs(threads, threadCpu(), process);
    written += bytesWritten() - w;
    libraryRewrites += mark(scene.store->file()) != libraryBefore;
    syncRewrites += (mark(scene.store->file()) + mark(scene.own("articles.json")) + mark(scene.own("reading-state.json")) +
                     mark(scene.own("subscriptions.json"))) != before && mark(scene.store->file()) == libraryBefore;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = cpu / n;
  // The run's own part: its steps' threads and the main thread, without the library file's writer.
  state.counters["sync_cpu_ms"] = (steps + main) / n;
  state.counters["main_ms"] = main / n;
  state.counters["longest_slice_ms"] = slice;
  state.counters["bytes_written"] = written / n;
  state.counters["library_rewrites"] = libraryRewrites / n;
  state.counters["sync_file_rewrites"] = syncRewrites / n;
  state.SetLabel(scene.controller->status());
}
BENCHMARK(BM_IdleRun)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// All nine files new to this computer: nothing of them decoded yet.
void BM_ColdRun(benchmark::State& state) {
  Scene& scene = largeScene();
  double cpu = 0, peak = 0, own = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.controller = std::make_unique<ICloudDirectorySync>(*scene.defaults);
    settle(*scene.store);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak from here on
    const double rss = residentKb("VmRSS:");
    state.ResumeTiming();
    const auto threads = threadCpu();
    const double c = cpuMs(CLOCK_PROCESS_CPUTIME_ID), m = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    scene.run();
    const double process = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - c;
    cpu += process;
    own += passingThreadsMs(threads, threadCpu(), process) + cpuMs(CLOCK_THREAD_CPUTIME_ID) - m;
    peak = std::max(peak, residentKb("VmHWM:") - rss);
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
  state.counters["sync_cpu_ms"] = own / static_cast<double>(state.iterations());
  state.counters["peak_above_library_MB"] = peak / 1024;
  state.SetLabel(scene.controller->status());
}
BENCHMARK(BM_ColdRun)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Another computer changed `state.range(0)` articles: the run imports them.
void BM_RemoteChanges(benchmark::State& state) {
  Scene& scene = largeScene();
  const int changes = static_cast<int>(state.range(0));
  double slice = 0, main = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    LibrarySyncDocument theirs;
    int n = 0;
    for (const auto& [key, entry] : scene.store->syncState().document.entries) {
      if (!key.starts_with("article:") || n >= changes) continue;
      ++n;
      std::string value(entry.value->view());
      const auto at = value.find("<\\/p>");
      value.insert(at, " edited " + std::to_string(round));
      theirs.entries.insert_or_assign(key, LibrarySyncEntry{SharedText(value), Date{entry.time.sinceReferenceDate + 5000},
                                                            kOthers[0]});
    }
    SyncFileCache cache;
    (void)DirectorySyncFiles::write(theirs, kOthers[0], scene.folder, CancellationToken(), cache);
    settle(*scene.store);
    state.ResumeTiming();
    const double m = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    slice = std::max(slice, scene.runTimingSlices());
    main += cpuMs(CLOCK_THREAD_CPUTIME_ID) - m;
  }
  state.counters["longest_slice_ms"] = slice;
  state.counters["main_ms"] = main / static_cast<double>(state.iterations());
  state.SetLabel(scene.controller->status());
}
BENCHMARK(BM_RemoteChanges)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A computer's first sync: its library is empty and 10,000 articles arrive at once.
void BM_FirstSyncOfAComputer(benchmark::State& state) {
  Scene& scene = largeScene();
  double slice = 0, main = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The last round's library goes first: its writer handed back what it wrote, which the main
    // loop drops now, not in this round's run.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    const std::string library = scene.base + "/newcomer";
    std::filesystem::remove_all(library);
    std::filesystem::create_directories(library);
    LibrarySnapshot empty;
    std::ofstream(library + "/library.json", std::ios::binary) << LibraryJson::encode(empty);
    Defaults defaults(scene.base + "/newcomer.ini");
    defaults.setString(SyncFolder::kFolderKey, scene.folder);
    AppSettings settings(defaults);
    LibraryStore store(library);
    ICloudDirectorySync controller(defaults);
    // The first run makes the one-time backup, which is exempt; the import comes with it.
    state.ResumeTiming();
    const double m = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    slice = std::max(slice, runTimingSlices(controller, store, settings));
    main += cpuMs(CLOCK_THREAD_CPUTIME_ID) - m;
    if (store.articles().size() != static_cast<std::size_t>(kArticles)) state.SkipWithError("not everything arrived");
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  state.counters["longest_slice_ms"] = slice;
  state.counters["main_ms"] = main / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstSyncOfAComputer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One flag changed here: the run rewrites only reading-state.json.
void BM_OneFlagChangedHere(benchmark::State& state) {
  Scene& scene = largeScene();
  double subscriptions = 0, articles = 0, readingState = 0, libraryFile = 0;
  std::size_t index = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Article& article = scene.store->articles()[index++ * 37 % kArticles];
    scene.store->setRead(article.id, !article.isRead);
    scene.store->waitForPendingWrite();  // the edit's own save
    const std::string s = mark(scene.own("subscriptions.json")), a = mark(scene.own("articles.json")),
                      r = mark(scene.own("reading-state.json")), l = mark(scene.store->file());
    state.ResumeTiming();
    scene.run();
    state.PauseTiming();
    scene.store->waitForPendingWrite();
    auto size = [](const std::string& path) { return static_cast<double>(std::filesystem::file_size(path)); };
    if (mark(scene.own("subscriptions.json")) != s) subscriptions += size(scene.own("subscriptions.json"));
    if (mark(scene.own("articles.json")) != a) articles += size(scene.own("articles.json"));
    if (mark(scene.own("reading-state.json")) != r) readingState += size(scene.own("reading-state.json"));
    if (mark(scene.store->file()) != l) libraryFile += size(scene.store->file());
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["subscriptions_bytes"] = subscriptions / n;
  state.counters["articles_bytes"] = articles / n;
  state.counters["reading_state_bytes"] = readingState / n;
  state.counters["library_json_bytes"] = libraryFile / n;
}
BENCHMARK(BM_OneFlagChangedHere)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Reading and decoding one articles.json of exactly 41,943,040 bytes.
void BM_FileAtTheLimit(benchmark::State& state) {
  Scene& scene = largeScene();
  const std::string path = scene.base + "/limit";
  std::filesystem::create_directories(path);
  {
    LibrarySyncDocument document;
    const auto& entries = scene.store->syncState().document.entries;
    int n = 0;
    for (const auto& [key, entry] : entries) {
      if (key.starts_with("article:")) document.entries.insert_or_assign(key + std::to_string(n++ % 3), entry);
    }
    JsonWriter writer(JsonWriter::Style::pretty, true);
    document.encodeJson(writer);
    std::string bytes = writer.take();
    while (bytes.size() > static_cast<std::size_t>(DirectorySyncFiles::maxSyncFileSize)) {
      // Too much: keep two thirds of the entries.
      LibrarySyncDocument fewer;
      int k = 0;
      for (const auto& [key, entry] : document.entries) {
        if (k++ % 3 != 0) fewer.entries.insert_or_assign(key, entry);
      }
      document = fewer;
      JsonWriter again(JsonWriter::Style::pretty, true);
      document.encodeJson(again);
      bytes = again.take();
    }
    bytes.insert(bytes.size() - 1, std::string(DirectorySyncFiles::maxSyncFileSize - bytes.size(), ' '));
    std::ofstream(path + "/articles.json", std::ios::binary) << bytes;
  }
  auto folder = SyncDirectory::open(path);
  for (auto _ : state) {
    SyncFile::Opened opened = SyncFile::open(*folder, "articles.json");
    auto document = opened.file->readDocument("articles.json");
    if (!document) state.SkipWithError("did not decode");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(state.iterations() * DirectorySyncFiles::maxSyncFileSize);
}
BENCHMARK(BM_FileAtTheLimit)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Binding at the start of a run while a save of a large library is still on its way to disk.
void BM_PrepareDirectorySyncDuringAWrite(benchmark::State& state) {
  static Scene scene(kArticles, 5000, false);
  const std::string account = *scene.store->syncState().directoryAccountID;
  double main = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.store->waitForPendingWrite();
    scene.store->star(scene.store->articles()[0].id);  // a save, now being written
    state.ResumeTiming();
    const double m = cpuMs(CLOCK_MONOTONIC);
    (void)scene.store->prepareDirectorySync(account);
    main += cpuMs(CLOCK_MONOTONIC) - m;
  }
  state.counters["main_ms"] = main / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PrepareDirectorySyncDuringAWrite)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Past the capacity: 10,000 articles of 5 KB do not fit in one articles.json. The run ends within
// 1.5 s and writes nothing after subscriptions.json.
void BM_TooLargeForTheFolder(benchmark::State& state) {
  static Scene scene(kArticles, 5000, false);
  int articlesWritten = 0, stateWritten = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string a = mark(scene.own("articles.json")), r = mark(scene.own("reading-state.json"));
    scene.controller = std::make_unique<ICloudDirectorySync>(*scene.defaults);
    settle(*scene.store);
    state.ResumeTiming();
    scene.run();
    articlesWritten += mark(scene.own("articles.json")) != a;
    stateWritten += mark(scene.own("reading-state.json")) != r;
  }
  state.counters["articles_written"] = articlesWritten;
  state.counters["reading_state_written"] = stateWritten;
  state.SetLabel(scene.controller->status());
}
BENCHMARK(BM_TooLargeForTheFolder)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace vennic

BENCHMARK_MAIN();
