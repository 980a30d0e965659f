// The sync section against a real sync folder: real runs through the real controller, started from
// the window with real clicks, and the folder chosen through GTK's own chooser. Screenshots of each
// outcome are saved for a reviewer, in both languages.
#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "library/library_store.h"
#include "library/library_sync_document.h"
#include "library/library_sync_error.h"
#include "library/library_sync_state.h"
#include "library/localization.h"
#include "platform/json_writer.h"
#include "settings_window/settings_presentation.h"
#include "settings_window/settings_window.h"
#include "sync/icloud_directory_sync.h"
#include "sync/sync_folder.h"
#include "sync/sync_write_lock.h"

#include "folder_chooser.h"
#include "screenshot.h"
#include "temporary_folder.h"
#include "wait_until.h"
#include "widget_tree.h"
#include "x11_input.h"

namespace vennic {
namespace {

using test::findAll;

// Two other computers' writer folders.
constexpr const char* kOther = "22222222-2222-4222-8222-222222222222";
constexpr const char* kRetired = "33333333-3333-4333-8333-333333333333";

void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string encoded(const LibrarySyncDocument& document) {
  JsonWriter writer(JsonWriter::Style::pretty, true);
  document.encodeJson(writer);
  return writer.take();
}

Gtk::Label* labelShowing(Gtk::Widget& root, const std::string& text) {
  for (auto* label : findAll<Gtk::Label>(root)) {
    if (label->get_text().raw() == text) return label;
  }
  return nullptr;
}

std::string replacing(std::string text, const std::string& value) {
  text.replace(text.find("%@"), 2, value);
  return text;
}

// The window on the standard defaults, so that switching its language switches every text.
class SyncSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check()) GTEST_SKIP() << "no display";
    if (!test::xdotoolAvailable()) GTEST_SKIP() << "no xdotool on an X display";
    Gtk::init_gtkmm_internals();
    root_ = makeTemporaryFolder("vennic-sync-section");
    std::filesystem::create_directories(root_ + "/library");
    settings_ = std::make_unique<AppSettings>(Defaults::standard());
    settings_->setInterfaceLanguage(InterfaceLanguage::chinese);
    store_ = std::make_unique<LibraryStore>(root_ + "/library");
    SyncLimits limits;
    limits.files.lockFolder = root_ + "/locks";
    controller_ = std::make_unique<ICloudDirectorySync>(Defaults::standard(), limits);
    window_ = std::make_unique<SettingsWindow>(*store_, *settings_, *controller_, Defaults::standard());
    // Tall enough for the whole section with its details open.
    window_->set_default_size(SettingsWindow::kDefaultWidth, 900);
    window_->present();
    ASSERT_TRUE(waitUntil([&] { return window_->get_mapped() && window_->get_height() > 0; }));
    controller_->signalChanged.connect([this] {
      if (controller_->syncing() && !wasSyncing_) ++runsStarted_;
      wasSyncing_ = controller_->syncing();
    });
  }
  void TearDown() override {
    window_.reset();
    controller_.reset();
    store_.reset();
    settings_.reset();
    Defaults::standard().remove("interfaceLanguage");
    Defaults::standard().remove(SyncFolder::kFolderKey);
    if (!root_.empty()) removeTree(root_);
  }

  ReaderFormSection& section() { return *window_->sections()[1]; }

  // The section's widgets are made afresh when the language changes: looked up at each use.
  Gtk::Button* button(const std::string& key) {
    for (auto* button : findAll<Gtk::Button>(section())) {
      if (button->get_label().raw() == L(key)) return button;
    }
    return nullptr;
  }
  Gtk::Expander* details() {
    auto expanders = findAll<Gtk::Expander>(section());
    return expanders.empty() ? nullptr : expanders.front();
  }
  Gtk::Label* diagnosticText() {
    auto* expander = details();
    return expander && expander->get_child() ? dynamic_cast<Gtk::Label*>(expander->get_child()) : nullptr;
  }

  void click(Gtk::Widget* widget) {
    ASSERT_TRUE(widget);
    test::settle();
    ASSERT_TRUE(test::pointAt(widget->gobj()));
    ASSERT_TRUE(test::xdotool({"click", "1"}));
  }

  // Presses "立即同步" and waits for the run it started to end.
  void syncNow() {
    const int before = runsStarted_;
    click(button("立即同步"));
    ranSince(before);
  }
  void ranSince(int before) {
    ASSERT_TRUE(waitUntil([&] { return runsStarted_ > before && !controller_->syncing(); })) << "a run started";
    test::settle();
  }

  // Chooses `folder` as a user does: "选择…", then the folder in GTK's chooser, then its button.
  void chooseThroughTheDialog(const std::string& folder) {
    click(button("选择…"));
    GtkWidget* chooser = nullptr;
    ASSERT_TRUE(waitUntil([&] { return test::chooserIsUp(chooser = test::fileChooserDialog()); }));
    test::openInChooser(chooser, folder);
    ASSERT_TRUE(waitUntil([&] { return test::showsFolder(chooser, folder); }));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(waitUntil([&] { return !test::fileChooserDialog() && button("选择…")->get_sensitive(); }));
  }

  // The section at the top of the page, for the screenshot.
  void screenshot(const std::string& name) {
    test::settle();
    auto* scroller = findAll<Gtk::ScrolledWindow>(*window_).front();
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t top;
    if (gtk_widget_compute_point(GTK_WIDGET(section().gobj()), GTK_WIDGET(scroller->get_child()->gobj()), &origin,
                                 &top)) {
      scroller->get_vadjustment()->set_value(top.y - 12);
    }
    test::settle(std::chrono::milliseconds(300));
    EXPECT_TRUE(test::saveScreenshot(*window_, name)) << name;
  }

  std::string folder(const std::string& name) {
    const std::string path = test::canonicalPath(root_ + "/" + name);
    std::filesystem::create_directories(path);
    return path;
  }

  std::string root_;
  std::unique_ptr<AppSettings> settings_;
  std::unique_ptr<LibraryStore> store_;
  std::unique_ptr<ICloudDirectorySync> controller_;
  std::unique_ptr<SettingsWindow> window_;
  int runsStarted_ = 0;
  bool wasSyncing_ = false;
};

