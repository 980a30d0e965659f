/*
 * Builds the settings form in code and keeps it in step with the settings, the sync controller,
 * the article store and the library file. A control writes its setting, and the settings' change
 * signal then runs the refreshers registered for it, so a change made elsewhere reaches the same
 * controls. The update functions redraw from current state, while a language change rebuilds the
 * whole form. Slow work runs in coroutines that check a lifetime guard before touching the window
 * again. The store, settings, controller and defaults are held by reference and must outlive the
 * window.
 */
#include "settings_window/settings_window.h"

#include <cmath>
#include <memory>

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/expander.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/scale.h>
#include <gtkmm/settings.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/sizegroup.h>
#include <gtkmm/spinner.h>
#include <gtkmm/switch.h>
#include <pangomm/attrlist.h>

#include "layout/window_button_placement.h"
#include "library/library_store.h"
#include "library/localization.h"
#include "settings_window/settings_actions.h"
#include "sync/icloud_directory_sync.h"
#include "sync/sync_folder.h"
#include "widgets/reader_settings_picker.h"
#include "widgets/slider_wheel_guard.h"
#include "widgets/text_language.h"
#include "widgets/typography.h"

namespace vennic {
namespace {

using Setting = AppSettings::Setting;

ReaderSettingsPicker<TranslationPolicy>::Options policyOptions() {
  ReaderSettingsPicker<TranslationPolicy>::Options options;
  for (TranslationPolicy policy : translation_policy::kAllCases) {
    options.emplace_back(policy, translation_policy::title(policy));
  }
  return options;
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& text) {
  // The call takes pairs of property and value, and -1 ends the list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

// The label is managed, so the container it is added to owns it; the returned reference must not
// be used after the form is cleared.
Gtk::Label& valueLabel(const std::string& text = {}) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(1);
  label->set_selectable(false);
  label->add_css_class("dim-label");
  return *label;
}

}  // namespace

// The handlers connected here capture the window, so their connections and the file monitor are
// kept in members for the destructor to end. The first size read starts after build(), and the
// storage row stays blank until it returns.
SettingsWindow::SettingsWindow(LibraryStore& store, AppSettings& settings,
                               ICloudDirectorySync& cloudSync, Defaults& defaults)
    : store_(store), settings_(settings), cloudSync_(cloudSync), defaults_(defaults) {
  // GTK has no maximum window size: the form itself is capped and centred instead.
  set_size_request(kMinimumWidth, kMinimumHeight);
  set_default_size(kDefaultWidth, kDefaultHeight);
  set_titlebar(header_);
  set_child(form_);
  followDecorationLayout();
  // Preference windows on the desktop close with Escape and Ctrl+W.
  auto shortcuts = Gtk::ShortcutController::create();
  for (const char* accelerator : {"Escape", "<Control>w"}) {
    shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string(accelerator),
                                                  Gtk::NamedAction::create("window.close")));
  }
  add_controller(shortcuts);

  settingsConnection_ =
      settings_.signalChanged.connect(sigc::mem_fun(*this, &SettingsWindow::onSettingChanged));
  syncConnection_ = cloudSync_.signalChanged.connect([this] {
    updateSync();
    // Not from inside the controller's own notification.
    if (syncWhenIdle_ && !cloudSync_.syncing()) {
      // Cleared before the run is scheduled, so further notifications in the meantime do not queue
      // a second one.
      syncWhenIdle_ = false;
      // This one-shot call leaves no connection to cancel, hence the guard: the window may be gone
      // when it runs.
      Glib::signal_idle().connect_once([this, guard = lifetime_.guard()] {
        if (guard.alive()) syncChosenFolder();
      });
    }
  });
  articlesConnection_ = store_.signalChanged(LibraryStore::Field::articles).connect([this] {
    // The count follows the articles once per burst of changes.
    if (storagePending_) return;
    storagePending_ = true;
    storageConnection_ = Glib::signal_idle().connect([this] {
      // Cleared first, so that a change from here on schedules an update of its own. Returning
      // false ends the idle source after one run.
      storagePending_ = false;
      updateStorage();
      readStorageSize();
      return false;
    });
  });
  // The size shown is the file's as last written: read again whenever the writer has replaced it,
  // never by waiting on the main thread for a write still under way.
  GFile* library = g_file_new_for_path(store_.file().c_str());
  // Without a monitor (no inotify, a path that cannot be watched) the size is still read at every
  // change of the articles.
  libraryMonitor_ = Glib::wrap(g_file_monitor_file(library, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
  g_object_unref(library);
  if (libraryMonitor_) {
    // Each kind of event leads to a read, including the rename of a new file over the old one.
    // Several events for one write cost little, because readStorageSize() merges requests that
    // arrive during a read.
    libraryMonitor_->signal_changed().connect(
        [this](const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&, Gio::FileMonitor::Event) {
          readStorageSize();
        });
  }
  build();
  readStorageSize();
}

// The handlers cut off here hold a bare `this`, and the objects that call them can outlive the
// window. The coroutines and the one-shot idle call cannot be disconnected, so they rely on
// lifetime_ instead.
SettingsWindow::~SettingsWindow() {
  if (libraryMonitor_) libraryMonitor_->cancel();
  layoutConnection_.disconnect();
  settingsConnection_.disconnect();
  syncConnection_.disconnect();
  articlesConnection_.disconnect();
  rebuildConnection_.disconnect();
  storageConnection_.disconnect();
}

void SettingsWindow::followDecorationLayout() {
  auto gtkSettings = Gtk::Settings::get_for_display(get_display());
  if (!gtkSettings) return;
  // Run once for the layout in force now and again at each change of it, so the title bar follows
  // the desktop's setting while the window is open.
  auto apply = [this, gtkSettings] {
    header_.set_decoration_layout(WindowButtonPlacement::withoutMinimizeAndMaximize(
        gtkSettings->property_gtk_decoration_layout().get_value().raw()));
  };
  apply();
  layoutConnection_ = gtkSettings->property_gtk_decoration_layout().signal_changed().connect(apply);
}

// Makes the form from nothing, both at the start and after a language change. The section builders
// create the widgets and store pointers to those that change later; the update functions fill
// these in, so they must come last. What has to survive a rebuild, such as folderError_,
// storageBytes_ and imageCache_, is kept outside the widgets.
void SettingsWindow::build() {
  set_title(L("设置"));
  // The refreshers and the pointers below refer to widgets of the old form, so they are dropped
  // before form_.clear(). Otherwise a later setting change or sync notification could reach a
  // destroyed widget.
  refreshers_.clear();
  sync_ = {};
  preview_ = nullptr;
  articleCount_ = nullptr;
  storageSize_ = nullptr;
  clearButton_ = nullptr;
  sections_.clear();
  form_.clear();
  buildGeneral();
  buildSync();
  buildReading();
  buildTranslation();
  buildStorage();
  updateSync();
  updateStorage();
  updatePreview();
  updateClearButton();
}

void SettingsWindow::scheduleRebuild() {
  // Not inside the handler of the control that changed the language: that control goes too.
  if (rebuildPending_) return;
  // Further language changes before the idle moment find this set, so they share one rebuild,
  // which reads the language in force by then.
  rebuildPending_ = true;
  rebuildConnection_ = Glib::signal_idle().connect([this] {
    rebuildPending_ = false;
    build();
    return false;
  });
}

// Handles a change whether it came from a control here or from elsewhere. The interface language
// is treated alone, since a rebuild creates the controls from the current settings anyway.
void SettingsWindow::onSettingChanged(Setting setting) {
  if (setting == Setting::interfaceLanguage) {
    scheduleRebuild();
    return;
  }
  // A setting may have several refreshers or none. They must not add or remove entries while this
  // loop runs; the rebuild, which clears the map, is deferred and so keeps to this.
  auto [begin, end] = refreshers_.equal_range(setting);
  for (auto it = begin; it != end; ++it) it->second();
  // These settings also affect parts of the form beyond their own control: the sync rows or the
  // preview text.
  switch (setting) {
    case Setting::iCloudSyncEnabled: updateSync(); break;
    case Setting::fontSize:
    case Setting::lineSpacing:
    case Setting::serifFont: updatePreview(); break;
    default: break;
  }
}

ReaderFormSection& SettingsWindow::addSection(const std::string& title) {
  auto* section = Gtk::make_managed<ReaderFormSection>(title);
  form_.append(*section);
  sections_.push_back(section);
  return *section;
}

// Ties a switch to a boolean setting in both directions, with the accessors passed as member
// function pointers. A click goes to the setter, and a change from elsewhere reaches the switch
// through the refresher.
Gtk::Widget& SettingsWindow::toggle(Setting setting, bool (AppSettings::*get)() const,
                                    void (AppSettings::*set)(bool)) {
  auto* control = Gtk::make_managed<Gtk::Switch>();
  control->set_active((settings_.*get)());
  // The handlers hold the settings object itself, not the window: it outlives every control.
  AppSettings* settings = &settings_;
  // Both directions compare before they write, which stops an echo: once the switch and the
  // setting agree, neither side sets the other again.
  control->property_active().signal_changed().connect([settings, control, get, set] {
    if (control->get_active() != (settings->*get)()) (settings->*set)(control->get_active());
  });
  refreshers_.emplace(setting, [settings, control, get] {
    if (control->get_active() != (settings->*get)()) control->set_active((settings->*get)());
  });
  return *control;
}

// Builds one row of label, slider and formatted value, tied to a numeric setting. The step must
// not be zero, since the handler divides by it. The value label has a minimum width in pixels, so
// the slider does not shift as the digits change.
Gtk::Widget& SettingsWindow::sliderRow(const std::string& label, Setting setting, double low,
                                       double high, double step, int valueWidth,
                                       double (AppSettings::*get)() const,
                                       void (AppSettings::*set)(double),
                                       std::string (*format)(double),
                                       const Glib::RefPtr<Gtk::SizeGroup>& labels) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  auto* text = Gtk::make_managed<Gtk::Label>(label);
  text->set_xalign(0);
  labels->add_widget(*text);  // both sliders start at one edge
  // The page increment equals the step, and the page size is 0 so that the slider can reach
  // `high`.
  auto* slider = Gtk::make_managed<Gtk::Scale>(
      Gtk::Adjustment::create((settings_.*get)(), low, high, step, step, 0),
      Gtk::Orientation::HORIZONTAL);
  slider->set_hexpand(true);
  slider->set_draw_value(false);
  slider->set_valign(Gtk::Align::CENTER);
  SliderWheelGuard::install(*slider);
  // A null pointer ends the labelling widgets, and -1 ends the list of relations.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(slider->gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                 text->gobj(), nullptr, -1);
  auto& value = valueLabel(format((settings_.*get)()));
  value.set_size_request(valueWidth, -1);
  value.set_xalign(0.5);
  value.add_css_class("settings-value");
  box->append(*text);
  box->append(*slider);
  box->append(value);

  // Shared by the two closures below and true while the refresher moves the slider. The change
  // handler then does not mistake that for a user's move, so a stored value between two steps is
  // not altered by being shown.
  auto updating = std::make_shared<bool>(false);
  AppSettings* settings = &settings_;
  slider->signal_value_changed().connect([settings, slider, &value, updating, low, high, step, get,
                                          set, format] {
    if (*updating) return;
    // The slider moves in its steps; what it stores is always on a step.
    double snapped = std::clamp(low + std::round((slider->get_value() - low) / step) * step, low, high);
    // With low 1.2 and step 0.05, a slider at 1.63 is 8.6 steps up, which becomes 9 steps and
    // gives 1.65. Rounding to thousandths removes the binary tail of that arithmetic, so the
    // comparison with a stored 1.65 holds and no needless write follows.
    snapped = std::round(snapped * 1000) / 1000;
    value.set_text(format(snapped));
    if (snapped != (settings->*get)()) (settings->*set)(snapped);
  });
  refreshers_.emplace(setting, [settings, slider, &value, updating, get, format] {
    *updating = true;
    slider->set_value((settings->*get)());
    *updating = false;
    // The label is set here as well, because the change handler returns early while `updating` is
    // true.
    value.set_text(format((settings->*get)()));
  });
  return *box;
}

