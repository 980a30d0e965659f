// The library window on screen, under a virtual display (xvfb-run -a build/gui/bench/library_window_gui_bench):
// - the first frame of a window over 50,000 articles, from the LibraryView's construction to its
//   first drawn frame (aim: at most 400 ms);
// - switching the list between two collections of 10,000 and 50,000 articles: the main thread's
//   time from the state's change until the model update returns (aims: 15 ms at 10k, 40 ms at 50k)
//   and the time to the next drawn frame (aim: at most 150 ms);
// - the memory the window adds over the store's own data at 50,000 articles (aim: at most 20 MB),
//   over a window that already drew the same fonts and icons; VENNIC_ARTICLES=1000 gives the part that
//   does not grow with the library;
// - rebuilding the sidebar at 300 subscriptions (aim: at most 50 ms);
// - starring one article while all 50,000 are listed: the main thread's time in the edit and in
//   everything the window does on its change.
#include <adwaita.h>
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>

#include "library_window/library_view.h"
#include "library_window_bench_support.h"
#include "widgets/widget_style.h"

namespace vennic {
namespace {

using Clock = std::chrono::steady_clock;
using bench::BenchLibrary;

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void spinUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = Clock::now() + limit;
  while (!done() && Clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
}

// Counts the frames a window draws.
struct FrameCounter {
  int painted = 0;
  Clock::time_point last;
  gulong handler = 0;
  GdkFrameClock* clock = nullptr;

  void attach(Gtk::Window& window) {
    clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                                 auto* counter = static_cast<FrameCounter*>(self);
                                 ++counter->painted;
                                 counter->last = Clock::now();
                               }), this);
  }
  ~FrameCounter() {
    if (clock && handler) g_signal_handler_disconnect(clock, handler);
  }
  // Waits for the frame after now and gives its time; `force` asks for one when nothing changed.
  Clock::time_point next(bool force = false) {
    const int seen = painted;
    if (force) gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    spinUntil([&] { return painted > seen; });
    return last;
  }
};

struct Shown {
  BenchLibrary library;
  Gtk::Window window;
  std::unique_ptr<LibraryView> view;
  FrameCounter frames;
  double firstFrameMs = 0;
  double addedMegabytes = 0;

  explicit Shown(int articles, int feeds = 20) : library(articles, feeds) {
    window.set_titlebar(*Gtk::make_managed<Gtk::Box>());
    window.set_default_size(1120, 760);
    // The fonts the rows use, loaded and drawn once before the baseline: their files and glyph caches
    // belong to any window showing this text, not to the list.
    Gtk::Label fonts;
    fonts.set_markup("<span font_family='Songti SC, Noto Serif CJK SC, DejaVu Serif, serif' lang='zh-Hans'>"
                     "Vennic 阅读 Article number 1</span> <span lang='zh-Hans'>每日新闻 2024年6月4日</span>");
    // The same for the icon loaders (SVG) and the style of the widgets the window uses.
    Gtk::Box warmUp(Gtk::Orientation::VERTICAL);
    warmUp.append(fonts);
    Gtk::Image icon;
    icon.set_from_icon_name("vennic-tray-symbolic");
    warmUp.append(icon);
    Gtk::Button button;
    button.set_icon_name("user-trash-symbolic");
    warmUp.append(button);
    window.set_child(warmUp);
    window.present();
    spinUntil([&] { return window.get_mapped(); });
    frames.attach(window);
    frames.next(true);
    frames.next(true);
    window.unset_child();
    const double before = residentMegabytes();
    const auto start = Clock::now();
    view = std::make_unique<LibraryView>(std::string("all"), *library.store, *library.settings, *library.defaults);
    window.set_child(*view);
    const auto painted = frames.next();
    firstFrameMs = std::chrono::duration<double, std::milli>(painted - start).count();
    // Settle, then what the window holds.
    for (int i = 0; i < 5; ++i) frames.next(true);
    addedMegabytes = residentMegabytes() - before;
  }
  ~Shown() {
    window.unset_child();
    view.reset();
  }
};

Shown& shown() {
  static Shown instance(getenv("VENNIC_ARTICLES") ? atoi(getenv("VENNIC_ARTICLES")) : 50000);
  return instance;
}

void BM_FirstFrame(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(shown().firstFrameMs / 1000.0);
  state.counters["first_frame_ms"] = shown().firstFrameMs;
  state.counters["added_MB"] = shown().addedMegabytes;
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Between "unread" (10,000 articles) and "all" (50,000): range(0) names the list switched to.
void BM_SwitchCollection(benchmark::State& state) {
  Shown& s = shown();
  const bool toAll = state.range(0) == 50000;
  double frameTotal = 0;
  for (auto _ : state) {
    s.view->state().setSource(std::string(toAll ? "unread" : "all"));
    s.frames.next(true);
    const auto start = Clock::now();
    s.view->state().setSource(std::string(toAll ? "all" : "unread"));
    const auto returned = Clock::now();
    const auto painted = s.frames.next();
    state.SetIterationTime(std::chrono::duration<double>(returned - start).count());
    frameTotal += std::chrono::duration<double, std::milli>(painted - start).count();
  }
  state.counters["listed"] = static_cast<double>(s.view->state().visibleCount());
  state.counters["to_frame_ms"] = frameTotal / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SwitchCollection)->Arg(10000)->Arg(50000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);


// Starring one article while the window lists all 50,000: the main thread's time in the store's
// edit and everything the window does on its change.
void BM_StarOneListed(benchmark::State& state) {
  Shown& s = shown();
  s.view->state().setSource(std::string("all"));
  s.frames.next(true);
  const std::string id = s.library.store->articles()[100].id;
  for (auto _ : state) {
    const auto start = Clock::now();
    s.library.store->star(id);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    s.frames.next(true);
  }
  state.counters["listed"] = static_cast<double>(s.view->state().visibleCount());
}
BENCHMARK(BM_StarOneListed)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
void BM_SidebarRebuild300(benchmark::State& state) {
  static Shown small(3000, 300);
  double retired = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    small.view->sidebar().retranslate();
    const auto built = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(built - start).count());
    // The replaced list goes on the next idle turn: timed apart.
    g_main_context_iteration(nullptr, FALSE);
    const auto start2 = Clock::now();
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    retired += std::chrono::duration<double, std::milli>(Clock::now() - start2).count();
    small.frames.next(true);
  }
  state.counters["rows"] = 304;
  state.counters["later_turns_ms"] = retired / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SidebarRebuild300)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vennic

int main(int argc, char** argv) {
  gtk_init();
  Gtk::init_gtkmm_internals();
  adw_init();
  vennic::WidgetStyle::install(Gdk::Display::get_default());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
