#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>

#include "library/library_store.h"
#include "library/localization.h"
#include "settings_window/settings_window.h"
#include "sync/icloud_directory_sync.h"
#include "sync/sync_folder.h"

#include "temporary_folder.h"

namespace vennic {
namespace {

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
    if (!gtk_init_check()) GTEST_SKIP() << "no display";
    Gtk::init_gtkmm_internals();
    char pattern[] = "/tmp/vennic-settings-window-XXXXXX";
    root_ = g_mkdtemp(pattern);
    g_mkdir_with_parents((root_ + "/shared").c_str(), 0755);
    defaults_ = std::make_unique<Defaults>(root_ + "/defaults.ini");
    settings_ = std::make_unique<AppSettings>(*defaults_);
    store_ = std::make_unique<LibraryStore>(root_ + "/library");
    controller_ = std::make_unique<ICloudDirectorySync>(*defaults_);
    window_ = std::make_unique<SettingsWindow>(*store_, *settings_, *controller_, *defaults_);
  }
  void TearDown() override {
    window_.reset();
    controller_.reset();
    store_.reset();
    settings_.reset();
    defaults_.reset();
    if (!root_.empty()) removeTree(root_);
  }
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
  // The run reached the folder (open button) and ended with a diagnostic (details).
  EXPECT_EQ(syncRows(), 7u);
  EXPECT_TRUE(showsText(*window_, controller_->status()));
  EXPECT_TRUE(showsText(*window_, root_ + "/shared"));
}

TEST_F(SettingsWindowTest, ControlsFollowSettingsChangedElsewhereAndTheStorageRowsTheLibrary) {
  EXPECT_TRUE(showsText(*window_, "17"));
  settings_->setFontSize(22);
  EXPECT_TRUE(showsText(*window_, "22"));
  EXPECT_TRUE(showsText(*window_, L("零 KB")));  // no library file before the first save
  EXPECT_TRUE(showsText(*window_, "0"));
}

}  // namespace
}  // namespace vennic
