/*
 * Runs a real settings window over a library, settings and sync controller that live in a
 * temporary folder. The tests change those objects directly and then look for the result in the
 * window's rows and labels, which shows that the window follows changes made elsewhere. Work that
 * finishes later is awaited with waitUntil or runUntilComplete before it is checked. The wheel and
 * keyboard tests send real X11 input, so the window must be mapped, and pointed at or focused,
 * before each event.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>

#include "library/library_store.h"
#include "library/localization.h"
#include "settings_window/settings_window.h"
#include "sync/icloud_directory_sync.h"
#include "sync/sync_folder.h"

#include "accessible_names.h"
#include "settings_window/settings_actions.h"
#include "temporary_folder.h"
#include "widget_tree.h"
#include "x11_input.h"

namespace vennic {
namespace {

using test::settle;
using test::waitUntil;

using test::findAll;

// Searches depth first below root; root's own text is not tested. The whole label must match, and
// visibility is ignored, so a label in a hidden row counts too.
bool showsText(Gtk::Widget& root, const std::string& text) {
  for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
    auto* label = dynamic_cast<Gtk::Label*>(child);
    if (label && std::string(label->get_text()) == text) return true;
    if (showsText(*child, text)) return true;
  }
  return false;
}

// The window on its own, with a library and settings in a temporary folder.
class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here returns before anything is created and the test body does not run, but TearDown
    // still does, with null pointers and an empty root_.
    if (!gtk_init_check()) GTEST_SKIP() << "no display";
    // No Gtk::Application is created to do this, and gtkmm needs its wrapper types registered
    // before the first widget is made.
    Gtk::init_gtkmm_internals();
    // g_mkdtemp replaces the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/vennic-settings-window-XXXXXX";
    root_ = g_mkdtemp(pattern);
    g_mkdir_with_parents((root_ + "/shared").c_str(), 0755);
    g_mkdir_with_parents((root_ + "/library").c_str(), 0755);
    defaults_ = std::make_unique<Defaults>(root_ + "/defaults.ini");
    settings_ = std::make_unique<AppSettings>(*defaults_);
    store_ = std::make_unique<LibraryStore>(root_ + "/library");
    controller_ = std::make_unique<ICloudDirectorySync>(*defaults_);
    window_ = std::make_unique<SettingsWindow>(*store_, *settings_, *controller_, *defaults_);
  }
  // Reverse of the order of creation: the window was given references to the other four objects,
  // so it goes first. The folder goes last, once nothing is left that works with its files.
  void TearDown() override {
    window_.reset();
    controller_.reset();
    store_.reset();
    settings_.reset();
    defaults_.reset();
    if (!root_.empty()) removeTree(root_);
  }
  // Index 1 is the sync section; the count includes its toggle and caption.
  std::size_t syncRows() { return window_->sections()[1]->visibleRows().size(); }

  std::string root_;
  std::unique_ptr<Defaults> defaults_;
  std::unique_ptr<AppSettings> settings_;
  std::unique_ptr<LibraryStore> store_;
  std::unique_ptr<ICloudDirectorySync> controller_;
  std::unique_ptr<SettingsWindow> window_;
};

TEST_F(SettingsWindowTest, SyncRowsFollowTheSettingAndTheController) {
  EXPECT_EQ(syncRows(), 5u);  // toggle, caption, folder, status, button
  settings_->setICloudSyncEnabled(false);  // from anywhere, not only the window's toggle
  EXPECT_EQ(syncRows(), 2u);
  settings_->setICloudSyncEnabled(true);

  ASSERT_TRUE(SyncFolder::choose(*defaults_, root_ + "/shared").ok());
  runUntilComplete(controller_->synchronize(*store_, *settings_));
  // The run reached the folder (open button) and completed (last sync).
  ASSERT_TRUE(controller_->lastSync());
  EXPECT_EQ(syncRows(), 7u);
  EXPECT_TRUE(showsText(*window_, controller_->status()));
  EXPECT_TRUE(showsText(*window_, root_ + "/shared"));
}

TEST_F(SettingsWindowTest, ControlsFollowSettingsChangedElsewhereAndTheStorageRowsTheLibrary) {
  EXPECT_TRUE(showsText(*window_, "17"));
  // The main loop does not run between this call and the next check, so the label has to change
  // within the setter.
  settings_->setFontSize(22);
  EXPECT_TRUE(showsText(*window_, "22"));
  // The library is empty. The match is on the whole text, so a label such as 20 could not satisfy
  // this.
  EXPECT_TRUE(showsText(*window_, "0"));
}

TEST_F(SettingsWindowTest, TheStorageSizeIsTheFileAsLastWrittenReadWithoutWaitingForTheWrite) {
  // No library file before the first save.
  ASSERT_TRUE(waitUntil([&] { return window_->shownStorageBytes().has_value(); }));
  // A missing file counts as a known size of zero, which differs from the empty optional held
  // until the first reading arrives.
  EXPECT_EQ(*window_->shownStorageBytes(), 0);
  EXPECT_TRUE(showsText(*window_, L("零 KB")));

  // A save that changes no article: the window learns of the new file from the file itself.
  store_->save();
  // Blocks until the save is on disk; measuring earlier could find no file or an old size.
  store_->waitForPendingWrite();
  std::int64_t written = SettingsActions::fileBytes(store_->file());
  ASSERT_GT(written, 0);
  // The window learns of the new size in its own time, so it is polled. In the message, -1 stands
  // for no size yet.
  EXPECT_TRUE(waitUntil([&] { return window_->shownStorageBytes() == written; }))
      << "shown " << window_->shownStorageBytes().value_or(-1) << ", on disk " << written;
}

TEST_F(SettingsWindowTest, AWheelOverASliderScrollsThePageAndOnlyAFocusedSliderTakesIt) {
  if (!test::xdotoolAvailable()) GTEST_SKIP() << "no xdotool on an X display";
  // The smallest height leaves the page taller than its view, which the wheel needs in order to
  // scroll.
  window_->set_default_size(SettingsWindow::kDefaultWidth, SettingsWindow::kMinimumHeight);
  window_->present();
  ASSERT_TRUE(waitUntil([&] { return window_->get_mapped() && window_->get_height() > 0; }));
  auto* scroller = findAll<Gtk::ScrolledWindow>(*window_).front();
  auto sliders = findAll<Gtk::Scale>(*window_);
  // Guards the index below: the first slider is taken to be the font size.
  ASSERT_EQ(sliders.size(), 2u);
  Gtk::Scale& size = *sliders[0];
  // Bring the size slider into the middle of the page, with room to scroll on either side.
  auto adjustment = scroller->get_vadjustment();
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
  graphene_point_t inPage;
  ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(size.gobj()), GTK_WIDGET(scroller->get_child()->gobj()),
                                       &origin, &inPage));
  // Half a page above the slider puts its top edge mid-view: at y 600 with a page of 400, the
  // value is 400 and the slider sits 200 down. The adjustment clamps the value to its range, so
  // the starting position is read back afterwards.
  adjustment->set_value(inPage.y - adjustment->get_page_size() / 2);
  settle();
  const double before = adjustment->get_value();
  const double fontSize = settings_->fontSize();

  ASSERT_TRUE(test::pointAt(GTK_WIDGET(size.gobj())));
  ASSERT_TRUE(test::xdotool({"click", "--repeat", "3", "--delay", "30", "5"}));  // wheel down
  EXPECT_TRUE(waitUntil([&] { return adjustment->get_value() > before; })) << "the page scrolls";
  // Gives a late slider change time to arrive before the checks that nothing changed.
  settle();
  EXPECT_EQ(settings_->fontSize(), fontSize) << "the size did not change under the wheel";
  // Also catches a save of the unchanged size, which comparing sizes would miss.
  EXPECT_EQ(defaults_->number("readerFontSize"), std::nullopt) << "nothing was saved";

  // A slider the user has given the keyboard focus takes the wheel.
  size.grab_focus();
  settle();
  ASSERT_TRUE(test::pointAt(GTK_WIDGET(size.gobj())));
  ASSERT_TRUE(test::xdotool({"click", "4"}));  // wheel up
  EXPECT_TRUE(waitUntil([&] { return settings_->fontSize() != fontSize; })) << "the focused slider moves";
  window_->close();
}

TEST_F(SettingsWindowTest, EveryControlIsNamedAfterItsRow) {
  ASSERT_TRUE(SyncFolder::choose(*defaults_, root_ + "/shared").ok());
  // Must come before the scan, so that the rows a completed run adds are examined too.
  runUntilComplete(controller_->synchronize(*store_, *settings_));  // the folder's rows show
  auto unnamed = test::unnamedControls(GTK_WIDGET(window_->gobj()));
  EXPECT_TRUE(unnamed.empty()) << ::testing::PrintToString(unnamed);
  // The thirteen settings: five pickers and switches named by their rows, two sliders by theirs.
  int labelled = 0;
  for (Gtk::Widget* control : findAll<Gtk::Widget>(*window_)) {
    bool isSetting = dynamic_cast<Gtk::Switch*>(control) || dynamic_cast<Gtk::DropDown*>(control) ||
                     dynamic_cast<Gtk::Scale*>(control);
    // Having a name is not enough here: the control must be tied to a label by relation. The bool
    // adds 0 or 1.
    labelled += isSetting && gtk_test_accessible_has_relation(GTK_ACCESSIBLE(control->gobj()),
                                                              GTK_ACCESSIBLE_RELATION_LABELLED_BY);
  }
  // An exact count, so adding or removing a switch, drop-down or slider means changing this
  // number.
  EXPECT_EQ(labelled, 13);
}

TEST_F(SettingsWindowTest, ClosesWithEscapeOrControlWAndHasNoMinimiseOrMaximise) {
  if (!test::xdotoolAvailable()) GTEST_SKIP() << "no xdotool on an X display";
  auto gtkSettings = Gtk::Settings::get_default();
  // These settings are shared by the whole process, so the desktop's layout is kept and put back
  // at the end.
  Glib::ustring desktopLayout = gtkSettings->property_gtk_decoration_layout();
  // Asks for all three buttons, so a missing minimise or maximise is the window's own choice and
  // not the desktop's.
  gtkSettings->property_gtk_decoration_layout() = "appmenu:minimize,maximize,close";
  // Closing then only hides the window, and the second key can present the same one again.
  window_->set_hide_on_close(true);  // as the application keeps it
  for (const char* key : {"Escape", "ctrl+w"}) {
    SCOPED_TRACE(key);
    window_->present();
    ASSERT_TRUE(waitUntil([&] { return window_->get_mapped() && window_->get_width() > 0; }));
    settle();
    std::vector<std::string> buttons;
    for (auto* button : findAll<Gtk::Button>(*window_)) {
      for (const char* kind : {"close", "minimize", "maximize"}) {
        // Buttons that exist but are not mapped are left out, since only what the user sees
        // matters.
        if (button->has_css_class(kind) && button->get_mapped()) buttons.push_back(kind);
      }
    }
    EXPECT_EQ(buttons, std::vector<std::string>{"close"}) << "the desktop's side, only the close button";
    // The key goes to whichever window holds the X focus, so this one must have it first.
    ASSERT_TRUE(test::focusWindow(GTK_WIDGET(window_->gobj())));
    ASSERT_TRUE(test::xdotool({"key", key}));
    EXPECT_TRUE(waitUntil([&] { return !window_->get_visible(); })) << "the window closes";
  }
  gtkSettings->property_gtk_decoration_layout() = desktopLayout;
}

}  // namespace
}  // namespace vennic