// The language picker registers no refresher, unlike the theme picker: a language change replaces
// the picker along with the form.
void SettingsWindow::buildGeneral() {
  auto& section = addSection(L("通用"));
  // The names of the two languages read the same in every interface language.
  auto* language = Gtk::make_managed<ReaderSettingsPicker<InterfaceLanguage>>(
      ReaderSettingsPicker<InterfaceLanguage>::Options{{InterfaceLanguage::system, L("跟随系统")},
                                                       {InterfaceLanguage::chinese, "简体中文"},
                                                       {InterfaceLanguage::english, "English"}},
      [this] { return settings_.interfaceLanguage(); },
      [this](InterfaceLanguage value) { settings_.setInterfaceLanguage(value); });
  // "简体中文" is Chinese in every interface language (the other names are Latin text).
  TextLanguage::mark(*language, TextLanguage::kChinese);
  section.addLabeledRow(L("界面语言"), *language);

  auto* theme = Gtk::make_managed<ReaderSettingsPicker<AppTheme>>(
      ReaderSettingsPicker<AppTheme>::Options{{AppTheme::system, L("跟随系统")},
                                              {AppTheme::light, L("白天")},
                                              {AppTheme::dark, L("暗黑")}},
      [this] { return settings_.theme(); }, [this](AppTheme value) { settings_.setTheme(value); });
  section.addLabeledRow(L("外观"), *theme);
  refreshers_.emplace(Setting::theme, [theme] { theme->refresh(); });

  section.addLabeledRow(L("启动时刷新订阅"),
                        toggle(Setting::refreshOnLaunch, &AppSettings::refreshOnLaunch,
                               &AppSettings::setRefreshOnLaunch));
}

