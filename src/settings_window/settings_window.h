#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <giomm/filemonitor.h>
#include <gtkmm/button.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/sizegroup.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include "library/app_settings.h"
#include "platform/async.h"
#include "platform/defaults.h"
#include "settings_window/settings_presentation.h"
#include "widgets/reader_form_layout.h"
#include "widgets/reader_form_section.h"

namespace vennic {

class ICloudDirectorySync;
class LibraryStore;

// The settings window: one form of five sections through which the user changes every setting,
// watches and starts the folder sync, sees how much the library holds and clears the image cache.
// Every control writes straight into AppSettings, which stores the change at once; there is no
// apply or cancel step. A change of the interface language rebuilds every text at once.
class SettingsWindow : public Gtk::Window {
 public:
  static constexpr int kMinimumWidth = 520;
  static constexpr int kMinimumHeight = 560;
  static constexpr int kDefaultWidth = 560;
  static constexpr int kDefaultHeight = 720;

  SettingsWindow(LibraryStore& store, AppSettings& settings, ICloudDirectorySync& cloudSync,
                 Defaults& defaults);
  ~SettingsWindow() override;

  // The form's sections in order, for tests.
  std::vector<ReaderFormSection*> sections() const { return sections_; }
  const ImageCacheClearing& imageCache() const { return imageCache_; }
  // The library file's size shown under "本地文章资料"; none until the first reading is back.
  std::optional<std::int64_t> shownStorageBytes() const { return storageBytes_; }

 private:
  void build();
  void scheduleRebuild();
  void buildGeneral();
  void buildSync();
  void buildReading();
  void buildTranslation();
  void buildStorage();
  void updateSync();
  void updateStorage();
  void updateStorageSize();
  void readStorageSize();
  void followDecorationLayout();
  void chooseFolder();
  void syncChosenFolder();
  void updatePreview();
  void updateClearButton();
  void onSettingChanged(AppSettings::Setting setting);
  void clearImages();
  ReaderFormSection& addSection(const std::string& title);
  Gtk::Widget& toggle(AppSettings::Setting setting, bool (AppSettings::*get)() const,
                      void (AppSettings::*set)(bool));
  Gtk::Widget& sliderRow(const std::string& label, AppSettings::Setting setting, double low,
                         double high, double step, int valueWidth,
                         double (AppSettings::*get)() const, void (AppSettings::*set)(double),
                         std::string (*format)(double),
                         const Glib::RefPtr<Gtk::SizeGroup>& labels);

  LibraryStore& store_;
  AppSettings& settings_;
  ICloudDirectorySync& cloudSync_;
  Defaults& defaults_;
  Gtk::HeaderBar header_;
  ReaderFormLayout form_;
  std::vector<ReaderFormSection*> sections_;
  // Refreshes a control from its setting when the setting changed elsewhere.
  std::multimap<AppSettings::Setting, std::function<void()>> refreshers_;

  // Rows and labels that follow the sync controller and the store (owned by the form).
  struct SyncRows {
    Gtk::ListBoxRow* location = nullptr;
    Gtk::Label* locationValue = nullptr;
    Gtk::ListBoxRow* openFolder = nullptr;
    Gtk::ListBoxRow* status = nullptr;
    Gtk::Label* statusText = nullptr;
    Gtk::ListBoxRow* details = nullptr;
    Gtk::Label* diagnosticText = nullptr;
    Gtk::ListBoxRow* lastSync = nullptr;
    Gtk::Label* lastSyncValue = nullptr;
    Gtk::ListBoxRow* syncNow = nullptr;
    Gtk::Button* syncButton = nullptr;
    Gtk::Button* chooseButton = nullptr;
    Gtk::Label* folderError = nullptr;
  } sync_;
  Gtk::Label* preview_ = nullptr;
  Gtk::Label* articleCount_ = nullptr;
  Gtk::Label* storageSize_ = nullptr;
  Gtk::Button* clearButton_ = nullptr;
  std::optional<std::string> folderError_;
  bool choosingFolder_ = false;
  // A folder was chosen during a run: it is synced once that run ends.
  bool syncWhenIdle_ = false;
  // The library file's size as last read (none before the first reading), and the reading on a
  // worker: one at a time, and one more when the file changed meanwhile.
  std::optional<std::int64_t> storageBytes_;
  bool readingSize_ = false;
  bool sizeStale_ = false;
  Glib::RefPtr<Gio::FileMonitor> libraryMonitor_;

  ImageCacheClearing imageCache_;
  bool rebuildPending_ = false;
  bool storagePending_ = false;
  sigc::connection settingsConnection_;
  sigc::connection syncConnection_;
  sigc::connection articlesConnection_;
  sigc::connection rebuildConnection_;
  sigc::connection storageConnection_;
  sigc::connection layoutConnection_;
  Lifetime lifetime_;
};

}  // namespace vennic
