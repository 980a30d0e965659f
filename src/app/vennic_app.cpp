#include "app/vennic_app.h"

#include <adwaita.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/window.h>

#include <cstdio>

#include "app/main_window.h"
#include "app/toolkit_language.h"
#include "app/unread_badge_sync.h"
#include "feeds/feed_client.h"
#include "library/app_settings.h"
#include "library/library_store.h"
#include "library/localization.h"
#include "platform/defaults.h"
#include "platform/resources.h"
#include "settings_window/settings_window.h"
#include "sync/cloud_sync_lifecycle.h"
#include "sync/icloud_directory_sync.h"
#include "widgets/text_language.h"
#include "widgets/widget_style.h"

namespace vennic {

void VennicApp::prepareProcess() {
  g_set_prgname(kApplicationId);
  ToolkitLanguage::apply(Defaults::standard());
}

int VennicApp::runMain(int argc, char* argv[]) {
  prepareProcess();
  auto app = create();
  if (auto registered = app->registerInstance(); !registered) {
    std::fprintf(stderr, "%s\n", registered.error().message.c_str());
    return 1;
  }
  return app->run(argc, argv);
}

Glib::RefPtr<VennicApp> VennicApp::create(const std::string& applicationId) {
  return Glib::make_refptr_for_instance<VennicApp>(new VennicApp(applicationId));
}

VennicApp::VennicApp(const std::string& applicationId) : Gtk::Application(applicationId) {
  // The icons, style sheet and images live under the program's own prefix whatever the id.
  Resources::registerBundle();
  set_resource_base_path(std::string(Resources::kPrefix));
}

VennicApp::~VennicApp() {
  settingsConnection_.disconnect();
  articlesConnection_.disconnect();
}

Result<Ok, Error> VennicApp::registerInstance() {
  try {
    register_application();
  } catch (const Glib::Error& error) {
    return Error{kVennicErrorDomain, error.code(), error.what()};
  }
  if (is_remote()) return Ok{};  // the running instance takes over: run() forwards the activation
  auto lock = SingleInstanceLock::acquire(SingleInstanceLock::defaultPath());
  if (!lock) return lock.error();
  lock_.emplace(std::move(lock.value()));
  return Ok{};
}

void VennicApp::on_startup() {
  Gtk::Application::on_startup();
  adw_init();
  Gtk::Window::set_default_icon_name(kApplicationId);
  WidgetStyle::install(Gdk::Display::get_default());
  auto css = Gtk::CssProvider::create();
  css->load_from_resource(std::string(Resources::kPrefix) + "/style.css");
  Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  add_action("preferences", sigc::mem_fun(*this, &VennicApp::showPreferences));
  add_action("quit", sigc::mem_fun(*this, &VennicApp::closeAllWindows));
  set_accels_for_action("app.preferences", {"<Control>comma"});
  set_accels_for_action("app.quit", {"<Control>q"});
  set_accels_for_action(MainWindow::kFullScreenAction, {MainWindow::kFullScreenAccelerator});
}

void VennicApp::on_activate() {
  if (!mainWindows_.empty()) {
    (*mainWindows_.begin())->present();
    return;
  }
  openMainWindow().present();
}

void VennicApp::closeAllWindows() {
  // Each window closes as its close button closes it (the main window saves its frame); the
  // application ends with the last one, through on_shutdown like every other end.
  for (Gtk::Window* window : get_windows()) window->close();
}

void VennicApp::on_shutdown() {
  // The windows observe the shared objects: they go first.
  for (MainWindow* window : mainWindows_) delete window;
  mainWindows_.clear();
  delete settingsWindow_;
  settingsWindow_ = nullptr;
  lifecycle_.reset();
  // The last change is on disk before the lock lets another instance read the file.
  if (store_) store_->waitForPendingWrite();
  lock_.reset();
  Gtk::Application::on_shutdown();
}

void VennicApp::ensureShared() {
  if (store_) return;
  // In the order the main window's content first reads them: the store for the badge count, then
  // the settings, then the sync controller.
  store_ = std::make_unique<LibraryStore>(
      std::nullopt, [](Feed feed) { return FeedClient::fetch(std::move(feed)); });
  settings_ = std::make_unique<AppSettings>(Defaults::standard());
  cloudSync_ = std::make_unique<ICloudDirectorySync>(Defaults::standard());
  // Outside the startup root, so the first sync run starts while the splash shows.
  lifecycle_ = std::make_unique<CloudSyncLifecycle>(*store_, *settings_, *cloudSync_);

  // Han text in every window takes the interface language's forms, whatever the system's locale.
  TextLanguage::setInterfaceLanguage(settings_->localeIdentifier());
  settingsConnection_ = settings_->signalChanged.connect([this](AppSettings::Setting setting) {
    if (setting == AppSettings::Setting::theme) applyTheme();
    if (setting == AppSettings::Setting::interfaceLanguage) {
      TextLanguage::setInterfaceLanguage(settings_->localeIdentifier());
    }
  });
  articlesConnection_ = store_->signalChanged(LibraryStore::Field::articles)
                            .connect(sigc::mem_fun(*this, &VennicApp::updateBadge));
  applyTheme();
  updateBadge();
}

MainWindow& VennicApp::openMainWindow() {
  ensureShared();
  // The launch flag belongs to the application: a later main window skips the splash.
  auto* window = new MainWindow(*store_, *settings_, Defaults::standard(), launchFinished_,
                                [this] { launchFinished_ = true; });
  mainWindows_.insert(window);
  // Closing hides the window, and the hide handler below deletes it: GTK must not destroy the
  // window under its C++ object.
  window->set_hide_on_close(true);
  add_window(*window);
  watchWindow(*window);
  window->signal_hide().connect([this, window] {
    mainWindows_.erase(window);
    // Not inside its own signal: deleted once the hide has run its course.
    Glib::signal_idle().connect_once([window] { delete window; });
  });
  return *window;
}

void VennicApp::showPreferences() {
  if (settingsWindow_) {
    settingsWindow_->present();
    return;
  }
  ensureShared();
  settingsWindow_ =
      new SettingsWindow(*store_, *settings_, *cloudSync_, Defaults::standard());
  settingsWindow_->set_hide_on_close(true);
  add_window(*settingsWindow_);
  watchWindow(*settingsWindow_);
  settingsWindow_->signal_hide().connect([this] {
    SettingsWindow* window = settingsWindow_;
    settingsWindow_ = nullptr;
    Glib::signal_idle().connect_once([window] { delete window; });
  });
  settingsWindow_->present();
}

void VennicApp::applyTheme() {
  AdwColorScheme scheme = ADW_COLOR_SCHEME_DEFAULT;
  switch (settings_->theme()) {
    case AppTheme::system: scheme = ADW_COLOR_SCHEME_DEFAULT; break;
    case AppTheme::light: scheme = ADW_COLOR_SCHEME_FORCE_LIGHT; break;
    case AppTheme::dark: scheme = ADW_COLOR_SCHEME_FORCE_DARK; break;
  }
  adw_style_manager_set_color_scheme(adw_style_manager_get_default(), scheme);
}

void VennicApp::watchWindow(Gtk::Window& window) {
  window.property_is_active().signal_changed().connect(
      sigc::mem_fun(*this, &VennicApp::scheduleSceneUpdate));
  window.signal_hide().connect(sigc::mem_fun(*this, &VennicApp::scheduleSceneUpdate));
}

void VennicApp::scheduleSceneUpdate() {
  // Focus moving from one of our windows to another passes through "none active": look once the
  // change has settled.
  if (sceneUpdatePending_) return;
  sceneUpdatePending_ = true;
  Glib::signal_idle().connect_once([this] {
    sceneUpdatePending_ = false;
    bool active = false;
    for (Gtk::Window* window : get_windows()) {
      if (window->get_visible() && window->is_active()) active = true;
    }
    if (active == sceneActive_) return;
    sceneActive_ = active;
    if (lifecycle_) lifecycle_->setSceneActive(active);
    // The badge is applied again whenever the application becomes active or inactive.
    updateBadge();
  });
}

void VennicApp::updateBadge() {
  // A window closing during the shutdown asks once more, when the bus is gone.
  if (!store_ || !is_registered()) return;
  auto connection = get_dbus_connection();
  UnreadBadgeSync::emit(connection ? connection->gobj() : nullptr,
                        static_cast<long>(store_->unreadCount()));
}

}  // namespace vennic