// Creates the sync rows whatever the state, and updateSync() then shows, hides and fills them.
// Pointers to the rows are kept in sync_ for their visibility, and pointers to the widgets inside
// them for their content.
void SettingsWindow::buildSync() {
  auto& section = addSection(L("iCloud 同步"));
  section.addLabeledRow(L("iCloud 同步"),
                        toggle(Setting::iCloudSyncEnabled, &AppSettings::iCloudSyncEnabled,
                               &AppSettings::setICloudSyncEnabled));
  section.addCaption(L("通过 iCloud Drive 的 Vennic 文件夹，同步订阅、文章、已读、收藏和稍后读。请在各设备使用同一 iCloud 账号；离线操作将在联网后同步。"));

  // The folder: shown, selectable, and chosen here, since Linux has no fixed place for it.
  auto* location = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  auto* name = Gtk::make_managed<Gtk::Label>(L("数据位置"));
  name->set_xalign(0);
  ReaderFormSection::styleCaption(*name);
  name->remove_css_class("dim-label");
  sync_.locationValue = &valueLabel();
  sync_.locationValue->set_selectable(true);
  sync_.locationValue->set_hexpand(true);
  sync_.locationValue->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  sync_.locationValue->add_css_class("caption");
  sync_.chooseButton = Gtk::make_managed<Gtk::Button>(L("选择…"));
  sync_.chooseButton->add_css_class("flat");
  // A rebuild can happen while the marker is still being written, so the new button takes its
  // disabled state from choosingFolder_.
  sync_.chooseButton->set_sensitive(!choosingFolder_);
  sync_.chooseButton->signal_clicked().connect(sigc::mem_fun(*this, &SettingsWindow::chooseFolder));
  line->append(*name);
  line->append(*sync_.locationValue);
  line->append(*sync_.chooseButton);
  location->append(*line);
  sync_.folderError = Gtk::make_managed<Gtk::Label>();
  sync_.folderError->set_xalign(0);
  sync_.folderError->set_wrap(true);
  sync_.folderError->add_css_class("caption");
  sync_.folderError->add_css_class("error");
  location->append(*sync_.folderError);
  sync_.location = &section.addRow(*location);

  auto* open = Gtk::make_managed<Gtk::Button>(L("打开同步目录"));
  open->set_halign(Gtk::Align::START);
  // The folder is asked for at the click, so the button opens the one in use then, and does
  // nothing when there is none.
  open->signal_clicked().connect([this] {
    if (auto folder = cloudSync_.directoryURL()) SettingsActions::openFolder(*folder);
  });
  sync_.openFolder = &section.addRow(*open);

  sync_.statusText = Gtk::make_managed<Gtk::Label>();
  sync_.statusText->set_xalign(0);
  sync_.statusText->set_wrap(true);
  ReaderFormSection::styleCaption(*sync_.statusText);
  sync_.status = &section.addRow(*sync_.statusText);

  auto* details = Gtk::make_managed<Gtk::Expander>(L("同步详情"));
  details->set_expanded(false);
  sync_.diagnosticText = Gtk::make_managed<Gtk::Label>();
  sync_.diagnosticText->set_xalign(0);
  sync_.diagnosticText->set_wrap(true);
  sync_.diagnosticText->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  sync_.diagnosticText->set_selectable(true);
  sync_.diagnosticText->set_margin_top(6);
  ReaderFormSection::styleCaption(*sync_.diagnosticText);
  details->set_child(*sync_.diagnosticText);
  sync_.details = &section.addRow(*details);

  sync_.lastSyncValue = &valueLabel();
  sync_.lastSyncValue->add_css_class("caption");
  sync_.lastSync = &section.addLabeledRow(L("上次同步"), *sync_.lastSyncValue);

  sync_.syncButton = Gtk::make_managed<Gtk::Button>();
  sync_.syncButton->set_halign(Gtk::Align::START);
  // While a run goes on the button shows only a progress indicator: it keeps its name.
  setAccessibleLabel(*sync_.syncButton, L("立即同步"));
  sync_.syncButton->signal_clicked().connect(
      [this] { SettingsActions::startSync(cloudSync_, store_, settings_); });
  sync_.syncNow = &section.addRow(*sync_.syncButton);
}