// A good run shows "up to date" and the time of day; a run that met a newer computer's file and a
// damaged one shows the first problem, and its details name both files. Each outcome in each
// language; what the controller said stays in the language it said it in.
TEST_F(SyncSectionTest, ARealRunShowsItsOutcomeAndTheFilesThatFailed) {
  const std::string shared = folder("shared");
  ASSERT_TRUE(SyncFolder::choose(Defaults::standard(), shared).ok());
  const std::string v1 = shared + "/Sync/v1/";
  // Another computer's subscription, which a good run brings into this library.
  const Url url = *Url::parse("https://other.example/feed.xml");
  LibrarySyncDocument subscriptions;
  subscriptions.entries.insert_or_assign(
      "feed:" + LibrarySyncState::feedKey(url),
      LibrarySyncEntry{SharedText(std::string(
                           R"({"id":"00000000-0000-0000-0000-000000000000","policy":"automatic","title":"Other","url":"https://other.example/feed.xml"})")),
                       Date{800000000}, kOther});
  writeFile(v1 + kOther + "/subscriptions.json", encoded(subscriptions));

  const std::string newerFile = std::string("Sync/v1/") + kOther + "/articles.json";
  const std::string damagedFile = std::string("Sync/v1/") + kRetired + "/reading-state.json";
  GDateTime* now = g_date_time_new_now_local();
  const int year = g_date_time_get_year(now);
  g_date_time_unref(now);
  for (InterfaceLanguage language : {InterfaceLanguage::chinese, InterfaceLanguage::english}) {
    const std::string code = language == InterfaceLanguage::chinese ? "zh-Hans" : "en";
    SCOPED_TRACE(code);
    if (language != settings_->interfaceLanguage()) {
      const std::string said = controller_->status();
      settings_->setInterfaceLanguage(language);
      ASSERT_TRUE(waitUntil([&] { return button("立即同步") && L("立即同步") == "Sync Now"; }));
      EXPECT_TRUE(labelShowing(section(), said)) << "the last run's words until the next run";
    }
    std::filesystem::remove(shared + "/" + newerFile);
    std::filesystem::remove(shared + "/" + damagedFile);

    syncNow();
    EXPECT_EQ(controller_->status(), L("已同步"));
    EXPECT_TRUE(labelShowing(section(), L("已同步")));
    ASSERT_TRUE(controller_->lastSync());
    const std::string time = SettingsPresentation::timeOfDayText(*controller_->lastSync(), code);
    Gtk::Label* shownTime = labelShowing(section(), time);
    ASSERT_TRUE(shownTime) << time;
    EXPECT_TRUE(shownTime->get_mapped()) << "上次同步 shows";
    EXPECT_EQ(time.find(std::to_string(year)), std::string::npos) << "a time of day, no date: " << time;
    EXPECT_FALSE(details()->get_mapped()) << "no details after a good run";
    EXPECT_TRUE(std::any_of(store_->feeds().begin(), store_->feeds().end(),
                            [&](const Feed& feed) { return feed.url == url && feed.title == "Other"; }))
        << "the other computer's subscription arrived";
    screenshot("sync-section-synced-" + code);

    LibrarySyncDocument newer;
    newer.version = 2;
    writeFile(shared + "/" + newerFile, encoded(newer));
    writeFile(shared + "/" + damagedFile, "{\"entries\": {\"read:");  // torn by an in-place copy
    const auto goodTime = controller_->lastSync();
    syncNow();
    const std::string failed =
        replacing(L("同步未完成：%@"), library_sync_error::errorDescription(LibrarySyncError::newerFormat));
    EXPECT_EQ(controller_->status(), failed);
    EXPECT_TRUE(labelShowing(section(), failed));
    EXPECT_EQ(controller_->lastSync(), goodTime);
    EXPECT_TRUE(labelShowing(section(), time)) << "the last good run's time stays";
    ASSERT_TRUE(details() && details()->get_mapped()) << "同步详情 shows";
    EXPECT_FALSE(details()->get_expanded()) << "collapsed until asked";
    click(details());
    ASSERT_TRUE(waitUntil([&] { return details()->get_expanded() && diagnosticText()->get_mapped(); }));
    const std::string diagnostic = diagnosticText()->get_text().raw();
    EXPECT_EQ(diagnostic, *controller_->diagnostic());
    for (const std::string& named : {std::string("newerFormat"), newerFile, std::string("JsonError"), damagedFile}) {
      EXPECT_NE(diagnostic.find(named), std::string::npos) << named << " in: " << diagnostic;
    }
    EXPECT_TRUE(diagnosticText()->get_selectable());
    screenshot("sync-section-failed-" + code);
  }
}

// Choosing a folder writes its marker and syncs at once. An empty folder gets the library's own
// binding, so moving to it keeps syncing; a folder whose marker is unusable is refused, with the
// reason in the row.
TEST_F(SyncSectionTest, ChoosingAFolderSyncsKeepsTheBindingAndSaysWhyAFolderIsRefused) {
  const std::string first = folder("first");
  int runs = runsStarted_;
  chooseThroughTheDialog(first);
  ranSince(runs);
  EXPECT_EQ(controller_->directoryURL(), first);
  EXPECT_EQ(controller_->status(), L("已同步"));
  const auto bound = SyncFolder::accountID(first);
  ASSERT_TRUE(bound);
  EXPECT_EQ(store_->syncState().directoryAccountID, bound);

  const std::string moved = folder("moved");
  runs = runsStarted_;
  chooseThroughTheDialog(moved);
  EXPECT_EQ(SyncFolder::accountID(moved), bound) << "the new folder carries the library's binding";
  ranSince(runs);
  EXPECT_EQ(controller_->status(), L("已同步")) << "not another account";
  EXPECT_EQ(controller_->directoryURL(), moved);
  EXPECT_TRUE(labelShowing(section(), moved));

  const std::string odd = folder("odd");
  std::filesystem::create_directories(odd + "/Sync/folder-id");  // a folder where the marker goes
  runs = runsStarted_;
  chooseThroughTheDialog(odd);
  EXPECT_EQ(runsStarted_, runs) << "nothing to sync with";
  const std::string refused = replacing(L("同步文件夹中的 %@ 无法使用，请移走它后再选择。"), SyncFolder::kMarkerPath);
  Gtk::Label* reason = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (reason = labelShowing(section(), refused)) && reason->get_mapped(); }));
  EXPECT_EQ(SyncFolder::path(Defaults::standard()), moved) << "the refused folder is not remembered";
  EXPECT_TRUE(labelShowing(section(), moved));
  screenshot("sync-section-folder-refused-zh-Hans");

  // The reason goes once a folder is taken.
  chooseThroughTheDialog(moved);
  EXPECT_TRUE(waitUntil([&] {
    auto* shown = labelShowing(section(), refused);
    return !shown || !shown->get_visible();
  }));
}

