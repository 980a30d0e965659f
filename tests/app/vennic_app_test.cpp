/*
 * Drives the application's shell through one scripted run, from splash to quit. The test sets up
 * the environment and starts a child, in which runApplication() seeds the files, runs the main
 * loop and spawns scenario() at the first activation. scenario() is a coroutine on that same loop:
 * it acts on the windows and waits in between, each step building on the state left by the one
 * before. Failed checks are counted in `failures`, and the child's exit code and last message
 * carry the result to the test.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <gtkmm.h>
#include <adwaita.h>
#include <gdk/x11/gdkx.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "app/branded_startup_root.h"
#include "accessible_names.h"
#include "folder_chooser.h"
#include "app/main_window.h"
#include "app/single_instance_lock.h"
#include "app/splash_view.h"
#include "han_face.h"
#include "widget_tree.h"
#include "app/vennic_app.h"
#include "layout/window_frame.h"
#include "library/digest.h"
#include "library/library_file.h"
#include "library/library_json.h"
#include "library/library_store.h"
#include "library/localization.h"
#include "library_window/library_view.h"
#include "platform/async.h"
#include "platform/defaults.h"
#include "settings_window/settings_window.h"
#include "screenshot.h"

// The real application in a child process of its own, with its user folders in a temporary
// folder, a library of one unread article and refresh at launch off, so that it needs no network.
// It runs on the display and session bus that the test runs under (xvfb-run, dbus-run-session),
// in the plain "C" locale with the interface set to Chinese, and ends through its quit action.
namespace vennic {
namespace {

using namespace std::chrono_literals;

// Counted in the child process only; a count above zero becomes exit code 1 at the end of
// runApplication().
int failures = 0;

// Reports and carries on, so one run can show several failures. It doesn't guard what follows: a
// caller still has to test a pointer before using it.
void check(bool condition, const std::string& what) {
  if (!condition) {
    ++failures;
    std::fprintf(stderr, "check failed: %s\n", what.c_str());
  }
}

void saveScreenshot(Gtk::Widget& widget, const std::string& name) {
  check(test::saveScreenshot(widget, name), "screenshot " + name);
}

// Polls every 50 ms and suspends in between, so the application's main loop goes on working. A
// limit of 5 s allows 100 polls and one last look after the loop. The condition runs many times
// and must bear that; it is taken by value so that it lives in the coroutine's frame across the
// suspensions.
Task<bool> waitFor(std::function<bool()> condition, std::chrono::milliseconds limit) {
  for (auto waited = 0ms; waited < limit; waited += 50ms) {
    if (condition()) co_return true;
    co_await sleepFor(50ms);
  }
  co_return condition();
}

// Null when no main window is open. Callers look again after a window may have closed or opened
// instead of keeping the pointer.
MainWindow* mainWindow(Gtk::Application& app) {
  for (auto* window : app.get_windows()) {
    if (auto* main = dynamic_cast<MainWindow*>(window)) return main;
  }
  return nullptr;
}

SettingsWindow* settingsWindow(Gtk::Application& app) {
  for (auto* window : app.get_windows()) {
    if (auto* settings = dynamic_cast<SettingsWindow*>(window)) return settings;
  }
  return nullptr;
}

// The first widget of type W below `root`, depth first: a child's whole subtree is searched before
// its next sibling. `root` itself doesn't count, and null means there is none.
template <typename W>
W* findChild(Gtk::Widget& root) {
  for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
    if (auto* found = dynamic_cast<W*>(child)) return found;
    if (auto* found = findChild<W>(*child)) return found;
  }
  return nullptr;
}

// Compares the whole text, so "通用" doesn't match a label that merely contains it. Visibility isn't
// looked at: a hidden label is found too.
Gtk::Label* labelShowing(Gtk::Widget& root, const std::string& text) {
  for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
    auto* label = dynamic_cast<Gtk::Label*>(child);
    if (label && label->get_text().raw() == text) return label;
    if (auto* found = labelShowing(*child, text)) return found;
  }
  return nullptr;
}

// Chinese text in the window is drawn with Simplified Chinese forms, whatever the locale.
void checkSimplified(Gtk::Widget& root, const std::string& text) {
  auto* label = labelShowing(root, text);
  std::string face = label ? test::hanFace(label->gobj()) : std::string("no label");
  check(test::isSimplified(face), "\"" + text + "\" is drawn with Simplified forms, not with " + face);
}

// The names of the offending controls go into the message, since a bare failure wouldn't say which
// control to look for.
void checkNamed(Gtk::Widget& root, const std::string& window) {
  auto unnamed = test::unnamedControls(root.gobj());
  std::string list;
  for (const auto& control : unnamed) list += " " + control;
  check(unnamed.empty(), "every control of the " + window + " has a name:" + list);
}

// The class X11 docks and shells match against the entry's StartupWMClass.
std::string windowClassName(Gtk::Window& window) {
  GdkSurface* surface = window.get_surface() ? window.get_surface()->gobj() : nullptr;
  // These texts can't equal an application id, so a window without an X11 surface fails the
  // comparison with a readable reason.
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return "not an X11 window";
  XClassHint hint{};
  if (!XGetClassHint(gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)),
                     gdk_x11_surface_get_xid(surface), &hint)) {
    return "no class";
  }
  // Xlib allocates both strings for the caller, so the name is copied before they are freed.
  std::string name = hint.res_name ? hint.res_name : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return name;
}

// The seeded feed's id, a bar and the article's address. Its digest identifies the article both
// when it is seeded and when scenario() marks it read, so both places must use this constant.
const char* const kArticleID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F|https://example.com/p/1";

using test::findAll;

// In the order of sections(), which the indices used in scenario() rely on.
std::vector<std::string> sectionTitles(SettingsWindow& window) {
  std::vector<std::string> titles;
  for (auto* section : window.sections()) titles.push_back(section->title());
  return titles;
}

Task<> scenario(VennicApp& app) {
  // The splash, in Chinese, then the library window.
  bool shown = co_await waitFor([&] {
    auto* window = mainWindow(app);
    return window && window->get_mapped() && window->get_width() > 0;
  }, 5s);
  check(shown, "the main window appears");
  MainWindow* window = mainWindow(app);
  // The rest needs the window. Quitting ends run(), so the child still reports the failure instead
  // of waiting forever.
  if (!window) co_return app.quit();
  check(window->root().showingSplash(), "the first main window shows the splash");
  if (auto* splash = window->root().splash()) {
    check(splash->brandFontSize() == 38, "the Chinese splash brand is 38 px");
    check(splash->tagline() == "高质量阅读", "the Chinese tagline");
    check(splash->accessibleLabel() == "Vennic，高质量阅读", "one accessible label");
    // Gives the main loop time to lay out and draw the splash before its glyphs and picture are
    // examined.
    co_await sleepFor(200ms);
    checkSimplified(*splash, "高质量阅读");
    saveScreenshot(*window, "splash");
  }
  check(!app.launchFinished(), "the launch flag is false during the splash");
  check(Gtk::IconTheme::get_for_display(window->get_display())->has_icon(VennicApp::kApplicationId),
        "the application icon is found");
  // The std::string makes this a comparison of text; two plain pointers would be compared by
  // address.
  check(g_get_prgname() == std::string(VennicApp::kApplicationId), "the program name is the application id");
  check(windowClassName(*window) == VennicApp::kApplicationId, "WM_CLASS is the entry's StartupWMClass, not " +
                                                                   windowClassName(*window));
  // GTK's own texts (the folder chooser's) follow the interface language, not the "C" locale.
  check(std::string(g_dgettext("gtk40", "Recent")) == "最近使用", "GTK's own texts are in Chinese");

  // The same window swaps its content, so `window` stays valid while the splash inside it goes.
  bool replaced = co_await waitFor([&] { return !window->root().showingSplash(); }, 5s);
  check(replaced, "the library window replaces the splash");
  check(app.launchFinished(), "the splash sets the launch flag");
  auto* library = window->root().library();
  check(library && library->state().source() == "unread", "the library window starts on unread");
  check(library && library->state().visibleCount() == 1, "the seeded article is listed");
  // The frame is restored from the main loop after the content has changed, so the key may not
  // exist yet at this point.
  bool saved = co_await waitFor([] {
    return Defaults::standard().string(WindowFrame::kFrameKey).has_value();
  }, 3s);
  check(saved, "the restored frame is saved at once");
  check(WindowFrame::maximizedIn(Defaults::standard().string(WindowFrame::kFrameKey).value_or("")),
        "first use opens maximised and remembers it");
  checkNamed(*window, "main window");
  check(app.get_accels_for_action(MainWindow::kFullScreenAction) ==
            std::vector<Glib::ustring>{MainWindow::kFullScreenAccelerator} &&
            window->has_action("fullscreen"),
        "F11 toggles full screen");
  co_await sleepFor(300ms);
  saveScreenshot(*window, "main-window");

  // The settings window: five sections, opened once however often it is asked for.
  app.activate_action("preferences");
  app.activate_action("preferences");
  // The window counts as open once it is mapped and has a width, because the size check and the
  // screenshot below need a laid out window.
  bool opened = co_await waitFor([&] {
    auto* settings = settingsWindow(app);
    return settings && settings->get_mapped() && settings->get_width() > 0;
  }, 5s);
  check(opened, "the settings window opens");
  SettingsWindow* settings = settingsWindow(app);
  if (!settings) co_return app.quit();
  int settingsWindows = 0;
  // Each match adds 1, so a second window from the repeated activation would give 2.
  for (auto* w : app.get_windows()) settingsWindows += dynamic_cast<SettingsWindow*>(w) != nullptr;
  check(settingsWindows == 1, "one settings window");
  check(sectionTitles(*settings) ==
            std::vector<std::string>{"通用", "文件夹同步", "阅读", "翻译", "本地存储"},
        "the five sections in order, titles in their own case");
  check(settings->get_width() >= SettingsWindow::kMinimumWidth, "the settings window's minimum width");
  // Index 1 is the folder sync section, by the order checked just above.
  auto* syncSection = settings->sections()[1];
  check(syncSection->visibleRows().size() == 5, "sync on: toggle, caption, folder, status, button");
  co_await sleepFor(300ms);
  saveScreenshot(*settings, "settings-window");
  checkSimplified(*settings, "通用");
  checkNamed(*settings, "settings window");

  // Choosing the sync folder: GTK's own chooser speaks the interface language; the marker is
  // written off the main thread and the folder shows once it is in place.
  Gtk::Button* choose = nullptr;
  // Buttons are told apart by their Chinese label, which works only as long as the interface is
  // still in Chinese.
  for (auto* button : findAll<Gtk::Button>(*syncSection)) {
    if (button->get_label() == "选择…") choose = button;
  }
  check(choose != nullptr, "the folder row has its choose button");
  if (choose) {
    // Emitting the signal runs the button's handlers without a pointer or a focused window.
    g_signal_emit_by_name(choose->gobj(), "clicked");
    GtkWidget* chooser = nullptr;
    // The condition also assigns `chooser` at each poll, so after a success it points to the
    // dialog that passed.
    bool asked = co_await waitFor([&] { return test::chooserIsUp(chooser = test::fileChooserDialog()); }, 5s);
    check(asked, "the folder chooser opens");
    if (asked) {
      co_await sleepFor(300ms);  // a frame for the screenshot, as for the others
      saveScreenshot(*Glib::wrap(chooser), "folder-chooser");
      check(labelShowing(*Glib::wrap(chooser), "主目录") != nullptr, "the chooser's own texts are Chinese");
      // The data folder is `home`/data, so this leads to "shared folder" beside it, a name with a
      // space. The ".." has to go because the path is compared as text with the stored one below.
      std::string folder = test::canonicalPath(std::string(g_get_user_data_dir()) + "/../shared folder");
      g_mkdir_with_parents(folder.c_str(), 0700);
      test::openInChooser(chooser, folder);
      // The chooser loads folders asynchronously; accepting before it shows this one could return
      // another folder.
      bool loaded = co_await waitFor([&] { return test::showsFolder(chooser, folder); }, 5s);
      check(loaded, "the chooser shows the folder");
      gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
      // Waits for both the stored path and the button to become usable again, since the work goes
      // on after the dialog has answered.
      bool chosen = co_await waitFor([&] {
        return Defaults::standard().string("syncFolderPath") == folder && choose->get_sensitive();
      }, 5s);
      check(chosen, "the chosen folder is remembered: " + Defaults::standard().string("syncFolderPath").value_or("none") +
                        " for " + folder);
      check(g_file_test((folder + "/Sync/folder-id").c_str(), G_FILE_TEST_IS_REGULAR), "its marker is written");
      check(labelShowing(*syncSection, folder) != nullptr, "the folder is shown");
      // The choice starts a run; the button starts another.
      bool synced = co_await waitFor([&] { return labelShowing(*syncSection, L("已同步")) != nullptr; }, 10s);
      check(synced, "the new folder is synced at once");
      Gtk::Button* syncNow = nullptr;
      for (auto* button : findAll<Gtk::Button>(*syncSection)) {
        if (button->get_label() == "立即同步") syncNow = button;
      }
      check(syncNow != nullptr, "the sync button");
      if (syncNow) g_signal_emit_by_name(syncNow->gobj(), "clicked");
      // The status text alone may still be that of the first run, so the button must be usable too
      // and the "v1" folder must exist. Without a button the condition stays false and the check
      // fails after 10 s.
      bool again = co_await waitFor([&] {
        return syncNow && syncNow->get_sensitive() && labelShowing(*syncSection, L("已同步")) &&
               g_file_test((folder + "/Sync/v1").c_str(), G_FILE_TEST_IS_DIR);
      }, 10s);
      check(again, "a press syncs again");
      co_await sleepFor(300ms);
      saveScreenshot(*settings, "settings-window-synced");
    }
  }

  // The handlers run inside set_active(), so the rows and the stored value can be checked without
  // waiting: five rows become two.
  if (auto* toggle = findChild<Gtk::Switch>(*syncSection)) toggle->set_active(false);
  check(syncSection->visibleRows().size() == 2, "sync off: the toggle and its caption only");
  check(Defaults::standard().boolean("iCloudSyncEnabled") == false, "the toggle writes through");

  // Clearing the image cache: disabled while it runs, then reported done.
  auto* storage = settings->sections()[4];
  Gtk::Button* clear = findChild<Gtk::Button>(*storage);
  if (clear) {
    g_signal_emit_by_name(clear->gobj(), "clicked");
    // No co_await stands between the press and this check, so the main loop has had no chance to
    // report the clearing done.
    check(!clear->get_sensitive(), "the clear button is disabled while clearing");
    bool cleared = co_await waitFor([&] { return settings->imageCache().cleared(); }, 20s);
    check(cleared && clear->get_sensitive(), "the clearing completes");
  } else {
    check(false, "the clear button exists");
  }

  // Switching the interface language switches both windows at once.
  if (auto* picker = findChild<Gtk::DropDown>(*settings->sections()[0])) picker->set_selected(2);
  bool switched = co_await waitFor([&] {
    // The title must equal the translation and the translation must differ from its Chinese key;
    // the first test alone would already hold before the switch.
    return !settings->sections().empty() && settings->sections()[0]->title() == L("通用") &&
           L("通用") != "通用";
  }, 3s);
  check(switched, "the settings window is rebuilt in English");
  check(Defaults::standard().string("interfaceLanguage") == "english", "the language is stored");
  // The picker is looked up again because the sections were rebuilt. Pointers taken earlier, such
  // as `syncSection` and `storage`, belong to the old ones and must not be used from here on.
  if (auto* picker = findChild<Gtk::DropDown>(*settings->sections()[0])) {
    auto* item = dynamic_cast<Gtk::StringObject*>(picker->get_selected_item().get());
    check(item && item->get_string() == "English", "the language names are never translated");
  }
  co_await sleepFor(300ms);
  saveScreenshot(*settings, "settings-window-english");
  // The rest of the form, for the reviewer.
  if (auto* scroller = findChild<Gtk::ScrolledWindow>(*settings)) {
    auto adjustment = scroller->get_vadjustment();
    // Centres the page: with a height of 1200 and a page of 600 the value is 600 - 300 = 300,
    // halfway through the range from 0 to 600.
    adjustment->set_value(adjustment->get_upper() / 2 - adjustment->get_page_size() / 2);
    co_await sleepFor(300ms);
    saveScreenshot(*settings, "settings-window-english-middle");
    // The adjustment limits the value to the upper end less one page, 600 in the same example,
    // which is the bottom.
    adjustment->set_value(adjustment->get_upper());
    co_await sleepFor(300ms);
    saveScreenshot(*settings, "settings-window-english-bottom");
  }
  saveScreenshot(*window, "main-window-english");

  // The theme applies to the whole application at once.
  if (auto* theme = findChild<Gtk::DropDown>(*settings->sections()[0]->rows()[1])) theme->set_selected(2);
  // Read straight after the selection, without a wait, so the theme has to be applied within the
  // picker's handler.
  check(adw_style_manager_get_color_scheme(adw_style_manager_get_default()) ==
            ADW_COLOR_SCHEME_FORCE_DARK,
        "the dark theme is forced");
  check(Defaults::standard().string("theme") == "dark", "the theme is stored");

  // With the settings window still open, closing the main window keeps the application; the next
  // main window skips the splash.
  window->close();
  // `window` and `library` belong to the window being closed; from here on the main window is
  // looked up afresh.
  bool closed = co_await waitFor([&] { return mainWindow(app) == nullptr; }, 3s);
  check(closed, "the main window closes");
  // This emits the activate signal again. The `started` flag in runApplication() keeps it from
  // spawning a second scenario.
  app.activate();
  bool reopened = co_await waitFor([&] { return mainWindow(app) != nullptr; }, 3s);
  check(reopened, "activating opens a main window again");
  check(reopened && !mainWindow(app)->root().showingSplash(), "a later main window skips the splash");

  // The last change before quitting reaches the disk; Ctrl+Q closes every window as its close
  // button would, and the application ends with the last one.
  app.store()->setRead(digest(kArticleID), true);
  check(app.get_accels_for_action("app.quit") == std::vector<Glib::ustring>{"<Control>q"}, "Ctrl+Q quits");
  // Nothing waits between the change above and this, so the file check after run() shows whether
  // quitting writes what is still pending.
  app.activate_action("quit");
}

// The stream is a temporary, closed at the end of the statement, so the file is complete before
// the application starts.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The child's whole life: seed the folders, run the application, report.
void runApplication(const std::string& home) {
  std::string config = home + "/config/Vennic";
  std::string data = home + "/data/Vennic";
  g_mkdir_with_parents(config.c_str(), 0700);
  g_mkdir_with_parents(data.c_str(), 0700);
  {
    // The block ends this object before the application opens the same settings file with its own.
    Defaults seed(config + "/defaults.ini");
    seed.setBoolean("refreshOnLaunch", false);
    seed.setString("interfaceLanguage", "chinese");
  }
  LibrarySnapshot library;
  // The id is the first part of kArticleID. Parsing is dereferenced unchecked because the texts
  // are fixed and well formed.
  Feed feed{*Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), *Url::parse("https://example.com/feed.xml"),
            "Example", TranslationPolicy::automatic};
  Article article{digest(kArticleID),
                  feed.id,
                  "A seeded article",
                  Url::parse("https://example.com/p/1"),
                  std::nullopt,
                  SharedText(std::string("<p>Hello</p>"))};
  library.feeds.push_back(feed);
  library.articles.push_back(article);
  writeFile(data + "/library.json", LibraryJson::encode(library));

  VennicApp::prepareProcess();
  // GApplication allows one primary instance per id on a bus. The process id in the name keeps
  // this run from handing its activation to another instance.
  auto app = VennicApp::create("app.vennic.Vennic.Test" + std::to_string(getpid()));
  auto registered = app->registerInstance();
  check(registered.ok(), "registering the instance");
  if (registered.ok()) {
    bool started = false;
    app->signal_activate().connect([&app, &started] {
      // exchange() returns the old value, so only the first activation spawns. The handler is
      // connected to run after the class's own, and its references stay valid because run()
      // returns before `app` and `started` go.
      if (!std::exchange(started, true)) spawn(scenario(*app));
    }, true);
    int status = app->run(0, nullptr);
    check(status == 0, "the application ends normally");
    check(app->get_windows().empty(), "every window closed");
    // Checked while the application object still lives: the end of run() is the shutdown.
    auto onDisk = LibraryFile::read(data + "/library.json");
    // Reading can fail, and a successful read can still hold no library, so each is tested before
    // the articles are touched.
    bool read = onDisk && onDisk.value() && onDisk.value()->articles.size() == 1 &&
                onDisk.value()->articles.front().isRead;
    check(read, "the last change is on disk when the application has ended");
    // A second holder would be refused, so this succeeds only if the application has let go. The
    // lock taken here is dropped with the statement.
    check(SingleInstanceLock::acquire(SingleInstanceLock::defaultPath()).ok(), "the lock is released");
  }
  // EXPECT_EXIT looks for the "passed" text on the child's error output, so the wording here and
  // there must agree.
  std::fprintf(stderr, failures == 0 ? "app shell checks passed\n" : "app shell checks failed\n");
  std::fflush(stderr);
  // Ends the process without static destructors or exit handlers, so nothing after the checks can
  // change the exit code.
  std::_Exit(failures == 0 ? 0 : 1);
}

TEST(VennicApp, StartsWithTheSplashThenShowsTheLibraryAndTheSettings) {
  // In this style the child runs the test program again and repeats this test up to EXPECT_EXIT.
  // The lines below thus run in both processes, and the child uses a temporary home it made
  // itself.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!g_getenv("DISPLAY") && !g_getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
  char pattern[] = "/tmp/vennic-app-XXXXXX";
  std::string home = g_mkdtemp(pattern);
  // The child is a fresh process: GLib reads these before anything caches them.
  g_setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", (home + "/data").c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), TRUE);
  // Settings changed through GSettings stay in the process's memory and leave the user's own
  // untouched.
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  // An English-speaking system in its plainest form: the interface language alone decides.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) g_unsetenv(name);
  g_setenv("LANG", "C", TRUE);
  // Both must hold: exit code 0 and the closing message. A child that crashes or stops early fails
  // here.
  EXPECT_EXIT(runApplication(home), ::testing::ExitedWithCode(0), "app shell checks passed");
}

}  // namespace
}  // namespace vennic