// Either callback may come after the window has closed, so each carries the guard. They reach the
// button through sync_ rather than capturing it, because a rebuild may have replaced it in the
// meantime.
void SettingsWindow::chooseFolder() {
  auto guard = lifetime_.guard();
  SettingsActions::chooseSyncFolder(
      *this, defaults_, store_,
      [this, guard] {
        if (!guard.alive()) return;
        // One choice at a time while the marker is written.
        choosingFolder_ = true;
        if (sync_.chooseButton) sync_.chooseButton->set_sensitive(false);
      },
      [this, guard](Result<Ok, Error> result) {
        if (!guard.alive()) return;
        choosingFolder_ = false;
        if (sync_.chooseButton) sync_.chooseButton->set_sensitive(true);
        // A success clears an earlier error and leads to a sync run. A failure keeps its message
        // for updateSync() to show below the folder.
        if (result) {
          folderError_.reset();
          syncChosenFolder();
        } else {
          folderError_ = result.error().message;
        }
        updateSync();
      });
}

// During a run this leaves syncWhenIdle_ set; the sync signal handler notices the end of the run,
// clears the flag and calls back here from an idle moment. If another run has begun by then, the
// flag is set again and the wait repeats.
void SettingsWindow::syncChosenFolder() {
  // A new folder is worth a run at once rather than at the next scheduled one. A run already
  // under way started with the folder before: the new one gets a run of its own after it.
  syncWhenIdle_ = cloudSync_.syncing();
  if (!syncWhenIdle_) SettingsActions::startSync(cloudSync_, store_, settings_);
}