// A folder chosen while a run is under way, with the folder before, is synced once that run ends.
TEST_F(SyncSectionTest, AFolderChosenDuringARunGetsARunOfItsOwn) {
  const std::string first = folder("first");
  ASSERT_TRUE(SyncFolder::choose(Defaults::standard(), first).ok());
  // Another writer of this computer's folder holds the run at its write step.
  const std::string writerFolder = first + "/Sync/v1/" + store_->syncState().writer;
  auto acquired = SyncWriteLock::acquire(writerFolder, std::chrono::milliseconds(0), root_ + "/locks");
  ASSERT_TRUE(acquired);
  std::optional<SyncWriteLock> held(std::move(acquired).value());
  click(button("立即同步"));
  ASSERT_TRUE(waitUntil([&] { return controller_->syncing() && controller_->directoryURL() == first; }));

  const std::string second = folder("second");
  const int runs = runsStarted_;
  chooseThroughTheDialog(second);
  EXPECT_TRUE(controller_->syncing()) << "the first run is still at its write";
  held.reset();
  ranSince(runs);
  EXPECT_EQ(controller_->directoryURL(), second);
  EXPECT_EQ(controller_->status(), L("已同步"));
  EXPECT_EQ(runsStarted_, runs + 1) << "one run for the new folder";
}

}  // namespace
}  // namespace vennic
