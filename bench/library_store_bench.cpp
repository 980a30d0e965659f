// The store at the sizes users keep: loading, one flag edit with its save (the main thread's part,
// and the whole write), the change capture, and the file write, on synthetic libraries of 1,000 and
// 10,000 articles with 5 KB of HTML each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "library/library_file.h"
#include "library/library_store.h"
#include "synthetic_library.h"

namespace vennic {
namespace {

void BM_Load(benchmark::State& state) {
  const int articles = static_cast<int>(state.range(0));
  const std::string& folder = libraryFolder(articles);
  for (auto _ : state) {
    auto store = std::make_unique<LibraryStore>(folder);
    benchmark::DoNotOptimize(store->articles().size());
    if (store->persistenceError()) state.SkipWithError(store->persistenceError()->c_str());
    // Freeing a library is no part of loading one.
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * fileBytes(articles));
}

// The main thread's part of a click: the edit, the capture and handing the snapshot over. The
// writer is still busy with the previous click's file, as it is when a user clicks quickly, so each
// click also pays for copying what the writer still holds.
void BM_EditAndSaveMainThread(benchmark::State& state) {
  const int articles = static_cast<int>(state.range(0));
  LibraryStore store(libraryFolder(articles));
  const std::string id = store.articles()[static_cast<std::size_t>(articles / 2)].id;
  for (auto _ : state) store.star(id);
}

// The same click while the writer is idle, and the main loop has taken back what it wrote.
void BM_EditAndSaveMainThreadIdleWriter(benchmark::State& state) {
  const int articles = static_cast<int>(state.range(0));
  LibraryStore store(libraryFolder(articles));
  const std::string id = store.articles()[static_cast<std::size_t>(articles / 2)].id;
  for (auto _ : state) {
    store.star(id);
    state.PauseTiming();
    settle(store);
    state.ResumeTiming();
  }
}

// A click until its file is on disk.
void BM_EditAndSaveFullWrite(benchmark::State& state) {
  const int articles = static_cast<int>(state.range(0));
  LibraryStore store(libraryFolder(articles));
  const std::string id = store.articles()[static_cast<std::size_t>(articles / 2)].id;
  for (auto _ : state) {
    store.star(id);
    store.waitForPendingWrite();
  }
  state.SetBytesProcessed(state.iterations() * store.storageBytes());
}

// The capture after one flag changed, with every other article's projection cached.
void BM_CaptureOneChange(benchmark::State& state) {
  const LibrarySnapshot library = syntheticLibrary(static_cast<int>(state.range(0)));
  std::vector<Article> articles = library.articles;
  LibrarySyncState sync = LibrarySyncState::fresh();
  (void)sync.capture(library.feeds, articles, Date::now());
  for (auto _ : state) {
    articles[articles.size() / 2].isStarred = !articles[articles.size() / 2].isStarred;
    benchmark::DoNotOptimize(sync.capture(library.feeds, articles, Date::now()));
  }
}

// The first capture of a library, as at load: every article encoded and keyed.
void BM_CaptureCold(benchmark::State& state) {
  const LibrarySnapshot library = syntheticLibrary(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    LibrarySyncState sync = LibrarySyncState::fresh();
    benchmark::DoNotOptimize(sync.capture(library.feeds, library.articles, Date::now()));
  }
}

// Encoding and writing the file from a snapshot, as the writer thread does.
void BM_FileWrite(benchmark::State& state) {
  const int articles = static_cast<int>(state.range(0));
  auto loaded = LibraryFile::read(libraryFolder(articles) + "/library.json");
  LibrarySnapshot& snapshot = **loaded;
  LibraryFile::ContentMap contents;
  LibraryFile::Content content{
      std::make_shared<const std::vector<Feed>>(snapshot.feeds),
      std::make_shared<const std::vector<Article>>(snapshot.articles),
      std::make_shared<const LibraryFile::ContentMap>(),
      std::make_shared<const LibraryFile::TranslationMap>(),
      std::make_shared<const LibraryFile::IDSet>(),
      std::make_shared<const LibraryFile::ProgressMap>(),
      std::make_shared<const LibrarySyncState>(*snapshot.syncState)};
  const std::string path = libraryFolder(articles) + "/bench-write.json";
  for (auto _ : state) {
    auto written = LibraryFile::writeAtomically(path, content);
    if (!written) state.SkipWithError(written.error().c_str());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}

BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditAndSaveMainThread)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// The writer runs outside the timed part, so the count of iterations must be fixed.
BENCHMARK(BM_EditAndSaveMainThreadIdleWriter)->Arg(1000)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditAndSaveFullWrite)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureOneChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureCold)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileWrite)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vennic

BENCHMARK_MAIN();
