// Opening the settings window on a library of 10,000 articles while the library file is being
// written, on the main thread: building the window until it is on screen, in a process that has
// shown a window before. Asking the store for the
// file's size would wait for that write; the window reads the size on a worker instead. Run under
// a display (xvfb-run).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <memory>
#include <string>

#include "library/app_settings.h"
#include "library/library_store.h"
#include "platform/defaults.h"
#include "settings_window/settings_window.h"
#include "sync/icloud_directory_sync.h"
#include "synthetic_library.h"

namespace vennic {
namespace {

struct Shared {
  std::unique_ptr<Defaults> defaults;
  std::unique_ptr<AppSettings> settings;
  std::unique_ptr<LibraryStore> store;
  std::unique_ptr<ICloudDirectorySync> cloudSync;
  std::string articleID;
};

Shared make(int articles) {
  Shared shared;
  const std::string& folder = libraryFolder(articles);
  shared.defaults = std::make_unique<Defaults>(folder + "/defaults.ini");
  shared.settings = std::make_unique<AppSettings>(*shared.defaults);
  shared.store = std::make_unique<LibraryStore>(folder);
  shared.cloudSync = std::make_unique<ICloudDirectorySync>(*shared.defaults);
  shared.articleID = shared.store->articles()[static_cast<std::size_t>(articles / 2)].id;
  return shared;
}

bool startGtk(benchmark::State& state) {
  if (!gtk_init_check()) {
    state.SkipWithError("no display");
    return false;
  }
  Gtk::init_gtkmm_internals();
  return true;
}

void iterateUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

void BM_OpenSettingsWindowWhileWriting(benchmark::State& state) {
  if (!startGtk(state)) return;
  Shared shared = make(static_cast<int>(state.range(0)));
  {
    // The main window is on screen before anyone opens the settings: the theme, the fonts and the
    // renderer are loaded by then.
    Gtk::Window first;
    first.present();
    iterateUntil([&] { return first.get_mapped(); });
  }
  for (auto _ : state) {
    state.PauseTiming();
    shared.store->star(shared.articleID);  // the writer is busy with this change now
    state.ResumeTiming();

    auto window = std::make_unique<SettingsWindow>(*shared.store, *shared.settings, *shared.cloudSync,
                                                   *shared.defaults);
    window->present();
    iterateUntil([&] { return window->get_mapped(); });

    state.PauseTiming();
    window.reset();
    shared.store->waitForPendingWrite();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    state.ResumeTiming();
  }
}

// The window's construction alone, without showing it.
void BM_BuildSettingsWindow(benchmark::State& state) {
  if (!startGtk(state)) return;
  Shared shared = make(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto window = std::make_unique<SettingsWindow>(*shared.store, *shared.settings, *shared.cloudSync,
                                                   *shared.defaults);
    state.PauseTiming();
    window.reset();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    state.ResumeTiming();
  }
}

// What the window used to do: ask the store for the size right after a change.
void BM_StoreSizeWhileWriting(benchmark::State& state) {
  Shared shared = make(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    shared.store->star(shared.articleID);
    state.ResumeTiming();
    benchmark::DoNotOptimize(shared.store->storageBytes());
  }
}

BENCHMARK(BM_OpenSettingsWindowWhileWriting)->Arg(10000)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSettingsWindow)->Arg(10000)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreSizeWhileWriting)->Arg(10000)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vennic

BENCHMARK_MAIN();