// Brings the sync rows in line with the settings and the controller. It works from their current
// state rather than from what changed, so one function serves the toggle, the controller's signal
// and the folder choice.
void SettingsWindow::updateSync() {
  // buildSync() fills sync_ as a whole, so the button stands for the other pointers used below.
  if (!sync_.syncButton) return;
  auto rows = SettingsPresentation::syncRows(settings_.iCloudSyncEnabled(),
                                             cloudSync_.directoryURL().has_value(),
                                             cloudSync_.diagnostic().has_value(),
                                             cloudSync_.lastSync().has_value());
  // Hidden rows keep their widgets, so an opened details expander is still open when its row comes
  // back.
  sync_.location->set_visible(rows.location);
  sync_.openFolder->set_visible(rows.openFolder);
  sync_.status->set_visible(rows.status);
  sync_.details->set_visible(rows.details);
  sync_.lastSync->set_visible(rows.lastSync);
  sync_.syncNow->set_visible(rows.syncNow);

  // The text comes from the stored choice rather than from the controller, and a fixed name takes
  // its place while none is stored.
  auto folder = SyncFolder::path(defaults_);
  sync_.locationValue->set_text(folder ? *folder : L("iCloud Drive / Vennic"));
  sync_.folderError->set_text(folderError_.value_or(""));
  sync_.folderError->set_visible(folderError_.has_value());
  // The status and the diagnostic are shown in the language they were set in.
  sync_.statusText->set_text(cloudSync_.status());
  sync_.diagnosticText->set_text(cloudSync_.diagnostic().value_or(""));
  // Without a last sync the old text stays in the label, but its row is already hidden above.
  if (auto last = cloudSync_.lastSync()) {
    sync_.lastSyncValue->set_text(
        SettingsPresentation::timeOfDayText(*last, settings_.localeIdentifier()));
  }
  // A button has one child, so the spinner takes the place of the text, and set_label() later
  // discards the spinner and puts the text back.
  if (cloudSync_.syncing()) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    sync_.syncButton->set_child(*spinner);
    sync_.syncButton->set_tooltip_text(L("正在同步…"));
  } else {
    sync_.syncButton->set_label(L("立即同步"));
    sync_.syncButton->set_has_tooltip(false);
  }
  gtk_accessible_update_state(GTK_ACCESSIBLE(sync_.syncButton->gobj()), GTK_ACCESSIBLE_STATE_BUSY,
                              cloudSync_.syncing(), -1);
  // Keeps a click from starting a second run during the first.
  sync_.syncButton->set_sensitive(!cloudSync_.syncing());
}

