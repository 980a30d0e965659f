#include "app/branded_startup_root.h"

#include "app/splash_view.h"
#include "library/app_settings.h"
#include "library_window/library_view.h"

namespace vennic {

BrandedStartupRoot::BrandedStartupRoot(Gtk::Window& window, LibraryStore& store,
                                       AppSettings& settings, Defaults& defaults, bool finished,
                                       std::function<void()> finish)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      store_(store),
      settings_(settings),
      defaults_(defaults),
      finish_(std::move(finish)),
      sizing_(window, defaults) {
  set_hexpand(true);
  set_vexpand(true);
  if (finished) {
    showLibrary();
    return;
  }
  splash_ = Gtk::make_managed<SplashView>(settings_.localeIdentifier());
  append(*splash_);
  sizing_.apply(false);
  languageConnection_ = settings_.signalChanged.connect([this](AppSettings::Setting setting) {
    if (setting == AppSettings::Setting::interfaceLanguage && splash_) {
      splash_->setLocale(settings_.localeIdentifier());
    }
  });
  // Counted from the splash's first showing; a window closed before the time is up leaves the
  // flag alone, so the next main window shows the splash again.
  mapConnection_ = splash_->signal_map().connect([this] {
    mapConnection_.disconnect();
    timer_ = std::make_unique<BootClockTimer>(kSplashDuration, [this] {
      if (finish_) finish_();
      showLibrary();
    });
  });
}

BrandedStartupRoot::~BrandedStartupRoot() {
  languageConnection_.disconnect();
  mapConnection_.disconnect();
  timer_.reset();
}

void BrandedStartupRoot::showLibrary() {
  languageConnection_.disconnect();
  mapConnection_.disconnect();
  if (splash_) {
    remove(*splash_);
    splash_ = nullptr;
  }
  library_ = Gtk::make_managed<LibraryView>(std::string(kStartSource), store_, settings_, defaults_);
  append(*library_);
  sizing_.apply(true);
}

}  // namespace vennic