void SettingsWindow::buildReading() {
  auto& section = addSection(L("阅读"));
  auto* display = Gtk::make_managed<ReaderSettingsPicker<ReaderDisplay>>(
      ReaderSettingsPicker<ReaderDisplay>::Options{{ReaderDisplay::bilingual, L("中英对照")},
                                                   {ReaderDisplay::original, L("仅原文")},
                                                   {ReaderDisplay::translated, L("仅中文")}},
      [this] { return settings_.readingDisplay(); },
      [this](ReaderDisplay value) { settings_.setReadingDisplay(value); });
  section.addLabeledRow(L("默认阅读语言"), *display);
  refreshers_.emplace(Setting::readingDisplay, [display] { display->refresh(); });
  section.addCaption(L("英文文章可中英逐段对照；中文文章保持原文。此选项不改变界面语言。"));

  auto* face = Gtk::make_managed<ReaderSettingsPicker<bool>>(
      ReaderSettingsPicker<bool>::Options{{true, L("衬线字体")}, {false, L("系统字体")}},
      [this] { return settings_.serifFont(); },
      [this](bool value) { settings_.setSerifFont(value); });
  section.addLabeledRow(L("正文字体"), *face);
  refreshers_.emplace(Setting::serifFont, [face] { face->refresh(); });

  auto labels = Gtk::SizeGroup::create(Gtk::SizeGroup::Mode::HORIZONTAL);
  // The size moves in steps of 1 and the spacing in steps of 0.05; 28 and 40 are the widths in
  // pixels reserved for their value labels.
  section.addRow(sliderRow(L("字号"), Setting::fontSize, AppSettings::kMinFontSize,
                           AppSettings::kMaxFontSize, 1, 28, &AppSettings::fontSize,
                           &AppSettings::setFontSize, &SettingsPresentation::fontSizeLabel, labels));
  section.addRow(sliderRow(L("行距"), Setting::lineSpacing, AppSettings::kMinLineSpacing,
                           AppSettings::kMaxLineSpacing, 0.05, 40, &AppSettings::lineSpacing,
                           &AppSettings::setLineSpacing, &SettingsPresentation::lineSpacingLabel,
                           labels));
  section.addLabeledRow(L("显示文章图片"), toggle(Setting::showImages, &AppSettings::showImages,
                                                  &AppSettings::setShowImages));
  section.addLabeledRow(L("打开文章时标为已读"),
                        toggle(Setting::markReadOnOpen, &AppSettings::markReadOnOpen,
                               &AppSettings::setMarkReadOnOpen));

  // The preview gets no font here: updatePreview() sets it at the end of build() and after a
  // change of size, spacing or typeface.
  preview_ = Gtk::make_managed<Gtk::Label>(L("阅读预览：留一点时间，读一篇好文章。"));
  preview_->set_xalign(0);
  preview_->set_wrap(true);
  preview_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  preview_->set_margin_top(8);
  preview_->set_margin_bottom(8);
  section.addRow(*preview_);
}

// Shows the sample text in the chosen font, size and spacing. The attribute list is made anew each
// time and replaces the old one, so nothing of an earlier choice remains.
void SettingsWindow::updatePreview() {
  if (!preview_) return;
  double size = settings_.fontSize();
  double spacing = SettingsPresentation::previewLineSpacing(size, settings_.lineSpacing());
  Pango::FontDescription font;
  // With the system font chosen no family is set, and the label keeps the one from its context.
  if (settings_.serifFont()) font.set_family(Typography::kSerifFamilies);
  // An absolute size is in device units times PANGO_SCALE, so unlike a size in points it does not
  // depend on the screen's resolution setting.
  font.set_absolute_size(size * PANGO_SCALE);
  // Pango sets a line's whole height: the font's own line height plus the extra spacing.
  auto context = preview_->get_pango_context();
  // The metrics must be those of the font that is drawn, so the preview's choices are laid over
  // the context's description; `true` lets them replace what is already set there.
  Pango::FontDescription measured = context->get_font_description();
  measured.merge(font, true);
  int natural = context->get_metrics(measured).get_height();
  Pango::AttrList attributes;
  auto fontAttribute = Pango::Attribute::create_attr_font_desc(font);
  attributes.insert(fontAttribute);
  // Pango counts 1024 units to the pixel: size 18 at spacing 1.6 adds 5.4 pixels, or 5,530 units
  // after rounding. Without a known font height the attribute is left out, since a line height
  // made of the extra space alone would squeeze the lines together.
  if (natural > 0) {
    auto height = Pango::Attribute::create_attr_line_height_absolute(
        natural + static_cast<int>(std::lround(spacing * PANGO_SCALE)));
    attributes.insert(height);
  }
  preview_->set_attributes(attributes);
}

void SettingsWindow::buildTranslation() {
  auto& section = addSection(L("翻译"));
  section.addLabeledRow(L("自动翻译列表标题"),
                        toggle(Setting::translateTitles, &AppSettings::translateTitles,
                               &AppSettings::setTranslateTitles));
  section.addLabeledRow(L("打开文章后自动翻译正文"),
                        toggle(Setting::translateBodies, &AppSettings::translateBodies,
                               &AppSettings::setTranslateBodies));
  auto* policy = Gtk::make_managed<ReaderSettingsPicker<TranslationPolicy>>(
      policyOptions(),
      [this] { return settings_.defaultPolicy(); },
      [this](TranslationPolicy value) { settings_.setDefaultPolicy(value); });
  section.addLabeledRow(L("新订阅的翻译方式"), *policy);
  // The switches get their refreshers inside toggle(), but a picker needs one registered by hand.
  refreshers_.emplace(Setting::defaultPolicy, [policy] { policy->refresh(); });
  section.addCaption(L("单个订阅的翻译方式优先。关闭自动翻译后，仍可手动翻译正文；已有译文继续保存在本地。"));
}

// The labels and the button are created empty here; updateStorage() and updateClearButton() give
// them their content at the end of build().
void SettingsWindow::buildStorage() {
  auto& section = addSection(L("本地存储"));
  articleCount_ = &valueLabel();
  section.addLabeledRow(L("文章数量"), *articleCount_);
  storageSize_ = &valueLabel();
  section.addLabeledRow(L("本地文章资料"), *storageSize_);
  clearButton_ = Gtk::make_managed<Gtk::Button>();
  clearButton_->set_halign(Gtk::Align::START);
  clearButton_->signal_clicked().connect(sigc::mem_fun(*this, &SettingsWindow::clearImages));
  section.addRow(*clearButton_);
  section.addCaption(L("文章和译文保留。清理后，再次阅读时可能需要重新下载图片。删除文章可在列表中多选操作。"));
}

// Shows the count together with the last size read, so that a rebuild puts both in the current
// locale. It starts no disk read; readStorageSize() does that.
void SettingsWindow::updateStorage() {
  if (!articleCount_) return;
  articleCount_->set_text(SettingsPresentation::countText(
      static_cast<std::int64_t>(store_.articles().size()), settings_.localeIdentifier()));
  updateStorageSize();
}

void SettingsWindow::updateStorageSize() {
  if (!storageSize_) return;
  // Until the first read has ended there is no size, and the row is blank rather than showing
  // zero.
  storageSize_->set_text(storageBytes_ ? SettingsPresentation::byteCountText(*storageBytes_, settings_.localeIdentifier())
                                       : std::string());
}

// Reads the file's size on a worker, with at most one read under way per window. A request during
// a read just sets sizeStale_, and the loop then goes round once more: five changes during one
// read cost a single extra read.
void SettingsWindow::readStorageSize() {
  if (readingSize_) {
    sizeStale_ = true;
    return;
  }
  readingSize_ = true;
  // The path is copied, so the worker needs neither the window nor the store.
  spawn([this, guard = lifetime_.guard(), path = store_.file()]() -> Task<> {
    do {
      // Cleared before the read starts, so that a change during it is noticed. Clearing it
      // afterwards could leave the size of the replaced file on display.
      sizeStale_ = false;
      auto job = [path] { return SettingsActions::fileBytes(path); };
      std::int64_t bytes = co_await onWorker(std::move(job));
      // After the wait the window may be gone, and even the loop condition is one of its members,
      // so the coroutine ends before reading any of them.
      if (!guard.alive()) co_return;
      storageBytes_ = bytes;
      updateStorageSize();
    } while (sizeStale_);
    // Nothing suspends between the last test of sizeStale_ and this line, so a request on the main
    // thread cannot slip in between and be lost.
    readingSize_ = false;
  });
}

// Replaces the button's content as a whole, so the spinner is there just while a clearing runs.
// After a rebuild, imageCache_ gives the new button the state of the old one.
void SettingsWindow::updateClearButton() {
  if (!clearButton_) return;
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  content->append(*Gtk::make_managed<Gtk::Label>(L(imageCache_.labelKey())));
  if (imageCache_.clearing()) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(16, 16);
    spinner->start();
    content->append(*spinner);
  }
  clearButton_->set_child(*content);
  clearButton_->set_sensitive(imageCache_.buttonSensitive());
}

// The state changes before the coroutine starts, which disables the button and so keeps a click
// from starting a second clearing.
void SettingsWindow::clearImages() {
  imageCache_.begin();
  updateClearButton();
  // Not tied to the window: a removal that ends after it closed changes nothing shown.
  spawn([this, guard = lifetime_.guard()]() -> Task<> {
    co_await SettingsActions::clearImageCache();
    if (!guard.alive()) co_return;
    imageCache_.finish();
    // This goes through the member pointer, which names the new button if the form was rebuilt
    // during the wait.
    updateClearButton();
  });
}

}  // namespace vennic
